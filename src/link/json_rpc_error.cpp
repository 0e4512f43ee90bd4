/*
 * Builds the text of what() and the error object of a reply, which has "data" when the error
 * carries some.
 */
#include "json_rpc_error.h"

#include <boost/json/object.hpp>

namespace km {

// The base comes first, so what() is composed before the message is moved.
JsonRpcError::JsonRpcError(std::int64_t code, std::string message, std::optional<boost::json::value> data)
    : std::runtime_error("JSON-RPC error " + std::to_string(code) + ": " + message),
      _code(code),
      _message(std::move(message)),
      _data(std::move(data)) {}

boost::json::value JsonRpcError::toJson() const {
    boost::json::object o;
    o["code"] = _code;
    o["message"] = _message;
    if (_data) o["data"] = *_data;
    return o;
}

}  // namespace km
