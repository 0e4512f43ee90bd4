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
//   void Size::writeJson(json::TextWriter& out) const { json::writeRecord(sizeFields(), *this, out); }
//
// Readers treat an absent key and null alike: the member keeps the value the record's default
// constructor gave it (an optional stays empty), unless the field is required or has a fallback
// (orElse), which gives the member a default that costs (a new UUID, the current time). A value of
// another JSON type throws JsonError naming the key path. A reader walks the members of an object
// once, then reads the fields in table order. Writers write every key in table order, absent
// values as null, except fields marked OmitEmpty. One writer serves the text (TextWriter, straight
// into a buffer) and the value (TreeWriter, for toJson).
//
// A codec is a small object with
//   bool read(const boost::json::value& v, T& out) const;   // v is never null; false: keep default
//   template <class W> void write(W& out, const T& v) const; // W is TextWriter or TreeWriter
// and optionally T make(const boost::json::value& v) const, which builds the value without a
// default one first. A codec may write with boost::json::value write(const T& v) const instead,
// which both writers then take as a value.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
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
#include "json_text_writer.h"
#include "json_tree_writer.h"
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
// Whether a JSON number is an integer: one that the parser read as a 64-bit integer, or a double at
// or beyond the 64-bit bounds, which is whole and may stand for an integer of more digits than it
// keeps (a number written with a fraction or exponent that large cannot be told apart from one).
bool isInteger(const value& v);
// Any JSON number as a double; non-finite numbers refused.
double asNumber(const value& v);
// A finite JSON number that is not an integer (isInteger): written with a fraction or exponent.
double asFiniteDouble(const value& v);
// Any JSON number cut toward zero, saturating at the type's limits; non-finite numbers refused.
std::int64_t asTruncatedInt(const value& v);
// JSON integers only (isInteger), saturating at the int64 limits.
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

// ---- writing through a codec ----------------------------------------------------------------------

// Writes a value with a codec, through its streaming writer or else as the value it returns.
template <class W, class C, class T>
void writeWith(W& out, const C& codec, const T& v) {
    if constexpr (requires { codec.write(out, v); }) {
        codec.write(out, v);
    } else {
        out.value(codec.write(v));
    }
}

// The value that a codec writes.
template <class C, class T>
value valueOf(const C& codec, const T& v) {
    TreeWriter tree;
    writeWith(tree, codec, v);
    return tree.release();
}

// Gives a streaming codec D the older form value write(const T&), for callers that want a value.
template <class D>
struct ValueWriting {
    template <class T>
    value write(const T& v) const {
        return valueOf(static_cast<const D&>(*this), v);
    }
};

// ---- codecs -------------------------------------------------------------------------------------

struct Text : ValueWriting<Text> {
    using ValueWriting::write;
    bool read(const value& v, std::string& out) const {
        out.assign(asText(v));
        return true;
    }
    template <class W>
    void write(W& out, const std::string& s) const {
        out.string(s);
    }
};

struct Bool : ValueWriting<Bool> {
    using ValueWriting::write;
    bool read(const value& v, bool& out) const {
        out = asBool(v);
        return true;
    }
    template <class W>
    void write(W& out, bool b) const {
        out.boolean(b);
    }
};

// Any number, cut toward zero to an integer.
template <class I = std::int64_t>
struct Int : ValueWriting<Int<I>> {
    using ValueWriting<Int<I>>::write;
    bool read(const value& v, I& out) const {
        out = saturate<I>(asTruncatedInt(v));
        return true;
    }
    template <class W>
    void write(W& out, I i) const {
        out.integer(static_cast<std::int64_t>(i));
    }
};

// JSON integers only.
template <class I = std::int64_t>
struct IntOnly : ValueWriting<IntOnly<I>> {
    using ValueWriting<IntOnly<I>>::write;
    bool read(const value& v, I& out) const {
        out = saturate<I>(asStrictInt(v));
        return true;
    }
    template <class W>
    void write(W& out, I i) const {
        out.integer(static_cast<std::int64_t>(i));
    }
};

// Any number, as a floating-point value.
struct Double : ValueWriting<Double> {
    using ValueWriting::write;
    bool read(const value& v, double& out) const {
        out = asNumber(v);
        return true;
    }
    template <class W>
    void write(W& out, double d) const {
        out.number(d);
    }
};

