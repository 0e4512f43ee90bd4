#include "money.h"

#include <algorithm>

#include "json.h"
#include "json_error.h"

namespace km {

std::optional<std::string> money2String(const std::optional<Decimal>& value) {
    if (!value) return std::nullopt;
    return value->toString();
}

std::string money2String(const Decimal& value) {
    return value.toString();
}

namespace {

// The value's text form, for a decimal. A number at or beyond the 64-bit bounds is refused: the
// value holds only its nearest double, and an integer of more digits would be rounded in silence.
std::string decimalTextForm(const boost::json::value& v) {
    if (v.is_double() && json::isInteger(v)) throw JsonError("expected number within 64-bit integer range");
    return json::textForm(v);
}

// The value's text form read as decimal text; a text is read in place.
std::optional<Decimal> parseTextForm(const boost::json::value& v) {
    if (v.is_string()) return Decimal::parse(v.get_string());
    return Decimal::parse(decimalTextForm(v));
}

}  // namespace

std::optional<Decimal> string2Money(const boost::json::value& v) {
    if (v.is_null()) return std::nullopt;
    if (v.is_int64()) return Decimal::fromInt64(v.get_int64());
    if (v.is_uint64()) return Decimal::fromUint64(v.get_uint64());
    if (v.is_string() && v.get_string().find(',') == boost::json::string::npos) return parseTextForm(v);
    std::string text = decimalTextForm(v);
    std::replace(text.begin(), text.end(), ',', '.');
    return Decimal::parse(text);
}

std::optional<Decimal> string2MoneyOrNull(const boost::json::value& v) {
    if (v.is_null()) return std::nullopt;
    return parseTextForm(v);
}

Decimal string2MoneyOrZero(const boost::json::value& v) {
    if (v.is_null()) return Decimal();
    return parseTextForm(v).value_or(Decimal());
}

}  // namespace km
