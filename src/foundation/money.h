#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "decimal.h"
#include "json_fields.h"

namespace km {

// Canonical money text of a decimal ("12.5", "3", "-0.05"); none for none.
std::optional<std::string> money2String(const std::optional<Decimal>& value);
std::string money2String(const Decimal& value);

// The three readers throw JsonError for a number at or beyond the 64-bit bounds (json::isInteger):
// a value holds it only as its nearest double, which may have lost digits of an integer.

// A JSON integer exactly; any other value from its text form with "," read as ".";
// none for null and for text that is not a decimal.
std::optional<Decimal> string2Money(const boost::json::value& v);
// The text form read as it is ("," makes it unparsable); none for null and unparsable text.
std::optional<Decimal> string2MoneyOrNull(const boost::json::value& v);
// As string2MoneyOrNull, with zero in place of none.
Decimal string2MoneyOrZero(const boost::json::value& v);

// Deep copies of optional records and lists. Records are value types, so copying is the
// copy function applied to each element; the result is always a new list.
// `Holder` is std::optional, Box or SharedBox: the copy is held the same way.
template <template <class> class Holder, class T, class F>
Holder<T> copyClass(const Holder<T>& record, F&& copy) {
    if (!record) return std::nullopt;
    return copy(*record);
}

template <class T>
std::optional<std::vector<T>> copyList(const std::optional<std::vector<T>>& list) {
    if (!list) return std::nullopt;
    return std::vector<T>(list->begin(), list->end());
}

template <class T, class F>
std::optional<std::vector<T>> copyListOfClasses(const std::optional<std::vector<T>>& list, F&& copy) {
    if (!list) return std::nullopt;
    std::vector<T> out;
    out.reserve(list->size());
    for (const auto& e : *list) out.push_back(copy(e));
    return out;
}

template <class T, class F>
std::vector<T> copyListOfClasses(const std::vector<T>& list, F&& copy) {
    std::vector<T> out;
    out.reserve(list.size());
    for (const auto& e : list) out.push_back(copy(e));
    return out;
}

namespace json {

// Writes a decimal as its canonical money text.
template <class W>
void writeMoney(W& out, const Decimal& d) {
    char text[Decimal::kShortTextSize];
    if (const std::size_t n = d.writeShortText(text)) {
        out.plainString(std::string_view(text, n));
    } else {
        out.plainString(d.toString());
    }
}

// The writer of the decimal codecs: the canonical money text.
template <class D>
struct MoneyWriting : ValueWriting<D> {
    using ValueWriting<D>::write;
    template <class W>
    void write(W& out, const Decimal& d) const {
        writeMoney(out, d);
    }
};

// Money fields: read with string2Money (unparsable text keeps the default), written as
// canonical money text.
struct Money : MoneyWriting<Money> {
    using MoneyWriting::write;
    bool read(const value& v, Decimal& out) const {
        auto d = string2Money(v);
        if (!d) return false;
        out = std::move(*d);
        return true;
    }
};

// Read with string2MoneyOrNull.
struct MoneyOrNull : MoneyWriting<MoneyOrNull> {
    using MoneyWriting::write;
    bool read(const value& v, Decimal& out) const {
        auto d = string2MoneyOrNull(v);
        if (!d) return false;
        out = std::move(*d);
        return true;
    }
};

// Read with string2MoneyOrZero.
struct MoneyOrZero : MoneyWriting<MoneyOrZero> {
    using MoneyWriting::write;
    bool read(const value& v, Decimal& out) const {
        out = string2MoneyOrZero(v);
        return true;
    }
};

// A decimal that must travel as text; a text that does not parse reads as zero.
struct DecimalText : MoneyWriting<DecimalText> {
    using MoneyWriting::write;
    bool read(const value& v, Decimal& out) const {
        out = Decimal::parse(asText(v)).value_or(Decimal());
        return true;
    }
};

}  // namespace json

}  // namespace km
