#include "spooler/transports/axon_totem_android_printer_transport.h"

#include <gtest/gtest.h>

#include "spooler/drivers/epson_esc_pos_driver.h"
#include "spooler/drivers/imin_onboard_driver.h"
#include "spooler/platform/fake_channel.h"
#include "spooler/spooler.h"
#include "spooler/spooler_test_support.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"

using km::AxonTotemAndroidPrinterTransport;
using km::test::FakeChannel;
using km::test::resultOf;
using Codes = std::vector<std::int64_t>;

namespace {

km::Printer totemPrinter(std::string address = "COM3:9100") {
    return km::Printer({.name = "Totem",
                        .type = "Generic ESC/POS",
                        .address = std::move(address),
                        .transport = "axon_totem_printer",
                        .indirectLocation = "Totem 1"});
}

std::shared_ptr<km::Transport> transportFor(const km::Printer& printer) {
    return km::Spooler::initTransport(printer);
}

class AxonTotemTest : public ::testing::Test {
  protected:
    km::test::LogCapture log;
    FakeChannel plugin{km::Channels::axonTotemPrinter};
    km::Printer printer = totemPrinter();
    std::shared_ptr<km::Transport> transport = transportFor(printer);

    bool deliver(std::optional<std::string> payload) {
        auto delivering = transport->deliver(km::test::jobWith(std::move(payload), printer));
        return resultOf(delivering);
    }
    km::PrinterStatus status(km::Driver& driver) {
        auto reading = transport->getDeviceStatus(driver);
        const std::optional<km::PrinterStatus> read = resultOf(reading);
        EXPECT_TRUE(read);
        return read.value_or(km::PrinterStatus::create());
    }
};

}  // namespace

TEST_F(AxonTotemTest, ThePortIsTheAddressUpToItsFirstColon) {
    const std::pair<const char*, const char*> cases[] = {
        {"COM3:9100", "COM3"}, {"COM3", "COM3"}, {"/dev/ttyS1:1:2", "/dev/ttyS1"}};
    for (const auto& [address, port] : cases) {
        const auto t = transportFor(totemPrinter(address));
        ASSERT_TRUE(dynamic_cast<AxonTotemAndroidPrinterTransport*>(t.get())) << address;
        EXPECT_EQ(static_cast<AxonTotemAndroidPrinterTransport&>(*t).port(), port);
    }
}

TEST_F(AxonTotemTest, OnlyAnAnswerOfTruePrintsTheJob) {
    struct Case {
        FakeChannel::Reply reply;
        bool printed;
    };
    const Case cases[] = {
        {FakeChannel::answer(true), true},
        {FakeChannel::answer(false), false},
        {FakeChannel::answer(), false},
        {FakeChannel::answer(QStringLiteral("true")), false},
        {FakeChannel::failure("porta COM3 non aperta"), false},
    };
    const std::string payload("\x1b@Ordine 12\n\0\xff", 15);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.answer.toString().toStdString() + c.reply.failure.value_or(""));
        plugin.calls.clear();
        plugin.respond = [&c](const FakeChannel::Call&) { return c.reply; };
        EXPECT_EQ(deliver(payload), c.printed);
        ASSERT_EQ(plugin.calls.size(), 1u);
        EXPECT_EQ(plugin.calls[0].method, "printData");
        const QVariantMap arguments = plugin.calls[0].arguments.toMap();
        EXPECT_EQ(arguments.value("port"), QStringLiteral("COM3"));
        EXPECT_EQ(arguments.value("data").toByteArray().toStdString(), payload);
        EXPECT_EQ(arguments.size(), 2);
    }
    EXPECT_TRUE(log.contains("AxonTotemAndroidPrinterTransport deliver error: porta COM3 non aperta"));

    // A job without payload reaches no plug-in.
    plugin.calls.clear();
    EXPECT_FALSE(deliver(std::nullopt));
    EXPECT_TRUE(plugin.calls.empty());
    EXPECT_TRUE(log.contains("AxonTotemAndroidPrinterTransport deliver error: il lavoro "));
}

TEST_F(AxonTotemTest, TheStatusFoldsEachAnswerThroughTheDriver) {
    struct Case {
        const char* name;
        // The answers to DLE EOT 1, 2 and 4; none for no answer.
        std::optional<QByteArray> answers[3];
        Codes codes;
    };
    const Case cases[] = {
        {"ready", {QByteArray("\x12"), QByteArray("\x12"), QByteArray("\x12")}, {1}},
        {"near end", {QByteArray("\x12"), QByteArray("\x12"), QByteArray("\x0c")}, {1, 5}},
        {"paper out", {QByteArray("\x1a"), QByteArray("\x32"), QByteArray("\x60")}, {2, 4, 3}},
        {"only the first", {QByteArray("\x12"), std::nullopt, std::nullopt}, {1}},
        {"no answer", {std::nullopt, std::nullopt, std::nullopt}, {0}},
    };
    km::EpsonEscPosDriver driver(printer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plugin.calls.clear();
        plugin.respond = [this, &c](const FakeChannel::Call&) {
            const auto& answer = c.answers[plugin.calls.size() - 1];
            return answer ? FakeChannel::answer(*answer) : FakeChannel::answer();
        };
        const km::PrinterStatus read = status(driver);
        EXPECT_EQ(read.f, c.codes);
        EXPECT_EQ(read.e, std::nullopt);
        ASSERT_EQ(plugin.calls.size(), 3u);
        const char* commands[] = {"\x10\x04\x01", "\x10\x04\x02", "\x10\x04\x04"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(plugin.calls[i].method, "getPrinterStatus");
            const QVariantMap arguments = plugin.calls[i].arguments.toMap();
            EXPECT_EQ(arguments.value("port"), QStringLiteral("COM3"));
            EXPECT_EQ(arguments.value("command").toByteArray(), QByteArray(commands[i]));
        }
    }
    EXPECT_TRUE(log.contains("No response received for command: 2 on Totem"));
    EXPECT_TRUE(log.contains("Status command sent: 10 04 01 - Result: 12"));
}

TEST_F(AxonTotemTest, AFailedStatusReadIsOfflineWithItsError) {
    km::EpsonEscPosDriver driver(printer);
    plugin.respond = [this](const FakeChannel::Call&) {
        return plugin.calls.size() == 1 ? FakeChannel::answer(QByteArray("\x12"))
                                        : FakeChannel::failure("porta COM3 chiusa");
    };
    km::PrinterStatus read = status(driver);
    EXPECT_EQ(read.f, Codes({1, 2}));
    EXPECT_EQ(read.e, "Error: porta COM3 chiusa");
    EXPECT_EQ(plugin.calls.size(), 2u);
    EXPECT_TRUE(log.contains("Error getting printer status: porta COM3 chiusa"));

    // A missing plug-in says so, in the status that goes back to the server.
    km::NativeChannels::resetForTests();
    read = status(driver);
    EXPECT_EQ(read.f, Codes({0, 2}));
    EXPECT_EQ(read.e,
              "Error: Nessuna implementazione del metodo \"getPrinterStatus\" sul canale "
              "\"cv_axonandroidtotemprinter\": il plug-in non è installato su questo dispositivo");

    // A driver that cannot read a status.
    km::IMinOnboardDriver noStatus(printer);
    read = status(noStatus);
    EXPECT_EQ(read.f, Codes({0, 2}));
    EXPECT_EQ(read.e, "Error: la stampante di tipo Generic ESC/POS non permette di leggerne lo stato");
}
