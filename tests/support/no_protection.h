#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/data_protection.h"

namespace km::test {

// A data protection that is not available, as when the key file cannot be written.
class NoProtection : public km::DataProtection {
  public:
    std::optional<std::string> protect(std::string_view) override { return std::nullopt; }
    std::optional<std::string> unprotect(std::string_view) override { return std::nullopt; }
};

}  // namespace km::test