// Only numbers written with a fraction or exponent.
struct DoubleOnly : ValueWriting<DoubleOnly> {
    using ValueWriting::write;
    bool read(const value& v, double& out) const {
        out = asFiniteDouble(v);
        return true;
    }
    template <class W>
    void write(W& out, double d) const {
        out.number(d);
    }
};

// Writes a date-time as its ISO-8601 text.
template <class W>
void writeDate(W& out, const DateTime& d) {
    char text[DateTime::kIso8601Size];
    out.plainString(std::string_view(text, d.writeIso8601(text)));
}

// ISO-8601 text; a text that does not parse fails the read.
struct Date : ValueWriting<Date> {
    using ValueWriting::write;
    bool read(const value& v, DateTime& out) const;
    template <class W>
    void write(W& out, const DateTime& d) const {
        writeDate(out, d);
    }
};

// ISO-8601 text; a text that does not parse keeps the default.
struct DateOrDefault : ValueWriting<DateOrDefault> {
    using ValueWriting::write;
    bool read(const value& v, DateTime& out) const;
    template <class W>
    void write(W& out, const DateTime& d) const {
        writeDate(out, d);
    }
};

// Any JSON value, kept as it is, on the heap.
struct Raw : ValueWriting<Raw> {
    using ValueWriting::write;
    bool read(const value& v, value& out) const {
        out = value(v, boost::json::storage_ptr());
        return true;
    }
    template <class W>
    void write(W& out, const value& v) const {
        out.value(v);
    }
};

// A JSON object, kept as it is, on the heap.
struct RawObject : ValueWriting<RawObject> {
    using ValueWriting::write;
    bool read(const value& v, object& out) const {
        out = object(asObject(v), boost::json::storage_ptr());
        return true;
    }
    template <class W>
    void write(W& out, const object& o) const {
        out.value(o);
    }
};

// Writes the name of a constant, or null for a value that has none.
template <class W>
void writeName(W& out, std::string_view name) {
    if (name.empty()) {
        out.null();
    } else {
        out.string(name);
    }
}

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
    template <class W>
    void write(W& out, E e) const {
        writeName(out, name(e));
    }
    value write(E e) const { return valueOf(*this, e); }
    constexpr std::string_view name(E e) const {
        for (const auto& n : names)
            if (n.value == e) return n.name;
        return {};
    }
};

// A nested record with static fromJson, a toJson member and, for writing straight into text, a
// writeJson(TextWriter&) member (a record without one is written through its value).
template <class R>
struct Record {
    bool read(const value& v, R& out) const {
        out = R::fromJson(v);
        return true;
    }
    R make(const value& v) const { return R::fromJson(v); }
    void write(TextWriter& out, const R& r) const {
        if constexpr (requires { r.writeJson(out); }) {
            r.writeJson(out);
        } else {
            out.value(r.toJson());
        }
    }
    void write(TreeWriter& out, const R& r) const { out.value(r.toJson()); }
    value write(const R& r) const { return r.toJson(); }
};

// Reads one element or map value through a codec: made in place where the codec can, otherwise
// read into a default one.
template <class T, class C>
T readElement(const C& codec, const value& v) {
    if constexpr (requires { codec.make(v); }) {
        return codec.make(v);
    } else {
        T item{};
        codec.read(v, item);
        return item;
    }
}

// A list; element errors are reported with their index.
template <class C>
struct List {
    C element{};
    // The value that the list or map writes.
    template <class T>
    value write(const T& v) const {
        return valueOf(*this, v);
    }
    template <class T>
    bool read(const value& v, std::vector<T>& out) const {
        const array& a = asArray(v);
        out.clear();
        out.reserve(a.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            try {
                if (a[i].is_null()) throw JsonError::wrongType("list element", a[i].kind());
                out.push_back(readElement<T>(element, a[i]));
            } catch (JsonError& e) {
                e.prefixIndex(i);
                throw;
            }
        }
        return true;
    }
    template <class W, class T>
    void write(W& out, const std::vector<T>& list) const {
        out.beginArray();
        for (const auto& e : list) writeWith(out, element, e);
        out.endArray();
    }
};

