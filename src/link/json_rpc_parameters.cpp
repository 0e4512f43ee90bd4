/*
 * Gives a method handler checked access to the parameters of its call. The typed readers go
 * through at(), which checks the shape of the parameters and then the presence of the one asked
 * for, so a failure names the first thing that went wrong. Each failure is thrown as an
 * invalid-parameters error.
 */
#include "json_rpc_parameters.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "json_rpc_error.h"

namespace km {

namespace {

std::string quoted(std::string_view s) {
    std::string out = "\"";
    out += s;
    out += '"';
    return out;
}

}  // namespace

JsonRpcParameters::JsonRpcParameters(std::string method, boost::json::value params)
    : _method(std::move(method)), _params(std::move(params)) {}

// A parameter that is present with the value null counts as had; with a list or no parameters the
// answer is false, where at() throws.
bool JsonRpcParameters::has(std::string_view name) const {
    return _params.is_object() && _params.get_object().contains(name);
}

// The reference points into this object's own parameters and must not outlive it. A call without
// parameters fails as not passed by name, not as a missing parameter.
const boost::json::value& JsonRpcParameters::at(std::string_view name) const {
    if (!_params.is_object())
        throw JsonRpcError(JsonRpcCode::invalidParams,
                           "Parameters for method " + quoted(_method) + " must be passed by name.");
    const auto it = _params.get_object().find(name);
    if (it == _params.get_object().end())
        throw JsonRpcError(
            JsonRpcCode::invalidParams,
            "Request for method " + quoted(_method) + " is missing required parameter " + quoted(name) + ".");
    return it->value();
}

void JsonRpcParameters::_wrongType(std::string_view name, std::string_view expected) const {
    throw JsonRpcError(JsonRpcCode::invalidParams, "Parameter " + quoted(name) + " for method " +
                                                       quoted(_method) + " must be " + std::string(expected) +
                                                       ".");
}

std::int64_t JsonRpcParameters::integer(std::string_view name) const {
    const boost::json::value& v = at(name);
    if (v.is_int64()) return v.get_int64();
    // An unsigned value is taken up to 9223372036854775807; 9223372036854775808 would not fit the
    // signed result and is refused. A double is refused even when whole, such as 1.0.
    if (v.is_uint64() && v.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(v.get_uint64());
    _wrongType(name, "an integer");
}

std::string JsonRpcParameters::text(std::string_view name) const {
    const boost::json::value& v = at(name);
    // _wrongType does not return, so get_string() is reached with a string.
    if (!v.is_string()) _wrongType(name, "a string");
    return std::string(v.get_string());
}

const boost::json::object& JsonRpcParameters::map(std::string_view name) const {
    const boost::json::value& v = at(name);
    if (!v.is_object()) _wrongType(name, "a map");
    return v.get_object();
}

const boost::json::value& JsonRpcParameters::at(std::size_t index) const {
    if (!_params.is_array())
        throw JsonRpcError(JsonRpcCode::invalidParams,
                           "Parameters for method " + quoted(_method) + " must be passed by position.");
    const auto& list = _params.get_array();
    // Indexes start at 0: with two parameters, index 2 is reported as missing parameter 2.
    if (index >= list.size())
        throw JsonRpcError(JsonRpcCode::invalidParams, "Request for method " + quoted(_method) +
                                                           " is missing required parameter " +
                                                           std::to_string(index) + ".");
    return list[index];
}

}  // namespace km
