/*
 * Checks how a printer's transport key, address, type and credentials decide which transport the
 * spooler makes, or that it makes none. Tables of printers go through Spooler::initTransport, and
 * describe turns each result into a short text with its target and device key, so that a row is
 * compared as one string. Other tests cover the address parser beneath this choice, the shortcut
 * for raw sockets, the locks shared through equal device keys, and the status given by transports
 * that cannot query their device.
 */
#include "spooler/spooler.h"

#include <gtest/gtest.h>

#include "model/printing/printer.h"
#include "spooler/drivers/driver.h"
#include "spooler/platform/async_lock.h"
#include "spooler/spooler_test_support.h"
#include "spooler/transports/address_and_port.h"
#include "spooler/transports/axon_totem_android_printer_transport.h"
#include "spooler/transports/custom_webserver_transport.h"
#include "spooler/transports/dado_fp_webserver_transport.h"
#include "spooler/transports/ditron_rest_transport.h"
#include "spooler/transports/ditron_steaming_wec.h"
#include "spooler/transports/epson_upos_http_transport.h"
#include "spooler/transports/imin_plugin_transport.h"
#include "spooler/transports/notify_api_transport.h"
#include "spooler/transports/null_transport.h"
#include "spooler/transports/rch_webserver_transport.h"
#include "spooler/transports/socket_transport.h"
#include "spooler/transports/sunmi_virtual_bluetooth_transport.h"
#include "spooler/transports/windows_printer_transport.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"

using km::AddressAndPort;
using km::Printer;
using km::Spooler;
using km::Transport;

namespace {

// What a transport is and where it goes, or "none".
std::string describe(const std::shared_ptr<Transport>& t) {
    if (!t) return "none";
    // Added only where the transport has a device key, so a row without brackets also checks that
    // there is none.
    const std::string key = t->deviceKey() ? " [" + *t->deviceKey() + "]" : "";
    if (auto* s = dynamic_cast<km::SocketTransport*>(t.get()))
        return "socket " + s->address() + ":" + std::to_string(s->port()) + key;
    if (auto* n = dynamic_cast<km::NotifyApiTransport*>(t.get()))
        return n->channel() + " " + n->target() + key;
    if (auto* w = dynamic_cast<km::WindowsPrinterTransport*>(t.get()))
        return "windows '" + w->printerName() + "'" + key;
    if (auto* c = dynamic_cast<km::CustomWebserverTransport*>(t.get()))
        return "custom " + c->address() + ":" + std::to_string(c->port()) + key;
    if (auto* r = dynamic_cast<km::RCHWebserverTransport*>(t.get()))
        return "rch " + r->address() + ":" + std::to_string(r->port()) + key;
    if (auto* d = dynamic_cast<km::DadoFPWebserverTransport*>(t.get()))
        return "dado " + d->address() + ":" + std::to_string(d->port()) + key;
    if (auto* e = dynamic_cast<km::EpsonUPOSHTTPTransport*>(t.get()))
        return "epson " + e->address() + ":" + std::to_string(e->port()) + key;
    if (dynamic_cast<km::NullTransport*>(t.get())) return "null" + key;
    // The port and the key differ on purpose in the expected rows: the port shown is the
    // transport's own, while the key is the bare host.
    if (auto* d = dynamic_cast<km::DitronRESTTransport*>(t.get()))
        return "ditron rest " + d->address() + ":" + std::to_string(d->port) + key;
    if (auto* d = dynamic_cast<km::DitronSteamingWEC*>(t.get()))
        return "ditron line " + d->address() + ":" + std::to_string(d->port()) + key;
    if (dynamic_cast<km::IMinPluginTransport*>(t.get())) return "imin plug-in" + key;
    if (dynamic_cast<km::SunMiVirtualBluetoothTransport*>(t.get())) return "sunmi plug-in" + key;
    if (auto* a = dynamic_cast<km::AxonTotemAndroidPrinterTransport*>(t.get()))
        return "axon totem port '" + a->port() + "'" + key;
    return "unknown";
}

// One row of printer settings, filled by position. The defaults let a row stop at the address and
// still have a usable type; a row that wants no type has to give an empty string. The optional
// fields keep "not set" apart from "set but empty", and the tables try both.
struct PrinterCase {
    std::string transport;
    std::string address;
    std::string type = "Generic ESC/POS";
    std::optional<std::string> username{};
    std::optional<std::string> password{};
    std::optional<std::string> indirectLocation{};
};

// The name is the same for all rows, so it cannot be what tells two results apart.
Printer printerFor(const PrinterCase& c) {
    return Printer({.name = "P",
                    .type = c.type,
                    .address = c.address,
                    .transport = c.transport,
                    .indirectLocation = c.indirectLocation,
                    .username = c.username,
                    .password = c.password});
}

}  // namespace