// A list whose elements may be null (kept as empty optionals).
template <class C>
struct NullableList {
    C element{};
    // The value that the list or map writes.
    template <class T>
    value write(const T& v) const {
        return valueOf(*this, v);
    }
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
                out.emplace_back(readElement<T>(element, a[i]));
            } catch (JsonError& e) {
                e.prefixIndex(i);
                throw;
            }
        }
        return true;
    }
    template <class W, class T>
    void write(W& out, const std::vector<std::optional<T>>& list) const {
        out.beginArray();
        for (const auto& e : list) {
            if (e) {
                writeWith(out, element, *e);
            } else {
                out.null();
            }
        }
        out.endArray();
    }
};

// An object read as a map from text keys, in the object's order.
template <class C>
struct Map {
    C element{};
    // The value that the list or map writes.
    template <class T>
    value write(const T& v) const {
        return valueOf(*this, v);
    }
    template <class V, MapEquality E>
    bool read(const value& v, OrderedMap<std::string, V, E>& out) const {
        const object& o = asObject(v);
        out.clear();
        out.reserve(o.size());
        for (const auto& kv : o) {
            underKey(kv.key(), [&] {
                if (kv.value().is_null()) throw JsonError::wrongType("map value", kv.value().kind());
                out.set(std::string(kv.key()), readElement<V>(element, kv.value()));
            });
        }
        return true;
    }
    template <class W, class V, MapEquality E>
    void write(W& out, const OrderedMap<std::string, V, E>& m) const {
        out.beginObject();
        for (const auto& [k, e] : m) {
            out.key(k);
            writeWith(out, element, e);
        }
        out.endObject();
    }
};

// Writes an integer map key in decimal into `out` (room for 24 characters); returns its length.
inline std::size_t integerKey(std::int64_t k, char* out) {
    return static_cast<std::size_t>(std::to_chars(out, out + 24, k).ptr - out);
}

// An object whose keys are integers in decimal.
template <class C>
struct IntKeyMap {
    C element{};
    // The value that the list or map writes.
    template <class T>
    value write(const T& v) const {
        return valueOf(*this, v);
    }
    template <class V, MapEquality E>
    bool read(const value& v, OrderedMap<std::int64_t, V, E>& out) const {
        const object& o = asObject(v);
        out.clear();
        out.reserve(o.size());
        for (const auto& kv : o) {
            underKey(kv.key(), [&] {
                std::int64_t key = parseIntegerKey(kv.key());
                if (kv.value().is_null()) throw JsonError::wrongType("map value", kv.value().kind());
                out.set(key, readElement<V>(element, kv.value()));
            });
        }
        return true;
    }
    template <class W, class V, MapEquality E>
    void write(W& out, const OrderedMap<std::int64_t, V, E>& m) const {
        out.beginObject();
        for (const auto& [k, e] : m) {
            char digits[24];
            out.key(std::string_view(digits, integerKey(k, digits)));
            writeWith(out, element, e);
        }
        out.endObject();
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
    // v is the present, non-null value; false when the value was not taken (the default stays).
    std::function<bool(R&, const value&)> read;
    // Write the key and its value (or leave the key out).
    std::function<void(const R&, TextWriter&, const Key&)> writeText;
    std::function<void(const R&, TreeWriter&, const Key&)> writeTree;
    // Gives the member its default when the key is absent or null or its value is not taken, for
    // defaults that cost: the reader's starting record holds a cheap one.
    std::function<void(R&)> fallback;
    // The key quoted for the text writer; set by the table.
    std::string quoted;

    Field orElse(std::function<void(R&)> f) && {
        fallback = std::move(f);
        return std::move(*this);
    }
    // Both writers from one function taking (const R&, W& out, const Key&).
    template <class F>
    void setWriter(F f) {
        writeText = f;
        writeTree = std::move(f);
    }
};

// The hash of a key in the index of a table: a mix of its length and its first and last eight
// bytes, which tells the short keys of a table apart at a fraction of the cost of std::hash (the
// reader looks up every key of every object it reads).
inline std::size_t fieldKeyHash(std::string_view key) {
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (key.size() >= 8) {
        std::memcpy(&first, key.data(), 8);
        std::memcpy(&last, key.data() + key.size() - 8, 8);
    } else if (!key.empty()) {
        std::memcpy(&first, key.data(), key.size());
    }
    std::uint64_t h = (key.size() ^ first) * kMix;
    h = (h ^ (h >> 29) ^ last) * kMix;
    return static_cast<std::size_t>(h ^ (h >> 32));
}

// The fields of a record in writer order, with an index by key for the reader.
template <class R>
class Fields {
  public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    using const_iterator = typename std::vector<Field<R>>::const_iterator;

