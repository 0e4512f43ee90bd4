#pragma once

// Field-descriptor tables for the JSON forms of the records.
//
// A record declares its fields once, in writer order:
//
//   const json::Fields<Size>& sizeFields() {
//       static const json::Fields<Size> f{
//           json::field("w", &Size::w, json::Double{}),
//           json::field("h", &Size::h, json::Double{}),
//       };
//       return f;
//   }
//   Size Size::fromJson(const boost::json::value& v) { return json::readRecord(sizeFields(), v); }
//   boost::json::value Size::toJson() const { return json::writeRecord(sizeFields(), *this); }
//
// Readers treat an absent key and null alike: the member keeps the value the record's default
// constructor gave it (an optional stays empty), unless the field is required. A value of
// another JSON type throws JsonError naming the key path. Writers write every key in table order,
// absent values as null, except fields marked OmitEmpty.
//
// A codec is a small object with
//   bool read(const boost::json::value& v, T& out) const;  // v is never null; false: keep default
//   boost::json::value write(const T& v) const;

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "box.h"
#include "date_time.h"
#include "json_error.h"
#include "ordered_map.h"
#include "shared_box.h"

namespace km::json {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// ---- strict accessors ---------------------------------------------------------------------------

const object& asObject(const value& v);
const array& asArray(const value& v);
const std::string_view asText(const value& v);
bool asBool(const value& v);
// Any JSON number as a double; non-finite numbers refused.
double asNumber(const value& v);
// A JSON number written with a fraction or exponent, finite.
double asFiniteDouble(const value& v);
// Any JSON number cut toward zero, saturating at the type's limits; non-finite numbers refused.
std::int64_t asTruncatedInt(const value& v);
// JSON integers only (no fraction, no exponent), saturating at the int64 limits.
std::int64_t asStrictInt(const value& v);
// A map key that must be an integer in decimal.
std::int64_t parseIntegerKey(std::string_view key);

template <class I>
I saturate(std::int64_t v) {
    if constexpr (sizeof(I) < sizeof(std::int64_t) || std::is_unsigned_v<I>) {
        if (v < static_cast<std::int64_t>(std::numeric_limits<I>::min()))
            return std::numeric_limits<I>::min();
        if (std::is_signed_v<I> && v > static_cast<std::int64_t>(std::numeric_limits<I>::max()))
            return std::numeric_limits<I>::max();
    }
    return static_cast<I>(v);
}

// Looks a key up; null counts as absent.
inline const value* member(const object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || it->value().is_null()) return nullptr;
    return &it->value();
}

// Runs a reader and prefixes the key to the path of any JsonError it throws.
template <class F>
decltype(auto) underKey(std::string_view key, F&& f) {
    try {
        return f();
    } catch (JsonError& e) {
        e.prefixKey(key);
        throw;
    }
}

// ---- codecs -------------------------------------------------------------------------------------

struct Text {
    bool read(const value& v, std::string& out) const {
        out = std::string(asText(v));
        return true;
    }
    value write(const std::string& s) const { return value(s); }
};

struct Bool {
    bool read(const value& v, bool& out) const {
        out = asBool(v);
        return true;
    }
    value write(bool b) const { return value(b); }
};

// Any number, cut toward zero to an integer.
template <class I = std::int64_t>
struct Int {
    bool read(const value& v, I& out) const {
        out = saturate<I>(asTruncatedInt(v));
        return true;
    }
    value write(I i) const { return value(static_cast<std::int64_t>(i)); }
};

// JSON integers only.
template <class I = std::int64_t>
struct IntOnly {
    bool read(const value& v, I& out) const {
        out = saturate<I>(asStrictInt(v));
        return true;
    }
    value write(I i) const { return value(static_cast<std::int64_t>(i)); }
};

// Any number, as a floating-point value.
struct Double {
    bool read(const value& v, double& out) const {
        out = asNumber(v);
        return true;
    }
    value write(double d) const { return value(d); }
};

// Only numbers written with a fraction or exponent.
struct DoubleOnly {
    bool read(const value& v, double& out) const {
        out = asFiniteDouble(v);
        return true;
    }
    value write(double d) const { return value(d); }
};

// ISO-8601 text; a text that does not parse fails the read.
struct Date {
    bool read(const value& v, DateTime& out) const;
    value write(const DateTime& d) const { return value(d.toIso8601()); }
};

// ISO-8601 text; a text that does not parse keeps the default.
struct DateOrDefault {
    bool read(const value& v, DateTime& out) const;
    value write(const DateTime& d) const { return value(d.toIso8601()); }
};

// Any JSON value, kept as it is.
struct Raw {
    bool read(const value& v, value& out) const {
        out = v;
        return true;
    }
    value write(const value& v) const { return v; }
};

// A JSON object, kept as it is.
struct RawObject {
    bool read(const value& v, object& out) const {
        out = asObject(v);
        return true;
    }
    value write(const object& o) const { return value(o); }
};

