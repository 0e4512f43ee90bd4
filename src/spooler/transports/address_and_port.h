#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace km {

// A host and port read from a printer address: "host" or "host:port". Pieces after a second ":"
// are ignored; a port that does not read as a decimal number leaves the default.
struct AddressAndPort {
    std::string address;
    std::int64_t port = 0;

    AddressAndPort(std::int64_t defaultPort, std::string_view text);

    // No host, or port 0. A port outside 1 to 65535 counts as none too: no TCP port has that
    // number, and cut down to 16 bits it would name another one.
    bool isEmpty() const { return address.empty() || port <= 0 || port > 65535; }
};

}  // namespace km
