#include "money.h"

#include <algorithm>

#include "json.h"

namespace km {

std::optional<std::string> money2String(const std::optional<Decimal>& value) {
    if (!value) return std::nullopt;
    return value->toString();
}

std::string money2String(const Decimal& value) {
    return value.toString();
}

namespace {

// The value's text form read as decimal text; a text is read in place.
std::optional<Decimal> parseTextForm(const boost::json::value& v) {
    if (v.is_string()) return Decimal::parse(v.get_string());
    return Decimal::parse(json::textForm(v));
}

}  // namespace

std::optional<Decimal> string2Money(const boost::json::value& v) {
    if (v.is_null()) return std::nullopt;
    if (v.is_int64()) return Decimal::fromInt64(v.get_int64());
    if (v.is_uint64()) return Decimal::fromUint64(v.get_uint64());
    // An integer beyond 64 bits is read from its digits: its text form.
    if (v.is_string() && v.get_string().find(',') == boost::json::string::npos) return parseTextForm(v);
    std::string text = json::textForm(v);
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
