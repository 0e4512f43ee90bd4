#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/fwd.hpp>

namespace km::json {

// A key as the writers take it: the name, and the name quoted and escaped with its colon
// ("\"name\":"), which the text writer copies as it is.
struct Key {
    std::string_view name;
    std::string_view quoted;
};

// The quoted form of a key for Key::quoted.
std::string quotedKey(std::string_view name);

// Writes compact JSON text straight into a buffer, one token at a time, in the forms of
// json::serialize: integers as integers, doubles in their shortest round-trip form ("3.0", "1e+21"),
// texts escaped in bulk. Bytes of a text that are not valid UTF-8 are written as U+FFFD, so that
// every text written parses; a key that is not valid UTF-8 throws JsonError instead, as two keys
// could become one. The caller keeps the structure well formed.
class TextWriter {
  public:
    // `expectedSize` bytes are reserved at once.
    explicit TextWriter(std::size_t expectedSize = 0);
    // The writer points into its own buffer.
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void key(const Key& k);

    void null();
    void boolean(bool b);
    void integer(std::int64_t i);
    void integer(std::uint64_t u);
    // Non-finite numbers, which JSON cannot hold, are written as null.
    void number(double d);
    void string(std::string_view s);
    // A text known to hold nothing to escape (digits, dates, names of constants).
    void plainString(std::string_view s);
    // A whole value, as json::serialize writes it.
    void value(const boost::json::value& v);
    void value(const boost::json::object& o);

    // What is written so far.
    std::size_t size() const { return static_cast<std::size_t>(_at - _out.data()); }
    std::string_view text() const { return {_out.data(), size()}; }
    std::string release();

  private:
    // Room for n more characters at _at.
    void reserve(std::size_t n) {
        if (static_cast<std::size_t>(_end - _at) < n) grow(n);
    }
    void grow(std::size_t n);
    // Reserves room for n characters and the comma that a value after another needs.
    void separate(std::size_t n) {
        reserve(n + 1);
        if (_comma) *_at++ = ',';
    }
    void put(char c) { *_at++ = c; }
    void put(std::string_view s);
    void quoted(std::string_view s, bool isKey = false);
    void writeValue(const boost::json::value& v);
    void writeObject(const boost::json::object& o);

    std::string _out;  // the buffer, its whole size in use as room; cut to the text on release
    char* _at = nullptr;
    char* _end = nullptr;
    bool _comma = false;  // a value was written where the next one needs a comma first
};

// Appends the text of a double as the writers write it; false for a non-finite number, which
// appends nothing.
bool appendDouble(std::string& out, double d);

}  // namespace km::json
