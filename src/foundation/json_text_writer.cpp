/*
 * Turns a stream of tokens into compact JSON text in one growing string. Between calls _at is the
 * write position and _end the end of the room, so writing means copying to _at and moving it on.
 * Values and keys first pass through separate(), which makes room and puts a comma when _comma is
 * set. A value or a closing bracket then leaves _comma true, an opening bracket or a key leaves it
 * false, and this one flag spares a stack of open containers. release() cuts the buffer to the
 * text and leaves the writer ready for another.
 */
#include "json_text_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include <boost/json/value.hpp>

#include "json_error.h"

namespace km::json {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Nonzero when at least one byte of w is zero. A borrow can also mark bytes above the zero one, so
// the result says whether there is one, not where.
constexpr std::uint64_t hasZeroByte(std::uint64_t w) {
    return (w - kOnes) & ~w & kHighs;
}

// Whether any of eight bytes is a control, '"', '\\' or part of a multi-byte sequence.
constexpr bool needsAttention(std::uint64_t w) {
    // A byte below 0x20 wraps and gets its high bit set, while ~w drops bytes that had it before:
    // 0x1F gives 0xFF, 0x20 gives 0x00.
    const std::uint64_t control = (w - kOnes * 0x20) & ~w & kHighs;
    // XOR turns a byte equal to the quote into zero and leaves the others nonzero.
    const std::uint64_t quote = hasZeroByte(w ^ (kOnes * '"'));
    const std::uint64_t backslash = hasZeroByte(w ^ (kOnes * '\\'));
    return (control | quote | backslash | (w & kHighs)) != 0;
}

constexpr bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at p (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF), or 0.
std::size_t sequenceLength(const unsigned char* p, const unsigned char* end) {
    // Read without a check, so p must lie before end. Bytes that cannot lead a multi-byte
    // sequence, such as 0x80 to 0xC1 or 0xF5 and above, match no range below and end in 0.
    const unsigned char c = p[0];
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && isContinuation(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !isContinuation(p[1]) || !isContinuation(p[2])) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0;  // overlong
        if (c == 0xED && p[1] > 0x9F) return 0;  // a surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3])) return 0;
        if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
        if (c == 0xF4 && p[1] > 0x8F) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

// Copies a short run without a call; longer ones through memcpy.
inline void copyRun(char* to, const char* from, std::size_t n) {
    if (n > 32) {
        std::memcpy(to, from, n);
    } else if (n >= 16) {
        // Moves from the front and from the back overlap in the middle, which saves a loop over
        // the rest: for n = 20 they cover bytes 0 to 15 and 4 to 19. The shorter cases work the
        // same way.
        std::uint64_t a, b, c, d;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + 8, 8);
        std::memcpy(&c, from + n - 16, 8);
        std::memcpy(&d, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + 8, &b, 8);
        std::memcpy(to + n - 16, &c, 8);
        std::memcpy(to + n - 8, &d, 8);
    } else if (n >= 8) {
        std::uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

// The escape of a byte that a text cannot carry as it is, into `to` (room for six); its length.
std::size_t writeEscape(char* to, unsigned char c) {
    to[0] = '\\';
    switch (c) {
        case '"':
            to[1] = '"';
            return 2;
        case '\\':
            to[1] = '\\';
            return 2;
        case '\b':
            to[1] = 'b';
            return 2;
        case '\f':
            to[1] = 'f';
            return 2;
        case '\n':
            to[1] = 'n';
            return 2;
        case '\r':
            to[1] = 'r';
            return 2;
        case '\t':
            to[1] = 't';
            return 2;
        // Reached by the remaining controls below 0x20, as quoted() passes nothing else here; 0x1F
        // gets the digits 001f.
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            to[1] = 'u';
            to[2] = '0';
            to[3] = '0';
            to[4] = kHex[c >> 4];
            to[5] = kHex[c & 15];
            return 6;
        }
    }
}

// The text of a finite double into `out` (room for 40); its length.
std::size_t writeDouble(char* out, double d) {
    char* p = out;
    if (d == 0) {
        const std::string_view zero = std::signbit(d) ? "-0.0" : "0.0";
        return static_cast<std::size_t>(std::copy(zero.begin(), zero.end(), p) - out);
    }
    // The shortest digits and the decimal exponent, from the scientific form "d.ddde+XX".
    std::array<char, 40> sci{};
    const char* sciEnd =
        std::to_chars(sci.data(), sci.data() + sci.size(), d, std::chars_format::scientific).ptr;
    const char* s = sci.data();
    if (*s == '-') {
        *p++ = '-';
        ++s;
    }
    // The shortest round-trip form of a double has at most 17 digits.
    std::array<char, 20> digits{};
    std::size_t count = 0;
    for (; *s != 'e'; ++s)
        if (*s != '.') digits[count++] = *s;
    int exp10 = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over: "e+21" gives 21, "e-07"
    // gives -7.
    std::from_chars(s[1] == '+' ? s + 2 : s + 1, sciEnd, exp10);
    const char* all = digits.data();
    // Exponents from -6 to 20 are written out in positional form, the others keep an exponent
    // without leading zeros: "1.5e-07" becomes "1.5e-7".
    if (exp10 >= 21 || exp10 < -6) {
        *p++ = all[0];
        if (count > 1) {
            *p++ = '.';
            p = std::copy(all + 1, all + count, p);
        }
        *p++ = 'e';
        *p++ = exp10 >= 0 ? '+' : '-';
        p = std::to_chars(p, p + 8, exp10 >= 0 ? exp10 : -exp10).ptr;
        return static_cast<std::size_t>(p - out);
    }
    // The point stands after `point` digits.
    const int point = exp10 + 1;
    // 0.00012 has the digits 12 and the exponent -4, so point is -3 and three zeros go between
    // "0." and the digits.
    if (point <= 0) {
        *p++ = '0';
        *p++ = '.';
        p = std::fill_n(p, -point, '0');
        p = std::copy(all, all + count, p);
    } else if (static_cast<std::size_t>(point) >= count) {
        // 1500 has the digits 15 and point 4, so two zeros fill up to the point. The ".0" after
        // them keeps the number a double when it is parsed again.
        p = std::copy(all, all + count, p);
        p = std::fill_n(p, static_cast<std::size_t>(point) - count, '0');
        *p++ = '.';
        *p++ = '0';
    } else {
        // 123.45 has the digits 12345 and point 3.
        p = std::copy(all, all + point, p);
        *p++ = '.';
        p = std::copy(all + point, all + count, p);
    }
    return static_cast<std::size_t>(p - out);
}

}  // namespace

std::string quotedKey(std::string_view name) {
    // The three extra bytes are the quotes and the colon. A fresh writer puts no comma first, so
    // the result can be copied behind any separator.
    TextWriter w(name.size() + 3);
    w.key(name);
    return w.release();
}

bool appendDouble(std::string& out, double d) {
    if (!std::isfinite(d)) return false;
    char text[40];
    out.append(text, writeDouble(text, d));
    return true;
}

TextWriter::TextWriter(std::size_t expectedSize) : _at(_out.data()), _end(_out.data()) {
    grow(expectedSize);
}

// The size at least doubles, so many small writes cause few moves. A view taken from text()
// earlier may point to the old buffer afterwards.
void TextWriter::grow(std::size_t n) {
    // Must be read before the resize, which can move the buffer and leave _at pointing into the
    // old one.
    const std::size_t used = size();
    // The room is the string's own size: resizing writes it once, then it is written over.
    _out.resize(std::max({used + n, 2 * _out.size(), std::size_t{64}}));
    _at = _out.data() + used;
    _end = _out.data() + _out.size();
}

void TextWriter::put(std::string_view s) {
    reserve(s.size());
    copyRun(_at, s.data(), s.size());
    _at += s.size();
}

void TextWriter::beginObject() {
    separate(1);
    put('{');
    _comma = false;
}

void TextWriter::endObject() {
    reserve(1);
    put('}');
    // Set for an empty object too, since the object as a whole is a value: in [{},1] it brings the
    // comma before the 1.
    _comma = true;
}

void TextWriter::beginArray() {
    separate(1);
    put('[');
    _comma = false;
}

void TextWriter::endArray() {
    reserve(1);
    put(']');
    _comma = true;
}

void TextWriter::key(std::string_view name) {
    separate(0);
    quoted(name, true);
    // quoted() leaves room for its own closing quote only, not for the colon.
    reserve(1);
    put(':');
    _comma = false;
}

// Copies k.quoted without checking or escaping it, so it must already have the form that
// quotedKey() gives.
void TextWriter::key(const Key& k) {
    separate(k.quoted.size());
    copyRun(_at, k.quoted.data(), k.quoted.size());
    _at += k.quoted.size();
    _comma = false;
}

void TextWriter::null() {
    separate(4);
    copyRun(_at, "null", 4);
    _at += 4;
    _comma = true;
}

void TextWriter::boolean(bool b) {
    separate(5);
    const std::string_view word = b ? "true" : "false";
    copyRun(_at, word.data(), word.size());
    _at += word.size();
    _comma = true;
}

void TextWriter::integer(std::int64_t i) {
    // A 64-bit integer takes at most 20 characters with its sign, so to_chars cannot run out of
    // room and its error code is not needed.
    separate(24);
    _at = std::to_chars(_at, _end, i).ptr;
    _comma = true;
}

void TextWriter::integer(std::uint64_t u) {
    separate(24);
    _at = std::to_chars(_at, _end, u).ptr;
    _comma = true;
}

void TextWriter::number(double d) {
    // The room that writeDouble() counts on, as it does not check for space itself.
    separate(40);
    if (std::isfinite(d)) {
        _at += writeDouble(_at, d);
    } else {
        copyRun(_at, "null", 4);
        _at += 4;
    }
    _comma = true;
}

void TextWriter::string(std::string_view s) {
    separate(0);
    quoted(s);
    _comma = true;
}

void TextWriter::plainString(std::string_view s) {
    separate(s.size() + 2);
    put('"');
    copyRun(_at, s.data(), s.size());
    _at += s.size();
    put('"');
    _comma = true;
}

// Scans first and copies in runs: bytes that can stay only move p on, and the stretch from run to
// p is copied when a byte has to be replaced or the text ends.
void TextWriter::quoted(std::string_view s, bool isKey) {
    // Room for the text as it is and its quotes; an escape makes room for itself.
    reserve(s.size() + 2);
    put('"');
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const end = p + s.size();
    const auto* run = p;  // the start of the bytes not yet copied
    while (p < end) {
        // Passes eight plain bytes at once. With fewer than eight left, loading a word would read
        // past the end, so the last bytes are looked at singly.
        if (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, sizeof w);
            if (!needsAttention(w)) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++p;
            continue;
        }
        if (c >= 0x80) {
            // A well-formed sequence stays in the run. It is passed whole, because its
            // continuation bytes would count as invalid on their own.
            if (const std::size_t n = sequenceLength(p, end)) {
                p += n;
                continue;
            }
        }
        // Two keys that differ only in such bytes would be written as one, and a value lost.
        if (c >= 0x80 && isKey) throw JsonError("key is not valid UTF-8");
        const auto runLength = static_cast<std::size_t>(p - run);
        copyRun(_at, reinterpret_cast<const char*>(run), runLength);
        _at += runLength;
        // Covers the longest escape, the bytes from p on and the closing quote, so the copies and
        // the put that follow need no check of their own.
        reserve(6 + static_cast<std::size_t>(end - p) + 1);
        if (c >= 0x80) {
            copyRun(_at, "\xEF\xBF\xBD", 3);  // U+FFFD in place of a byte that is not UTF-8
            _at += 3;
        } else {
            _at += writeEscape(_at, c);
        }
        // Just one byte is replaced, so two invalid bytes in a row give two U+FFFD.
        run = ++p;
    }
    const auto runLength = static_cast<std::size_t>(p - run);
    copyRun(_at, reinterpret_cast<const char*>(run), runLength);
    _at += runLength;
    put('"');
}

