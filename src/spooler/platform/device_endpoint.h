#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <qcoro/qcorotask.h>

namespace km {

// The one text that names a device's TCP endpoint, whatever address text a printer record gives for
// it ("127.0.0.1", "localhost", a host name that now points elsewhere): the numeric address the
// connection goes to and the port, "192.168.1.50:9100" or "[fe80::1]:443". A name is resolved off
// the event loop, preferring an IPv4 address as a connection does on a dual-stack host; where it
// does not resolve within the limit, the last address it resolved to in this run stands in, else
// the host text itself (lower case) with the port.
namespace DeviceEndpoint {

constexpr std::chrono::milliseconds kResolveLimit{5000};

QCoro::Task<std::string> canonical(std::string host, std::uint16_t port,
                                   std::chrono::milliseconds limit = kResolveLimit);

// Name look-ups started and not answered yet (one given up by its limit still runs to its end).
std::size_t lookupsInFlight();

// The numeric form of a host text that is an IP address as a socket reads it (short and octal IPv4
// forms included, as the connection would take them; an IPv4 address mapped into IPv6 as IPv4);
// empty when it is a name.
std::string numericHost(const std::string& host);

}  // namespace DeviceEndpoint

}  // namespace km
