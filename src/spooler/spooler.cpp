/*
 * Chooses and builds the transport that carries a printer's jobs, from a table with one row for
 * each known transport key and a last row for all other keys. rowFor finds the row by the key, the
 * address is read with that row's default port, holds tests the row's conditions, and the row's
 * make function builds the transport. The two address queries take the same row and the same test,
 * so they answer for the transport that initTransport would make.
 */
#include "spooler.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "model/printing/printer.h"
#include "spooler/platform/async_lock.h"
#include "spooler/platform/certificate_policy.h"
#include "spooler/transports/address_and_port.h"
#include "spooler/transports/axon_totem_android_printer_transport.h"
#include "spooler/transports/custom_webserver_transport.h"
#include "spooler/transports/dado_fp_webserver_transport.h"
#include "spooler/transports/ditron_rest_transport.h"
#include "spooler/transports/ditron_steaming_wec.h"
#include "spooler/transports/epson_upos_http_transport.h"
#include "spooler/transports/fiscal_transport.h"
#include "spooler/transports/imin_plugin_transport.h"
#include "spooler/transports/notify_api_transport.h"
#include "spooler/transports/null_transport.h"
#include "spooler/transports/rch_webserver_transport.h"
#include "spooler/transports/socket_transport.h"
#include "spooler/transports/sunmi_virtual_bluetooth_transport.h"
#include "spooler/transports/windows_printer_transport.h"

