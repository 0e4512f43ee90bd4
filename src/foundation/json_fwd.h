#pragma once

// Declarations for the record headers, which name the JSON types and the writers only.

#include <boost/json/fwd.hpp>

namespace km::json {
class TextWriter;
class TreeWriter;
}  // namespace km::json