TEST(TransportSelection, TheKeyAndTheAddressChooseTheTransport) {
    struct Case {
        PrinterCase printer;
        const char* transport;
    };
    // An empty type refuses the sockets, windows, null and on-device printers, but not email and
    // Telegram, which need only a target. Port 74636 is 65536 + 9100, so cut to 16 bits it would
    // pass for 9100. The custom web service needs a user name that is not empty and a password.
    // For ditron_rest the port in the address is checked, since 0 refuses it, but not used: 8443
    // still gives 443. The totem takes the text before the first colon as its port and needs an
    // indirect location that is not empty.
    const Case cases[] = {
        // Any key that names no transport, the empty one included: a raw socket, port 9100.
        {{"", "10.0.0.9"}, "socket 10.0.0.9:9100"},
        {{"socket", "10.0.0.9"}, "socket 10.0.0.9:9100"},
        {{"lpt1", "10.0.0.9:9101"}, "socket 10.0.0.9:9101"},
        {{"socket", "10.0.0.9:abc"}, "socket 10.0.0.9:9100"},
        // Anything after the port refuses the address.
        {{"socket", "10.0.0.9:9101:7"}, "none"},
        {{"rch_webserver", "10.0.0.5:80/"}, "none"},
        {{"ditron_rest", "fp.local:8443:1"}, "none"},
        {{"socket", "printer.local:+9102"}, "socket printer.local:9102"},
        {{"socket", "10.0.0.9:0"}, "none"},
        {{"socket", ":9100"}, "none"},
        {{"socket", ""}, "none"},
        // No port that TCP lacks, and none that would wrap round to another.
        {{"socket", "10.0.0.9:65535"}, "socket 10.0.0.9:65535"},
        {{"socket", "10.0.0.9:65536"}, "none"},
        {{"socket", "10.0.0.9:74636"}, "none"},
        {{"socket", "10.0.0.9:-1"}, "none"},
        {{"socket", "10.0.0.9", ""}, "none"},
        // Keys are compared without letter case.
        {{"Email", "cucina@example.com", ""}, "Email cucina@example.com"},
        {{"email", "", "Email"}, "none"},
        {{"TELEGRAM", "-100123", ""}, "Telegram -100123"},
        {{"telegram", ""}, "none"},
        {{"windows", "Cucina_1"}, "windows 'Cucina_1'"},
        {{"windows", ""}, "windows ''"},
        {{"windows", "Cucina", ""}, "none"},
        {{"null_transport", ""}, "null"},
        {{"null_transport", "", ""}, "none"},
        // The fiscal web services, with the device keys they share their locks by.
        {{"HTTP", "10.0.0.5"}, "epson 10.0.0.5:80 [10.0.0.5:80]"},
        {{"http", "10.0.0.5:8080"}, "epson 10.0.0.5:8080 [10.0.0.5:8080]"},
        {{"http", "10.0.0.5:0"}, "none"},
        {{"rch_webserver", "10.0.0.5"}, "rch 10.0.0.5:80 [10.0.0.5:80]"},
        {{"rch_webserver", "10.0.0.5:8080"}, "rch 10.0.0.5:8080 [10.0.0.5:8080]"},
        {{"custom_webserver", "10.0.0.6", "Custom FP", "admin", "segreta"},
         "custom 10.0.0.6:80 [10.0.0.6:80]"},
        {{"custom_webserver", "10.0.0.6:8081", "Custom FP", "admin", "segreta"},
         "custom 10.0.0.6:8081 [10.0.0.6:8081]"},
        {{"custom_webserver", "10.0.0.6", "Custom FP", "admin"}, "none"},
        {{"custom_webserver", "10.0.0.6", "Custom FP", "", "segreta"}, "none"},
        {{"ditron_rest", "fp.local:8443"}, "ditron rest fp.local:443 [fp.local]"},
        {{"ditron_rest", "fp.local:0"}, "none"},
        {{"ditron_stwec", "10.0.0.7"}, "ditron line 10.0.0.7:1471"},
        {{"DITRON_STWEC", "10.0.0.7:9999"}, "ditron line 10.0.0.7:9999"},
        {{"ditron_stwec", ":1471"}, "none"},
        // The on-device printers: the plug-ins need no address; the totem's is its printer port.
        {{"imin_ws", "", "iMin Onboard"}, "imin plug-in"},
        {{"IMIN_WS", "ignorato:1"}, "imin plug-in"},
        {{"imin_ws", "", ""}, "none"},
        {{"sunmi_vbluetooth", ""}, "sunmi plug-in"},
        {{"sunmi_vbluetooth", "", ""}, "none"},
        {{"axon_totem_printer", "COM3:1", "Generic ESC/POS", {}, {}, "Cassa 1"}, "axon totem port 'COM3'"},
        {{"axon_totem_printer", "COM3", "Generic ESC/POS", {}, {}, "Cassa 1"}, "axon totem port 'COM3'"},
        {{"axon_totem_printer", "COM3:1:2", "Generic ESC/POS", {}, {}, "Cassa 1"}, "axon totem port 'COM3'"},
        {{"axon_totem_printer", "", "Generic ESC/POS", {}, {}, "Cassa 1"}, "none"},
        {{"axon_totem_printer", "COM3:1", "", {}, {}, "Cassa 1"}, "none"},
        {{"axon_totem_printer", "COM3:1"}, "none"},
        {{"axon_totem_printer", "COM3:1", "Generic ESC/POS", {}, {}, ""}, "none"},
        {{"axon_webserver", "10.0.0.8"}, "dado 10.0.0.8:80"},
        {{"axon_webserver", "10.0.0.8:8000"}, "dado 10.0.0.8:8000"},
        {{"axon_webserver", "10.0.0.8:0"}, "none"},
    };
    for (const Case& c : cases) {
        // Several rows share a transport key, so a failure is traced with the address and type
        // too.
        SCOPED_TRACE(c.printer.transport + " | " + c.printer.address + " | " + c.printer.type);
        EXPECT_EQ(describe(Spooler::initTransport(printerFor(c.printer))), c.transport);
    }
}

