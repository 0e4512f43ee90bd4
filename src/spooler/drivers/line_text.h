#pragma once

#include <string>
#include <string_view>

namespace km::LineText {

// "&", "<", ">", the double quote and "'" as XML entities, in that order.
std::string escapeXml(std::string_view text);

// The number of characters of a UTF-8 text.
int length(std::string_view text);

// The text preceded by (width - length) / 2 blanks when it has at most `longest` characters;
// otherwise, and for the empty text, unchanged.
std::string centred(std::string_view text, int width, int longest);

// Every "TOTALE", in any letter case, replaced by the text.
std::string replaceTotalWord(std::string_view text, std::string_view replacement);

// The first `count` characters of a UTF-8 text.
std::string firstCharacters(std::string_view text, int count);

}  // namespace km::LineText