    Fields() = default;
    Fields(std::initializer_list<Field<R>> fields) : _fields(fields) { index(); }
    Fields(const Fields& o) : _fields(o._fields) { index(); }
    Fields(Fields&& o) noexcept : _fields(std::move(o._fields)) { index(); }
    Fields& operator=(const Fields& o) {
        _fields = o._fields;
        index();
        return *this;
    }
    Fields& operator=(Fields&& o) noexcept {
        _fields = std::move(o._fields);
        index();
        return *this;
    }

    void push_back(Field<R> f) {
        _fields.push_back(std::move(f));
        index();
    }
    template <class It>
    void insert(const_iterator at, It first, It last) {
        _fields.insert(at, first, last);
        index();
    }
    void reserve(std::size_t n) { _fields.reserve(n); }
    std::size_t size() const { return _fields.size(); }
    const_iterator begin() const { return _fields.begin(); }
    const_iterator end() const { return _fields.end(); }
    const Field<R>& operator[](std::size_t i) const { return _fields[i]; }

    // The first field of the key, trying the key of field `hint` before the index; npos when no
    // field has it.
    std::size_t find(std::string_view key, std::size_t hint) const {
        if (hint < _fields.size() && _fields[hint].key == key) return _first[hint];
        if (_slots.empty()) return npos;
        const std::size_t mask = _slots.size() - 1;
        for (std::size_t s = fieldKeyHash(key) & mask;; s = (s + 1) & mask) {
            const std::uint32_t at = _slots[s];
            if (at == 0) return npos;
            if (_fields[at - 1].key == key) return at - 1;
        }
    }
    // The next field of the same key, or npos.
    std::size_t nextOfKey(std::size_t i) const { return _next[i]; }

  private:
    void index() {
        std::size_t size = 8;
        while (size < 2 * _fields.size()) size *= 2;
        _slots.assign(size, 0);
        _next.assign(_fields.size(), npos);
        _first.resize(_fields.size());
        for (std::size_t i = 0; i < _fields.size(); ++i) {
            Field<R>& f = _fields[i];
            f.quoted = quotedKey(f.key);
            _first[i] = i;
            for (std::size_t s = fieldKeyHash(f.key) & (size - 1);; s = (s + 1) & (size - 1)) {
                if (_slots[s] == 0) {
                    _slots[s] = static_cast<std::uint32_t>(i + 1);
                    break;
                }
                if (_fields[_slots[s] - 1].key == f.key) {
                    // Chained after the last field of the key.
                    _first[i] = _slots[s] - 1;
                    std::size_t last = _slots[s] - 1;
                    while (_next[last] != npos) last = _next[last];
                    _next[last] = i;
                    break;
                }
            }
        }
    }

    std::vector<Field<R>> _fields;
    std::vector<std::uint32_t> _slots;  // open addressing by key: field index + 1, 0 when free
    std::vector<std::size_t> _next;     // the next field of the same key, or npos
    std::vector<std::size_t> _first;    // the first field of the same key
};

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
            if constexpr (requires { codec.make(v); }) {
                r.*m = codec.make(v);
                return true;
            } else {
                Inner tmp{};
                if (!codec.read(v, tmp)) return false;
                r.*m = std::move(tmp);
                return true;
            }
        };
        f.setWriter([m, codec, options](const R& r, auto& out, const Key& k) {
            const T& val = r.*m;
            if (!val.has_value()) {
                if (options & OmitEmpty) return;
                out.key(k);
                out.null();
                return;
            }
            if ((options & OmitEmpty) && isEmptyValue(*val)) return;
            out.key(k);
            writeWith(out, codec, *val);
        });
    } else {
        f.read = [m, codec](R& r, const value& v) { return codec.read(v, r.*m); };
        f.setWriter([m, codec, options](const R& r, auto& out, const Key& k) {
            const T& val = r.*m;
            if ((options & OmitEmpty) && isEmptyValue(val)) return;
            out.key(k);
            writeWith(out, codec, val);
        });
    }
    return f;
}

template <class R, class T, class C>
Field<R> field(std::string key, T R::*m, C codec, FieldOption options = None) {
    return baseField<R, R, T, C>(std::move(key), m, std::move(codec), options);
}