void TextWriter::value(const boost::json::value& v) {
    writeValue(v);
}

void TextWriter::value(const boost::json::object& o) {
    writeObject(o);
}

void TextWriter::writeObject(const boost::json::object& o) {
    beginObject();
    for (const auto& kv : o) {
        key(kv.key());
        writeValue(kv.value());
    }
    endObject();
}

// Calls itself for nested arrays and objects, so the stack it uses grows with the depth of the
// value.
void TextWriter::writeValue(const boost::json::value& v) {
    switch (v.kind()) {
        case boost::json::kind::null:
            null();
            return;
        case boost::json::kind::bool_:
            boolean(v.get_bool());
            return;
        case boost::json::kind::int64:
            integer(v.get_int64());
            return;
        case boost::json::kind::uint64:
            integer(v.get_uint64());
            return;
        case boost::json::kind::double_:
            number(v.get_double());
            return;
        case boost::json::kind::string:
            string(v.get_string());
            return;
        case boost::json::kind::array:
            beginArray();
            for (const auto& e : v.get_array()) writeValue(e);
            endArray();
            return;
        case boost::json::kind::object:
            writeObject(v.get_object());
            return;
    }
}

std::string TextWriter::release() {
    // The string is as long as its room, so the unused tail is cut before the text is handed out.
    _out.resize(size());
    std::string text = std::move(_out);
    _out.clear();
    // The old pointers may belong to the buffer just moved out. With no room between the new ones,
    // the next write goes through grow().
    _at = _end = _out.data();
    _comma = false;
    return text;
}

}  // namespace km::json
