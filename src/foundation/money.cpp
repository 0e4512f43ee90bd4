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

std::optional<Decimal> string2Money(const boost::json::value& v) {
    if (v.is_null()) return std::nullopt;
    if (v.is_int64()) return Decimal::fromInt64(v.get_int64());
    if (v.is_uint64()) return Decimal::fromUint64(v.get_uint64());
    std::string text = json::textForm(v);
    std::replace(text.begin(), text.end(), ',', '.');
    return Decimal::parse(text);
}

std::optional<Decimal> string2MoneyOrNull(const boost::json::value& v) {
    if (v.is_null()) return std::nullopt;
    return Decimal::parse(json::textForm(v));
}

Decimal string2MoneyOrZero(const boost::json::value& v) {
    if (v.is_null()) return Decimal();
    return Decimal::parse(json::textForm(v)).value_or(Decimal());
}

}  // namespace km
