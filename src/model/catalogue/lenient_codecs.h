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
struct TextForm {
    bool read(const value& v, std::string& out) const {
        out = textForm(v);
        return true;
    }
    value write(const std::string& s) const { return value(s); }
};

// A list whose elements are taken in their text form (null included, as "null").
struct TextFormList {
    bool read(const value& v, std::vector<std::string>& out) const {
        const array& a = asArray(v);
        out.clear();
        out.reserve(a.size());
        for (const value& e : a) out.push_back(textForm(e));
        return true;
    }
    value write(const std::vector<std::string>& list) const {
        array a;
        a.reserve(list.size());
        for (const auto& s : list) a.emplace_back(s);
        return value(std::move(a));
    }
};

// A JSON integer as it is; any other value's text form read as a decimal integer. A text that is
// not one keeps the default.
struct LenientInt {
    bool read(const value& v, std::int64_t& out) const {
        if (v.is_int64() || v.is_uint64()) {
            out = asStrictInt(v);
            return true;
        }
        auto n = parseDecimalInteger(textForm(v));
        if (!n) return false;
        out = *n;
        return true;
    }
    value write(std::int64_t i) const { return value(i); }
};

// A JSON integer; any other value keeps the default, without an error.
struct IntegerOrDefault {
    bool read(const value& v, std::int64_t& out) const {
        if (!v.is_int64() && !v.is_uint64()) return false;
        out = asStrictInt(v);
        return true;
    }
    value write(std::int64_t i) const { return value(i); }
};

// An optional list written as [] when unset.
template <class R, class T, class C>
Field<R> listOrEmptyField(std::string key, std::optional<std::vector<T>> R::*m, C codec) {
    Field<R> f = field(key, m, codec);
    f.write = [m, codec, key](const R& r, object& o) {
        o[key] = (r.*m) ? codec.write(*(r.*m)) : value(array());
    };
    return f;
}

}  // namespace km::json
