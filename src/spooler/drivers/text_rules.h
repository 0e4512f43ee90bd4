#pragma once

#include <string>
#include <string_view>

namespace km::TextRules {

// The characters the fiscal families remove from printed text: all but ASCII letters and digits,
// white space and . - ' , *
inline constexpr std::string_view SanitizeTextDefaultRegexp = R"([^A-Za-z0-9\s\.\-',\*])";

// Replaces the twelve accented Italian vowels (à è é ì ò ù and their capitals) by their plain
// letters; every other character stays.
std::string foldAccents(std::string_view text);

// Removes every character that SanitizeTextDefaultRegexp matches.
std::string removeDefaultPattern(std::string_view text);

}  // namespace km::TextRules