// One name of an enumeration value, for the constant name tables of the Enum codec.
template <class E>
struct EnumName {
    E value;
    std::string_view name;
};

// An enumeration that travels by its names. Without a fallback an unknown name fails the read.
// Tables are constant data:
//   constexpr json::EnumName<Kind> kKindNames[] = {{Kind::a, "a"}, {Kind::b, "b"}};
//   constexpr json::Enum<Kind> kKinds{kKindNames};            // or {kKindNames, Kind::a}
template <class E>
struct Enum {
    std::span<const EnumName<E>> names;
    std::optional<E> fallback{};

    constexpr std::optional<E> find(std::string_view s) const {
        for (const auto& n : names)
            if (n.name == s) return n.value;
        return std::nullopt;
    }
    bool read(const value& v, E& out) const {
        if (v.is_string()) {
            if (auto e = find(v.get_string())) {
                out = *e;
                return true;
            }
        }
        if (fallback) {
            out = *fallback;
            return true;
        }
        if (!v.is_string()) throw JsonError::wrongType("text", v.kind());
        throw JsonError("unknown value, expected one of " + accepted());
    }
    // The accepted names, quoted and separated by commas (never the value that was read).
    std::string accepted() const {
        std::string out;
        for (const auto& n : names) {
            if (!out.empty()) out += ", ";
            out += '"';
            out += n.name;
            out += '"';
        }
        return out;
    }
    value write(E e) const {
        std::string_view n = name(e);
        return n.empty() ? value(nullptr) : value(n);
    }
    constexpr std::string_view name(E e) const {
        for (const auto& n : names)
            if (n.value == e) return n.name;
        return {};
    }
};

// A nested record with static fromJson and a toJson member.
template <class R>
struct Record {
    bool read(const value& v, R& out) const {
        out = R::fromJson(v);
        return true;
    }
    value write(const R& r) const { return r.toJson(); }
};

// A list; element errors are reported with their index.
template <class C>
struct List {
    C element{};
    template <class T>
    bool read(const value& v, std::vector<T>& out) const {
        const array& a = asArray(v);
        out.clear();
        out.reserve(a.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            try {
                T item{};
                if (a[i].is_null()) throw JsonError::wrongType("list element", a[i].kind());
                element.read(a[i], item);
                out.push_back(std::move(item));
            } catch (JsonError& e) {
                e.prefixIndex(i);
                throw;
            }
        }
        return true;
    }
    template <class T>
    value write(const std::vector<T>& list) const {
        array a;
        a.reserve(list.size());
        for (const auto& e : list) a.push_back(element.write(e));
        return value(std::move(a));
    }
};

// A list whose elements may be null (kept as empty optionals).
template <class C>
struct NullableList {
    C element{};
    template <class T>
    bool read(const value& v, std::vector<std::optional<T>>& out) const {
        const array& a = asArray(v);
        out.clear();
        for (std::size_t i = 0; i < a.size(); ++i) {
            try {
                if (a[i].is_null()) {
                    out.emplace_back();
                    continue;
                }
                T item{};
                element.read(a[i], item);
                out.emplace_back(std::move(item));
            } catch (JsonError& e) {
                e.prefixIndex(i);
                throw;
            }
        }
        return true;
    }
    template <class T>
    value write(const std::vector<std::optional<T>>& list) const {
        array a;
        for (const auto& e : list) a.push_back(e ? element.write(*e) : value(nullptr));
        return value(std::move(a));
    }
};

// An object read as a map from text keys, in the object's order.
template <class C>
struct Map {
    C element{};
    template <class V, MapEquality E>
    bool read(const value& v, OrderedMap<std::string, V, E>& out) const {
        const object& o = asObject(v);
        out.clear();
        out.reserve(o.size());
        for (const auto& kv : o) {
            underKey(kv.key(), [&] {
                if (kv.value().is_null()) throw JsonError::wrongType("map value", kv.value().kind());
                V item{};
                element.read(kv.value(), item);
                out.set(std::string(kv.key()), std::move(item));
            });
        }
        return true;
    }
    template <class V, MapEquality E>
    value write(const OrderedMap<std::string, V, E>& m) const {
        object o;
        o.reserve(m.size());
        for (const auto& [k, e] : m) o[k] = element.write(e);
        return value(std::move(o));
    }
};

// An object whose keys are integers in decimal.
template <class C>
struct IntKeyMap {
    C element{};
    template <class V, MapEquality E>
    bool read(const value& v, OrderedMap<std::int64_t, V, E>& out) const {
        const object& o = asObject(v);
        out.clear();
        out.reserve(o.size());
        for (const auto& kv : o) {
            underKey(kv.key(), [&] {
                std::int64_t key = parseIntegerKey(kv.key());
                V item{};
                if (kv.value().is_null()) throw JsonError::wrongType("map value", kv.value().kind());
                element.read(kv.value(), item);
                out.set(key, std::move(item));
            });
        }
        return true;
    }
    template <class V, MapEquality E>
    value write(const OrderedMap<std::int64_t, V, E>& m) const {
        object o;
        o.reserve(m.size());
        for (const auto& [k, e] : m) o[std::to_string(k)] = element.write(e);
        return value(std::move(o));
    }
};