// The parser splits at the first colon and takes a default port, here 9100. It reports a text it
// refuses through isEmpty(), while address and port stay readable, so callers have to ask
// isEmpty() before they use either.
TEST(TransportSelection, AddressAndPort) {
    struct Case {
        const char* text;
        const char* address;
        std::int64_t port;
        bool empty;
    };
    const Case cases[] = {
        {"10.0.0.9", "10.0.0.9", 9100, false},
        {"10.0.0.9:9101", "10.0.0.9", 9101, false},
        {"10.0.0.9:abc", "10.0.0.9", 9100, false},
        {"10.0.0.9:", "10.0.0.9", 9100, false},
        {"10.0.0.9:0", "10.0.0.9", 0, true},
        {":9100", "", 9100, true},
        {"", "", 9100, true},
        // Anything after the port: another text of the device, or of none.
        {"a:1:2", "a", 9100, true},
        {"10.0.0.9:9100:", "10.0.0.9", 9100, true},
        {"10.0.0.9:9101x", "10.0.0.9", 9100, true},
        {"10.0.0.9:9101 ", "10.0.0.9", 9100, true},
        {"10.0.0.9:99999999999999999999", "10.0.0.9", 9100, true},
        {"fe80::1", "fe80", 9100, true},
    };
    for (const Case& c : cases) {
        const AddressAndPort parsed(9100, c.text);
        EXPECT_EQ(parsed.address, c.address) << c.text;
        EXPECT_EQ(parsed.port, c.port) << c.text;
        EXPECT_EQ(parsed.isEmpty(), c.empty) << c.text;
    }
}

// Where the selection makes a raw socket, the host and port it goes to; none for any other.
TEST(TransportSelection, TheAddressOfARawSocket) {
    // The same rules as in initTransport, seen from the other side: unknown or empty keys count as
    // raw sockets, while a refused address, an empty type or a key of another transport gives no
    // address.
    const std::pair<PrinterCase, const char*> cases[] = {
        {{"socket", "10.0.0.9"}, "10.0.0.9:9100"},
        {{"", "printer.local:9101"}, "printer.local:9101"},
        {{"Socket", "10.0.0.9:+9102"}, "10.0.0.9:9102"},
        {{"socket", "10.0.0.9:9100:1"}, "none"},
        {{"socket", "10.0.0.9", ""}, "none"},
        {{"http", "10.0.0.9"}, "none"},
        {{"email", "a@example.com"}, "none"},
    };
    for (const auto& [printer, expected] : cases) {
        const auto address = Spooler::rawSocketAddress(printerFor(printer));
        EXPECT_EQ(address ? address->address + ":" + std::to_string(address->port) : "none", expected)
            << printer.transport << " " << printer.address;
    }
    // Here host and port come ready made, with no printer and no text to parse. The result has no
    // device key, like the sockets chosen by initTransport.
    EXPECT_EQ(describe(Spooler::rawSocketTransport("10.0.0.9", 9103)), "socket 10.0.0.9:9103");
}

