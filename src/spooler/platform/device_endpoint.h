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
// does not resolve within the limit, the last address it resolved to in this run stands in.
//
// What each name led to is remembered for the run, in one bounded memory (the names and addresses
// used least recently go first past the bound): the address a name last resolved to, and for each
// address the device it belongs to. An address is the device of its own when first met by number or
// as a name's first answer; an address that a name answers after leading elsewhere is one more
// address of that name's device, unless it was a device of its own before (a key is added, never
// swapped).
//
// Look-ups run a few at once, one per name: whoever asks for a name while its look-up runs (also one
// given up by its askers) waits for that one; a name asked while none is free waits for its turn,
// unless it resolved before in the run: then its last address answers at once. Names whose last
// look-up found nothing wait behind the others, and leave them one place at least. A look-up holds its place
// until the system answers it (at most twice the resolver's limit); its askers' limit counts from its start.
namespace DeviceEndpoint {

// The longest the system's resolver takes to answer for a name or give it up, with its retries: its
// time-out, times its attempts, its name servers and the tries along its search list (within 1 s and
// 2 min), as the system's configuration says when first asked.
std::chrono::milliseconds resolverLimit();
// The look-ups of names that run at once, at most. Qt runs host look-ups on a pool of 20 threads,
// and one that the name server never answers holds its thread for the resolver's whole limit: this
// leaves a few threads to the rest of the program, while the names of a whole shop's printers, all
// switched off at once, leave a place to a new name at once.
constexpr std::size_t kMaxLookupsAtOnce = 16;

// Where one look-up found a printer's host.
struct Reach {
    // The numeric address the connection goes to, as a socket takes it ("192.168.1.50", "fe80::1").
    std::string address;
    // The device: the endpoint text of the address's device ("192.168.1.50:9100", "[fe80::1]:443").
    std::string device;
    // Every text under which the printer is known: the endpoint of the address first, then the host
    // text with the port, then each other numeric address the name resolved to (a few at most).
    std::vector<std::string> identities;
};

// Looks the host up once (a numeric address without looking up). None when the name does not
// resolve within the limit and never resolved in this run.
QCoro::Task<std::optional<Reach>> reach(std::string host, std::uint16_t port,
                                        std::optional<std::chrono::milliseconds> limit = std::nullopt);
// A numeric address's reach, at once; none for a name.
std::optional<Reach> numericReach(std::string_view host, std::uint16_t port);
// The device the host led to when last looked up in this run, without looking it up: a numeric
// address's at once; none for a name not resolved in the run (or forgotten since).
std::optional<std::string> lastDevice(std::string_view host, std::uint16_t port);

// The endpoint of the host's address (its reach's first identity), or the host text with the port,
// spelled as below, for a name that leads nowhere.
QCoro::Task<std::string> canonical(std::string host, std::uint16_t port,
                                   std::optional<std::chrono::milliseconds> limit = std::nullopt);
// Its reach's identities, or the host text with the port for a name that leads nowhere. A host text
// is spelled in lower case, a name without the dot that may end it ("Cassa.Local." as
// "cassa.local").
QCoro::Task<std::vector<std::string>> identities(
    std::string host, std::uint16_t port, std::optional<std::chrono::milliseconds> limit = std::nullopt);

// A name look-up: answers the host's numeric addresses, or none when the name does not resolve,
// through `answer`, at once or later (at most once; never is allowed too).
using Lookup = std::function<void(const std::string& name,
                                  std::function<void(std::optional<std::vector<std::string>>)> answer)>;
// Puts a look-up in place of the system's, for tests; none puts the system's back. Either way what
// the names led to is forgotten, as by a new run of the program.
void setLookupForTests(Lookup lookup);

// Name look-ups started and not answered yet (one given up by its limit still runs to its end).
std::size_t lookupsInFlight();
// Names waiting for a look-up to be free.
std::size_t lookupsWaiting();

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
