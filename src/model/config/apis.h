#pragma once

#include <optional>
#include <string>

namespace km {

// The process-wide server access token. The server link replaces it with every token it receives;
// the notification printers send it as their bearer token. Never written to the log.
class Apis {
  public:
    static const std::optional<std::string>& token();
    static void setToken(std::optional<std::string> token);
    // True when a token is set and not empty.
    static bool isTokenPresent();
};

}  // namespace km
