#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace km::TruncatedString {

// The first n characters of a UTF-8 text when it is longer, else the text; characters are
// counted as a person sees them, so that an accent or an emoji is never cut in half. A negative
// n counts as 0.
std::string truncate(std::string_view text, std::int64_t n);

}  // namespace km::TruncatedString
