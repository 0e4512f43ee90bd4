#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

namespace km {

// The one text that names a device's TCP endpoint, whatever address text a printer record gives for
// it ("127.0.0.1", "localhost", a host name that now points elsewhere): the numeric address the
// connection goes to and the port, "192.168.1.50:9100" or "[fe80::1]:443". A name is resolved off
// the event loop, preferring an IPv4 address as a connection does on a dual-stack host; where it
// does not resolve within the limit, the last address it resolved to in this run stands in, else
// the host text itself with the port, spelled as below.
namespace DeviceEndpoint {

constexpr std::chrono::milliseconds kResolveLimit{5000};

QCoro::Task<std::string> canonical(std::string host, std::uint16_t port,
                                   std::chrono::milliseconds limit = kResolveLimit);

// Every text under which the endpoint is known: the canonical one first, then the host text with
// the port, then each other numeric address the name resolved to (a few at most). A host text is
// spelled in lower case, a name without the dot that may end it ("Cassa.Local." as "cassa.local").
QCoro::Task<std::vector<std::string>> identities(std::string host, std::uint16_t port,
                                                 std::chrono::milliseconds limit = kResolveLimit);

// A name look-up: answers the host's numeric addresses, or none when the name does not resolve,
// through `answer`, at once or later (at most once; never is allowed too).
using Lookup = std::function<void(const std::string& name,
                                  std::function<void(std::optional<std::vector<std::string>>)> answer)>;
// Puts a look-up in place of the system's, for tests; none puts the system's back. Either way the
// addresses remembered so far are forgotten.
void setLookupForTests(Lookup lookup);

// Name look-ups started and not answered yet (one given up by its limit still runs to its end). A
// name asked for while its look-up runs is not looked up again: the askers share that look-up.
std::size_t lookupsInFlight();

// The numeric form of a host text that is an IP address as a socket reads it (short and octal IPv4
// forms included, as the connection would take them; an IPv4 address mapped into IPv6 as IPv4);
// empty when it is a name.
std::string numericHost(const std::string& host);

// A host text in one spelling, as written and not looked up: a numeric address in its numeric form,
// a name in lower case without the dot that may end it. With the port, the endpoint text of the host
// as written ("cassa.local:80" for "Cassa.Local."), the canonical one for a numeric address.
std::string spelledHost(std::string_view host);
std::string spelledEndpoint(std::string_view host, std::uint16_t port);

// Whether two endpoint texts name one endpoint, whatever their spelling: the host's letter case and
// a dot that ends a name count for nothing.
bool sameEndpoint(std::string_view a, std::string_view b);

// Whether an endpoint text names its device by a numeric address ("192.168.1.50:9100",
// "[fe80::1]:443") rather than by a name.
bool isNumeric(std::string_view endpoint);

}  // namespace DeviceEndpoint

}  // namespace km