// A codec made of two functions, for what a table cannot say.
template <class T>
struct Custom {
    std::function<bool(const value&, T&)> reader;
    std::function<value(const T&)> writer;
    bool read(const value& v, T& out) const { return reader(v, out); }
    value write(const T& t) const { return writer(t); }
};

// ---- emptiness, for OmitEmpty ---------------------------------------------------------------------

template <class T>
bool isEmptyValue(const T& v) {
    if constexpr (requires { v.has_value(); }) {
        return !v.has_value();
    } else if constexpr (requires { v.empty(); }) {
        return v.empty();
    } else {
        return false;
    }
}

// ---- fields ---------------------------------------------------------------------------------------

enum FieldOption : unsigned {
    None = 0,
    Required = 1,   // absent or null fails the read
    OmitEmpty = 2,  // the writer leaves the key out when the value is empty
    ReadOnly = 4,   // read but never written
    WriteOnly = 8,  // written but never read
};
inline FieldOption operator|(FieldOption a, FieldOption b) {
    return static_cast<FieldOption>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

template <class R>
struct Field {
    std::string key;
    unsigned options = 0;
    // v is the present, non-null value.
    std::function<void(R&, const value&)> read;
    // Adds the key to the object (or leaves it out).
    std::function<void(const R&, object&)> write;
};

template <class R>
using Fields = std::vector<Field<R>>;

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};
template <class T>
struct IsOptional<Box<T>> : std::true_type {
    using Inner = T;
};
template <class T>
struct IsOptional<SharedBox<T>> : std::true_type {
    using Inner = T;
};
}  // namespace detail

// A field bound to a member of R or of one of its bases (use baseField<R> for the latter). An
// optional (or boxed) member is emptied by null and written as null when empty.
template <class R, class B, class T, class C>
Field<R> baseField(std::string key, T B::*m, C codec, FieldOption options = None) {
    static_assert(std::is_base_of_v<B, R>);
    Field<R> f;
    f.key = std::move(key);
    f.options = options;
    if constexpr (detail::IsOptional<T>::value) {
        using Inner = typename detail::IsOptional<T>::Inner;
        f.read = [m, codec](R& r, const value& v) {
            Inner tmp{};
            if (codec.read(v, tmp)) r.*m = std::move(tmp);
        };
        f.write = [m, codec, k = f.key, options](const R& r, object& o) {
            const T& val = r.*m;
            if (!val.has_value()) {
                if (!(options & OmitEmpty)) o[k] = nullptr;
                return;
            }
            if ((options & OmitEmpty) && isEmptyValue(*val)) return;
            o[k] = codec.write(*val);
        };
    } else {
        f.read = [m, codec](R& r, const value& v) { codec.read(v, r.*m); };
        f.write = [m, codec, k = f.key, options](const R& r, object& o) {
            const T& val = r.*m;
            if ((options & OmitEmpty) && isEmptyValue(val)) return;
            o[k] = codec.write(val);
        };
    }
    return f;
}

template <class R, class T, class C>
Field<R> field(std::string key, T R::*m, C codec, FieldOption options = None) {
    return baseField<R, R, T, C>(std::move(key), m, std::move(codec), options);
}

// A field written and read by hand.
template <class R>
Field<R> custom(std::string key, std::function<void(R&, const value&)> read,
                std::function<value(const R&)> write, FieldOption options = None) {
    Field<R> f;
    f.key = key;
    f.options = options;
    f.read = std::move(read);
    f.write = [w = std::move(write), k = std::move(key)](const R& r, object& o) { o[k] = w(r); };
    return f;
}

// Reads the fields of a table from an object into a record.
template <class R>
void readFields(const Fields<R>& fields, const object& o, R& r) {
    for (const auto& f : fields) {
        if (f.options & WriteOnly) continue;
        const value* v = member(o, f.key);
        if (!v) {
            if (f.options & Required) throw JsonError::missing().prefixKey(f.key);
            continue;
        }
        underKey(f.key, [&] { f.read(r, *v); });
    }
}

template <class R>
void writeFields(const Fields<R>& fields, const R& r, object& o) {
    for (const auto& f : fields) {
        if (f.options & ReadOnly) continue;
        f.write(r, o);
    }
}

// Reads a record from a JSON object through its table, starting from the default record.
template <class R>
R readRecord(const Fields<R>& fields, const value& v, R r = R{}) {
    readFields(fields, asObject(v), r);
    return r;
}

template <class R>
value writeRecord(const Fields<R>& fields, const R& r) {
    object o;
    o.reserve(fields.size());
    writeFields(fields, r, o);
    return value(std::move(o));
}

// Common composed codecs.
using TextList = List<Text>;
using TextMap = Map<Text>;

}  // namespace km::json