namespace km {

namespace {

// What a row of the selection table needs before it makes its transport.
enum Needs : unsigned {
    kAddress = 1,         // a non-empty address
    kType = 2,            // a non-empty printer type
    kHostAndPort = 4,     // an address that reads as host and port
    kCredentials = 8,     // a user name and a password, both non-empty
    kIndirectPlace = 16,  // a non-empty indirect location
    // An address that reads as a name and a port, whatever follows the port: the name of a port
    // on the device itself, which no other text reaches over the network.
    kDevicePort = 32
};

// Lives for one call only: printer refers to the caller's object, so a Request must not be stored
// or outlive it.
struct Request {
    const Printer& printer;
    AddressAndPort hostAndPort;
};

using Make = std::shared_ptr<Transport> (*)(const Request&);

// How the transport reaches its printer.
enum class Reach {
    local,      // not over the network (a service, a channel, the system's printers)
    hostPort,   // the host and port of the address
    hostAlone,  // the host of the address, at the transport's standard port
};

// A plain function pointer as make keeps the table constexpr and lets rawSocketAddress recognise
// the raw socket's row by comparison. A row that leaves out reach counts as local, so a new
// network transport must name its reach or networkAddress gives none for it.
struct Row {
    std::string_view key;  // empty: every other key
    unsigned needs;
    std::int64_t defaultPort;
    Make make;
    Reach reach = Reach::local;
};

// The cast to 16 bits loses nothing, here and in the other makers that cast: their rows ask for
// kHostAndPort, which limits the port to 1 to 65535 before make runs.
std::shared_ptr<Transport> epsonHttp(const Request& r) {
    return EpsonUPOSHTTPTransport::createEpsonUPOSHTTPTransport(r.hostAndPort.address,
                                                                std::uint16_t(r.hostAndPort.port));
}
std::shared_ptr<Transport> rchWebserver(const Request& r) {
    return RCHWebserverTransport::createRCHWebserverTransport(r.hostAndPort.address,
                                                              std::uint16_t(r.hostAndPort.port));
}
// Dereferences both optionals without a test, relying on kCredentials in its row.
std::shared_ptr<Transport> customWebserver(const Request& r) {
    return CustomWebserverTransport::createCustomWebserverTransport(
        r.hostAndPort.address, std::uint16_t(r.hostAndPort.port), *r.printer.username, *r.printer.password);
}
// The port written in the address is not passed on, hence Reach::hostAlone in the row.
std::shared_ptr<Transport> ditronRest(const Request& r) {
    return DitronRESTTransport::createDitronRESTTransport(r.hostAndPort.address);
}
std::shared_ptr<Transport> iminPlugin(const Request&) {
    return IMinPluginTransport::createIMinPluginTransport();
}
std::shared_ptr<Transport> ditronStreaming(const Request& r) {
    return DitronSteamingWEC::createDitronStreamingWECTransport(r.hostAndPort.address,
                                                                std::uint16_t(r.hostAndPort.port));
}
std::shared_ptr<Transport> sunmiBluetooth(const Request&) {
    return SunMiVirtualBluetoothTransport::createSunMiVirtualBluetoothTransport();
}
// Here the part before the first ":" names a port on the device, and the number after it is not
// used.
std::shared_ptr<Transport> axonTotem(const Request& r) {
    return AxonTotemAndroidPrinterTransport::createAxonTotemAndroidPrinterTransport(r.hostAndPort.address);
}
std::shared_ptr<Transport> dadoWebserver(const Request& r) {
    return DadoFPWebserverTransport::createDadoFPWebserverTransport(r.hostAndPort.address,
                                                                    std::uint16_t(r.hostAndPort.port));
}

std::shared_ptr<Transport> email(const Request& r) {
    return EmailTransport::create(r.printer.address);
}
std::shared_ptr<Transport> telegram(const Request& r) {
    return TelegramTransport::create(r.printer.address);
}
std::shared_ptr<Transport> windows(const Request& r) {
    return WindowsPrinterTransport::createWindowsPrinterTransport(r.printer.address);
}
std::shared_ptr<Transport> null(const Request&) {
    return std::make_shared<NullTransport>();
}
std::shared_ptr<Transport> socket(const Request& r) {
    return SocketTransport::createSocketTransport(r.hostAndPort.address, std::uint16_t(r.hostAndPort.port));
}

// Keys must be in lower case, because the printer's key is lowered before the comparison. The row
// with the empty key matches everything, so it must stay last: a row after it would never be
// reached.
constexpr Row kRows[] = {
    {"email", kAddress, 0, &email},
    {"telegram", kAddress, 0, &telegram},
    {"http", kType | kHostAndPort, 80, &epsonHttp, Reach::hostPort},
    {"imin_ws", kType, 0, &iminPlugin},
    {"ditron_stwec", kType | kHostAndPort, 1471, &ditronStreaming, Reach::hostPort},
    {"windows", kType, 0, &windows},
    {"sunmi_vbluetooth", kType, 0, &sunmiBluetooth},
    {"rch_webserver", kType | kHostAndPort, 80, &rchWebserver, Reach::hostPort},
    {"custom_webserver", kType | kHostAndPort | kCredentials, 80, &customWebserver, Reach::hostPort},
    {"ditron_rest", kType | kHostAndPort, DitronRESTTransport::kStandardPort, &ditronRest, Reach::hostAlone},
    {"axon_totem_printer", kType | kIndirectPlace | kDevicePort, 80, &axonTotem},
    {"axon_webserver", kType | kHostAndPort, 80, &dadoWebserver, Reach::hostPort},
    {"null_transport", kType, 0, &null},
    {"", kType | kHostAndPort, 9100, &socket, Reach::hostPort},
};

bool present(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// Must pass before make is called, since the makers use the address, port and credentials without
// testing them. A need that the row does not list is not looked at: an "email" printer with an
// empty type still passes.
bool holds(const Row& row, const Request& r) {
    const Printer& p = r.printer;
    if ((row.needs & kAddress) && p.address.empty()) return false;
    if ((row.needs & kType) && p.type.empty()) return false;
    if ((row.needs & kHostAndPort) && r.hostAndPort.isEmpty()) return false;
    // Unlike kHostAndPort, this ignores a refused text: "port1:9100:1" fails the test above but
    // passes here, with "port1" as address and the default 80 as port. "port1:0" fails both.
    if ((row.needs & kDevicePort) && !r.hostAndPort.hasHostAndPort()) return false;
    if ((row.needs & kCredentials) && !(present(p.username) && present(p.password))) return false;
    if ((row.needs & kIndirectPlace) && !present(p.indirectLocation)) return false;
    return true;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can have.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

}  // namespace

// Compares the whole type and minds letter case, unlike the transport key: "epson fp" is not
// fiscal.
bool Spooler::isFiscalPrinter(const Printer& printer) {
    static constexpr std::string_view kFiscalTypes[] = {"Epson FP", "Custom FP", "RCH Print! RT",
                                                        "Axon Dado/Hydra", "Ditron IT"};
    return std::find(std::begin(kFiscalTypes), std::end(kFiscalTypes), printer.type) !=
           std::end(kFiscalTypes);
}

namespace {

// The row that decides for the printer: the first whose key matches, also when its conditions
// fail.
const Row& rowFor(const Printer& printer) {
    const std::string key = lowered(printer.transport);
    for (const Row& row : kRows)
        if (row.key.empty() || row.key == key) return row;
    // The loop returns at the empty key at the latest, so this only repeats that last row as the
    // fallback.
    return kRows[std::size(kRows) - 1];
}

}  // namespace

std::shared_ptr<Transport> Spooler::initTransport(const Printer& printer) {
    const Row& row = rowFor(printer);
    const Request request{printer, AddressAndPort(row.defaultPort, printer.address)};
    if (!holds(row, request)) return nullptr;
    std::shared_ptr<Transport> transport = row.make(request);
    // The cast gives null for a null transport and for one that is not fiscal, so the journal is
    // set only when both the transport and the printer's type are fiscal. All these transports get
    // the same shared journal.
    if (auto fiscal = std::dynamic_pointer_cast<FiscalTransport>(transport);
        fiscal && isFiscalPrinter(printer))
        fiscal->journal = FiscalJournal::shared();
    return transport;
}

std::optional<AddressAndPort> Spooler::rawSocketAddress(const Printer& printer) {
    const Row& row = rowFor(printer);
    // An unknown or empty key also lands on this row, so such a printer does have a raw socket
    // address.
    if (row.make != &socket) return std::nullopt;
    Request request{printer, AddressAndPort(row.defaultPort, printer.address)};
    if (!holds(row, request)) return std::nullopt;
    // A member is not moved by a plain return; the explicit move spares a copy of the host text,
    // and works because request is not const.
    return std::move(request.hostAndPort);
}

std::optional<AddressAndPort> Spooler::networkAddress(const Printer& printer) {
    const Row& row = rowFor(printer);
    if (row.reach == Reach::local) return std::nullopt;
    Request request{printer, AddressAndPort(row.defaultPort, printer.address)};
    if (!holds(row, request)) return std::nullopt;
    if (row.reach == Reach::hostAlone) request.hostAndPort.port = row.defaultPort;
    return std::move(request.hostAndPort);
}

// Goes round the table and its conditions: host and port are passed on as given, so checking them
// is up to the caller.
std::shared_ptr<Transport> Spooler::rawSocketTransport(const std::string& host, std::uint16_t port) {
    return SocketTransport::createSocketTransport(host, port);
}

}  // namespace km
