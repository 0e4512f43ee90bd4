/*
 * Reads parsed JSON values as C++ types, throwing JsonError on a kind that does not fit. These
 * errors carry no path; an enclosing reader can add it with prefixKey and prefixIndex. The integer
 * readers share one rule, isInteger, under which a double at or beyond the 64-bit bounds counts as
 * an integer.
 */
#include "json_fields.h"

#include <charconv>

namespace km::json {

const object& asObject(const value& v) {
    if (!v.is_object()) throw JsonError::wrongType("object", v.kind());
    return v.get_object();
}

const array& asArray(const value& v) {
    if (!v.is_array()) throw JsonError::wrongType("list", v.kind());
    return v.get_array();
}

// The view points into the value's own characters, so it must not outlive the value or a change to
// it.
const std::string_view asText(const value& v) {
    if (!v.is_string()) throw JsonError::wrongType("text", v.kind());
    return v.get_string();
}

bool asBool(const value& v) {
    if (!v.is_bool()) throw JsonError::wrongType("boolean", v.kind());
    return v.get_bool();
}

namespace {

// 2^63 and 2^64, both exact as doubles.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

}  // namespace

// The bounds differ because positive integers fit up to 2^64 - 1: the double 1e20 counts as an
// integer, while 3.0 and 1e19 do not.
bool isInteger(const value& v) {
    switch (v.kind()) {
        case boost::json::kind::int64:
        case boost::json::kind::uint64:
            return true;
        case boost::json::kind::double_:
            // An integer text within the bounds reads as an int64 or uint64; -2^63 - 1 rounds to -2^63.
            return v.get_double() <= -kTwoTo63 || v.get_double() >= kTwoTo64;
        default:
            return false;
    }
}

double asNumber(const value& v) {
    switch (v.kind()) {
        case boost::json::kind::int64:
            return static_cast<double>(v.get_int64());
        case boost::json::kind::uint64:
            return static_cast<double>(v.get_uint64());
        case boost::json::kind::double_:
            // An out-of-range number ("1e400") is refused by the parser; infinity, which only a value
            // made in code holds, could only be written as null.
            if (!std::isfinite(v.get_double())) throw JsonError("expected finite number");
            return v.get_double();
        default:
            throw JsonError::wrongType("number", v.kind());
    }
}

double asFiniteDouble(const value& v) {
    if (!v.is_double()) throw JsonError::wrongType("number with a fraction", v.kind());
    // Runs before isInteger, which is true for an infinity, so that an infinity is reported as not
    // finite rather than as a wrong type.
    const double d = asNumber(v);
    if (isInteger(v)) throw JsonError::wrongType("number with a fraction", v.kind());
    return d;
}

// Drops the fraction toward zero (2.9 gives 2, -2.9 gives -2) and saturates at the int64 bounds.
// The bounds are tested before the cast, as casting a double outside them is undefined behaviour.
std::int64_t asTruncatedInt(const value& v) {
    switch (v.kind()) {
        case boost::json::kind::int64:
            return v.get_int64();
        case boost::json::kind::uint64:
            return v.get_uint64() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(v.get_uint64());
        case boost::json::kind::double_: {
            double d = v.get_double();
            if (!std::isfinite(d)) throw JsonError("expected finite number");
            d = std::trunc(d);
            // Anything at or above 2^63 saturates.
            if (d >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
            if (d <= -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
            return static_cast<std::int64_t>(d);
        }
        default:
            throw JsonError::wrongType("number", v.kind());
    }
}

// Refuses 3.0, a double within the bounds, but takes 1e20, which saturates to the largest int64.
std::int64_t asStrictInt(const value& v) {
    if (!isInteger(v)) throw JsonError::wrongType("integer", v.kind());
    return asTruncatedInt(v);
}

bool Date::read(const value& v, DateTime& out) const {
    auto d = DateTime::parse(asText(v));
    if (!d) throw JsonError("expected ISO-8601 date");
    out = *d;
    return true;
}

// Text that is no date returns false and leaves `out` as it was, where Date throws; a value that
// is not text still throws.
bool DateOrDefault::read(const value& v, DateTime& out) const {
    auto d = DateTime::parse(asText(v));
    if (!d) return false;
    out = *d;
    return true;
}

// The whole key must be used: "12a" stops early and fails, as do an empty key, a leading "+" or
// blank, and a number beyond int64.
std::int64_t parseIntegerKey(std::string_view key) {
    std::int64_t k = 0;
    auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), k);
    if (ec != std::errc() || p != key.data() + key.size()) throw JsonError("expected integer key");
    return k;
}

}  // namespace km::json
