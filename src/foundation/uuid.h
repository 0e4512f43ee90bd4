#pragma once

#include <string>

namespace km {

// A random UUID version 4 text, lower case with dashes.
std::string uuidV4();

}  // namespace km
