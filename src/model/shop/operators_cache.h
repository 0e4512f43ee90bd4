#pragma once

#include <optional>
#include <vector>

#include "model/shop/operator.h"

namespace km {

// The operators last received from the server, kept in the operators cache file under the work
// directory that the configuration chooses. PINs and passwords reach the file only in protected
// form.
class OperatorsCache {
  public:
    // Writes the operators in their JSON form; false (logged) when nothing was written, which the
    // operators synchronisation need not look at.
    static bool write(const std::vector<Operator>& operators);
    // The operators of the file, in file order; none when the file is missing or unreadable. An
    // operator that does not read is left out and logged by key path.
    static std::optional<std::vector<Operator>> read();
};

}  // namespace km
