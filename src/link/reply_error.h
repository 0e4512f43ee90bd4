#pragma once

#include <stdexcept>
#include <string>

namespace km {

// A reply of the server that cannot be read, or that is missing where the request needs one.
// what() is "Unreadable reply to \"<method>\": <reason>"; the reason names key paths and types,
// never a value of the reply.
class ReplyError : public std::runtime_error {
  public:
    ReplyError(const std::string& method, const std::string& reason)
        : std::runtime_error("Unreadable reply to \"" + method + "\": " + reason), _method(method) {}

    const std::string& method() const { return _method; }

  private:
    std::string _method;
};

}  // namespace km
