#pragma once

#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "foundation/json_error.h"

namespace km::test {

// The message of the JsonError that f throws, or "no error".
template <class F>
std::string jsonErrorOf(F&& f) {
    try {
        f();
    } catch (const km::JsonError& e) {
        return e.what();
    }
    return "no error";
}

// The keys of a written object, in order.
inline std::vector<std::string> keysOf(const boost::json::value& v) {
    std::vector<std::string> keys;
    for (const auto& kv : v.as_object()) keys.emplace_back(kv.key());
    return keys;
}

}  // namespace km::test
