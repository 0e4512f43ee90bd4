/*
 * Holds one optional token in a function-local static, none until the first set; token() returns a
 * reference to it, so the reference sees later replacements.
 */
#include "apis.h"

namespace km {

namespace {

std::optional<std::string>& storedToken() {
    static std::optional<std::string> token;
    return token;
}

}  // namespace

const std::optional<std::string>& Apis::token() {
    return storedToken();
}

void Apis::setToken(std::optional<std::string> token) {
    storedToken() = std::move(token);
}

bool Apis::isTokenPresent() {
    return storedToken() && !storedToken()->empty();
}

}  // namespace km
