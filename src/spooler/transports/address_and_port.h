#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace km {

// A host and port read from a printer address: "host" or "host:port". A piece that is no number
// leaves the default port; anything after the port (a second ":", any character after its
// digits) refuses the text.
struct AddressAndPort {
    std::string address;
    std::int64_t port = 0;
    bool refused = false;

    AddressAndPort(std::int64_t defaultPort, std::string_view text);

    // A host and a port 1 to 65535, whatever followed the port. A port outside that counts as
    // none: no TCP port has that number, and cut down to 16 bits it would name another one.
    bool hasHostAndPort() const { return !address.empty() && port > 0 && port <= 65535; }
    // No host, port 0, or a refused text.
    bool isEmpty() const { return refused || !hasHostAndPort(); }
};

}  // namespace km
