#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <boost/json/value.hpp>

namespace km {

// The error codes of JSON-RPC 2.0 that this connection answers with.
namespace JsonRpcCode {
inline constexpr std::int64_t parseError = -32700;
inline constexpr std::int64_t invalidRequest = -32600;
inline constexpr std::int64_t methodNotFound = -32601;
inline constexpr std::int64_t invalidParams = -32602;
inline constexpr std::int64_t internalError = -32603;
}  // namespace JsonRpcCode

// An error reply: the one a peer sent back, or the one a method handler raises to answer with.
// what() is "JSON-RPC error <code>: <message>"; the data is never part of it.
class JsonRpcError : public std::runtime_error {
  public:
    JsonRpcError(std::int64_t code, std::string message, std::optional<boost::json::value> data = {});

    std::int64_t code() const { return _code; }
    const std::string& message() const { return _message; }
    const std::optional<boost::json::value>& data() const { return _data; }

    // The "error" object of a reply.
    boost::json::value toJson() const;

  private:
    std::int64_t _code;
    std::string _message;
    std::optional<boost::json::value> _data;
};

// A request that cannot be sent, or whose connection closed before the reply came.
class JsonRpcStateError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// A request whose frame was handed to the socket, and whose connection closed before the reply
// came: the other side may have received it and carried it out.
class JsonRpcUnansweredError : public JsonRpcStateError {
  public:
    using JsonRpcStateError::JsonRpcStateError;
};

}  // namespace km
