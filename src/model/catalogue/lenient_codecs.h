#pragma once

// Internal to the catalogue sources: codecs for the fields that take any JSON value in its text
// form, and table fields for lists that are written [] when unset.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decimal_integer.h"
#include "foundation/json.h"
#include "foundation/json_fields.h"

namespace km::json {

// Any value in its text form.
struct TextForm : Text {
    bool read(const value& v, std::string& out) const {
        out = textForm(v);
        return true;
    }
};

// A list whose elements are taken in their text form (null included, as "null").
struct TextFormList : TextList {
    bool read(const value& v, std::vector<std::string>& out) const {
        const array& a = asArray(v);
        out.clear();
        out.reserve(a.size());
        for (const value& e : a) out.push_back(textForm(e));
        return true;
    }
};

// A JSON integer as it is; any other value's text form read as a decimal integer. A text that is
// not one keeps the default.
struct LenientInt : Int<> {
    bool read(const value& v, std::int64_t& out) const {
        if (isInteger(v)) {
            out = asStrictInt(v);
            return true;
        }
        auto n = parseDecimalInteger(textForm(v));
        if (!n) return false;
        out = *n;
        return true;
    }
};

// A JSON integer; any other value keeps the default, without an error.
struct IntegerOrDefault : Int<> {
    bool read(const value& v, std::int64_t& out) const {
        if (!isInteger(v)) return false;
        out = asStrictInt(v);
        return true;
    }
};

// An optional list written as [] when unset.
template <class R, class T, class C>
Field<R> listOrEmptyField(std::string key, std::optional<std::vector<T>> R::*m, C codec) {
    return fieldWrittenWhenUnset(std::move(key), m, std::move(codec), value(array()));
}

}  // namespace km::json
