#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

namespace km {

// The parameters of a request that the other side called on this connection: by name (an
// object), by position (a list) or none (null). A missing or mistyped parameter throws the
// invalid-parameters JsonRpcError, whose message names the method and the parameter, never the
// value.
class JsonRpcParameters {
  public:
    JsonRpcParameters(std::string method, boost::json::value params);

    const std::string& method() const { return _method; }
    const boost::json::value& value() const { return _params; }

    bool has(std::string_view name) const;
    // The named parameter, any JSON value except absent.
    const boost::json::value& at(std::string_view name) const;
    // A JSON integer (no fraction, no exponent) that fits in 64 bits.
    std::int64_t integer(std::string_view name) const;
    std::string text(std::string_view name) const;
    const boost::json::object& map(std::string_view name) const;

    // The positional parameter at the index.
    const boost::json::value& at(std::size_t index) const;

  private:
    [[noreturn]] void _wrongType(std::string_view name, std::string_view expected) const;

    std::string _method;
    boost::json::value _params;
};

}  // namespace km