TEST(TransportSelection, TransportsOfOneDeviceShareItsLock) {
    // The registry outlives a single test. It is emptied here so that no earlier lock takes part
    // in the comparisons, and again at the end for the tests that follow.
    km::LockRegistry::resetForTests();
    const auto make = [](const std::string& transport, const std::string& address, const std::string& type) {
        return Spooler::initTransport(printerFor({transport, address, type}));
    };
    const auto rch = make("rch_webserver", "10.0.0.5:80", "RCH Print! RT");
    const auto rchAgain = make("rch_webserver", "10.0.0.5", "RCH Print! RT Non Fiscal");
    const auto epson = make("http", "10.0.0.5", "Epson FP");
    const auto otherPort = make("http", "10.0.0.5:81", "Epson FP");
    // Two separate transports, so the equal locks below come from the key and not from one shared
    // object.
    EXPECT_NE(rch, rchAgain);
    EXPECT_EQ(rch->lock(), rchAgain->lock());
    // The key does not include the kind of transport: RCH and Epson at one host and port wait for
    // each other. Port 81 makes another key and so another lock.
    EXPECT_EQ(rch->lock(), epson->lock());
    EXPECT_NE(rch->lock(), otherPort->lock());
    // The port is not part of this key, so both addresses come down to "fp.local".
    EXPECT_EQ(make("ditron_rest", "fp.local:8443", "Ditron IT")->lock(),
              make("ditron_rest", "fp.local", "Ditron IT")->lock());

    // Raw sockets have no device key: two made for one device under two types keep their own.
    const auto socketA = make("socket", "10.0.0.9", "Generic ESC/POS");
    const auto socketB = make("socket", "10.0.0.9", "SunMi Onboard");
    EXPECT_NE(socketA->lock(), socketB->lock());
    // A transport without a key still has to give the same lock at each call, or two deliveries
    // through it would not exclude each other.
    EXPECT_EQ(socketA->lock(), socketA->lock());
    EXPECT_NE(socketA->uuid(), socketB->uuid());
    km::LockRegistry::resetForTests();
}

// These transports have no way to ask the device, so the reading says nothing about whether it
// works: the Windows printer named here need not exist.
TEST(TransportSelection, TransportsWithoutQueriesAnswerOnline) {
    km::test::LogCapture log;
    struct Case {
        PrinterCase printer;
        std::vector<std::int64_t> codes;
        std::optional<bool> delivered;  // none: deliveries have tests of their own
    };
    const Case cases[] = {
        {{"null_transport", "", "Generic ESC/POS"}, {1}, true},
        {{"email", "cucina@example.com", "Email"}, {1}, std::nullopt},
        {{"telegram", "-100123", "Telegram"}, {1}, std::nullopt},
        {{"windows", "Nessuna_Stampante", "Generic ESC/POS"}, {1}, std::nullopt},
        {{"imin_ws", "", "iMin Onboard"}, {1}, std::nullopt},
        {{"sunmi_vbluetooth", "", "SunMi Onboard"}, {1}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer.transport);
        const Printer printer = printerFor(c.printer);
        const auto transport = Spooler::initTransport(printer);
        // The transport is used through its pointer below, so a missing one has to end the test
        // here. The same goes for the driver and the status.
        ASSERT_TRUE(transport);
        const auto driver = km::driverOf(printer);
        ASSERT_TRUE(driver);
        auto reading = transport->getDeviceStatus(*driver);
        const auto status = km::test::resultOf(reading);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->f, c.codes);
        // Tests whether an expectation is present, not its value: a row with false would still be
        // delivered and compared.
        if (!c.delivered) continue;
        auto delivering = transport->deliver(km::test::jobWith("x", printer));
        EXPECT_EQ(km::test::resultOf(delivering), *c.delivered);
    }
    // Only the null transport is made to deliver in this test, and its log line shows that the
    // true result came from its own code.
    EXPECT_TRUE(log.contains("NullTransport deliver"));
}
