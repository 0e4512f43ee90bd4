#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace km::base64 {

// Base64 of RFC 4648: standard alphabet, "=" padding, no line breaks.
std::string encode(std::string_view bytes);
// The bytes back; none when the text is not such Base64.
std::optional<std::string> decode(std::string_view text);

}  // namespace km::base64
