#pragma once

#include <string>
#include <string_view>

#include <boost/json/fwd.hpp>

namespace km::json {

// Parses JSON text. Every number with a fraction or exponent is read correctly rounded from its
// text. Throws JsonError when the text is not valid JSON.
boost::json::value parse(std::string_view text);

// Writes a value as compact JSON text: object keys in their order, integers as integers and
// doubles in their shortest round-trip form ("3.0", "12.5", "1e+21", "1e-7").
std::string serialize(const boost::json::value& v);

// The shortest text of a double as the records write it: "3.0", "12.5", "1e+21", "NaN", "Infinity".
std::string formatDouble(double d);

// The text form of a value that the money readers use: a text is itself, a number its JSON
// text, a boolean "true" or "false", null "null", lists and objects their JSON text.
std::string textForm(const boost::json::value& v);

}  // namespace km::json