// An optional field that writes `whenUnset` (not null) when it holds no value.
template <class R, class T, class C>
Field<R> fieldWrittenWhenUnset(std::string key, std::optional<T> R::*m, C codec, value whenUnset) {
    Field<R> f = field(std::move(key), m, codec);
    f.setWriter([m, codec, whenUnset](const R& r, auto& out, const Key& k) {
        out.key(k);
        if (r.*m) {
            writeWith(out, codec, *(r.*m));
        } else {
            out.value(whenUnset);
        }
    });
    return f;
}

// A field read and written by hand. `read(R&, const value&)` may return whether it took the value;
// `write` either returns the value for a record, or writes it itself as write(const R&, W& out).
template <class R, class ReadFn, class WriteFn>
Field<R> custom(std::string key, ReadFn read, WriteFn write, FieldOption options = None) {
    Field<R> f;
    f.key = std::move(key);
    f.options = options;
    f.read = [read = std::move(read)](R& r, const value& v) {
        if constexpr (std::is_same_v<std::invoke_result_t<const ReadFn&, R&, const value&>, bool>) {
            return read(r, v);
        } else {
            read(r, v);
            return true;
        }
    };
    f.setWriter([write = std::move(write)](const R& r, auto& out, const Key& k) {
        out.key(k);
        if constexpr (std::is_invocable_v<const WriteFn&, const R&, decltype(out)>) {
            write(r, out);
        } else {
            out.value(write(r));
        }
    });
    return f;
}

// Reads the fields of a table from an object into a record.
template <class R>
void readFields(const Fields<R>& fields, const object& o, R& r) {
    constexpr std::size_t npos = Fields<R>::npos;
    const std::size_t n = fields.size();
    // The value of each field, found in one walk over the members.
    std::array<const value*, 64> few;
    std::vector<const value*> many;
    const value** given = few.data();
    if (n > few.size()) {
        many.assign(n, nullptr);
        given = many.data();
    } else {
        std::fill_n(given, n, nullptr);
    }
    std::size_t hint = 0;
    for (const auto& kv : o) {
        const std::size_t i = fields.find(kv.key(), hint);
        if (i == npos) continue;
        hint = i + 1;
        if (kv.value().is_null()) continue;
        for (std::size_t j = i; j != npos; j = fields.nextOfKey(j)) given[j] = &kv.value();
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Field<R>& f = fields[i];
        if (f.options & WriteOnly) continue;
        const bool taken = given[i] && underKey(f.key, [&] { return f.read(r, *given[i]); });
        if (!given[i] && (f.options & Required)) throw JsonError::missing().prefixKey(f.key);
        if (!taken && f.fallback) f.fallback(r);
    }
}

// Writes the fields of a table, without the braces.
template <class R, class W>
void writeFields(const Fields<R>& fields, const R& r, W& out) {
    for (const auto& f : fields) {
        if (f.options & ReadOnly) continue;
        const Key k{f.key, f.quoted};
        if constexpr (std::is_same_v<W, TextWriter>) {
            f.writeText(r, out, k);
        } else {
            f.writeTree(r, out, k);
        }
    }
}

// Writes the fields of a table into an object, after what it holds.
template <class R>
void writeFields(const Fields<R>& fields, const R& r, object& o) {
    TreeWriter tree(o);
    writeFields(fields, r, tree);
}

// Reads a record from a JSON object through its table, starting from the default record.
template <class R>
R readRecord(const Fields<R>& fields, const value& v, R r = R{}) {
    readFields(fields, asObject(v), r);
    return r;
}

template <class R, class W>
void writeRecord(const Fields<R>& fields, const R& r, W& out) {
    out.beginObject();
    writeFields(fields, r, out);
    out.endObject();
}

template <class R>
value writeRecord(const Fields<R>& fields, const R& r) {
    object o;
    o.reserve(fields.size());
    writeFields(fields, r, o);
    return value(std::move(o));
}

// The text of a record: written straight from its fields where it can, into a buffer as large as
// the last text of its kind.
template <class R>
std::string writeText(const R& r) {
    thread_local std::size_t expected = 256;
    TextWriter out(expected);
    Record<R>{}.write(out, r);
    expected = std::max(expected, out.size() + out.size() / 8);
    return out.release();
}

// Common composed codecs.
using TextList = List<Text>;
using TextMap = Map<Text>;

}  // namespace km::json
