#pragma once

#include <exception>
#include <string>

namespace km {

// The text of a failure, for the log; "unknown error" for anything that is not an exception.
std::string describeError(std::exception_ptr error);

}  // namespace km
