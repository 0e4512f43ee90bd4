#pragma once

#include <string>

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

}  // namespace km::test
