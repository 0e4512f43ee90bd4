#pragma once

#include <boost/json/kind.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace km {

// A JSON record that cannot be read. The message names the key path and what was wrong, never
// the value: values may be PINs or tokens.
class JsonError : public std::runtime_error {
  public:
    explicit JsonError(std::string reason);
    static JsonError wrongType(const char* expected, boost::json::kind got);
    static JsonError missing();

    // Called while the error travels up through the readers of the enclosing records.
    JsonError& prefixKey(std::string_view key);
    JsonError& prefixIndex(std::size_t index);

    const std::string& path() const { return _path; }
    const std::string& reason() const { return _reason; }
    const char* what() const noexcept override { return _message.c_str(); }

  private:
    void rebuild();
    std::string _path;
    std::string _reason;
    std::string _message;
};

// A JSON text refused for a bound of the parse before it was read whole (ParseLimits in json.h).
class JsonLimitError : public JsonError {
  public:
    using JsonError::JsonError;
};

// The JSON type name used in messages: "text", "number", "boolean", "object", "list", "null".
const char* jsonKindName(boost::json::kind k);

}  // namespace km
