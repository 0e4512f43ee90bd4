#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "json_text_writer.h"

namespace km::json {

// Takes the tokens of the text writer and builds the value they spell, for the records' toJson():
// one writer of a record serves both its text and its value. A key written twice in one object
// keeps its first place and takes the last value. The caller keeps the structure well formed.
class TreeWriter {
  public:
    TreeWriter() = default;
    // Writes the members of an object into `target`, which must be an object, after what it holds.
    explicit TreeWriter(boost::json::object& target);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name) { _key.assign(name); }
    void key(const Key& k) { key(k.name); }

    void null() { put(nullptr); }
    void boolean(bool b) { put(b); }
    void integer(std::int64_t i) { put(i); }
    void integer(std::uint64_t u) { put(u); }
    void number(double d) { put(d); }
    void string(std::string_view s) { put(boost::json::value(s)); }
    void plainString(std::string_view s) { string(s); }
    void value(const boost::json::value& v) { put(boost::json::value(v, boost::json::storage_ptr())); }
    void value(boost::json::value&& v) { put(std::move(v)); }
    void value(const boost::json::object& o) { put(boost::json::value(o, boost::json::storage_ptr())); }

    boost::json::value release() { return std::move(_root); }

  private:
    // Places a value at the current position and returns it there.
    boost::json::value& put(boost::json::value v);
    boost::json::value _root;
    boost::json::object* _target = nullptr;  // the object written into, when one was given
    std::vector<boost::json::value*> _open;  // the containers being written, innermost last
    std::string _key;                        // the key of the next member
};

}  // namespace km::json
