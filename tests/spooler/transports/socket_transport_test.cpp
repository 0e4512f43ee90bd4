#include "spooler/transports/socket_transport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "model/config/configuration.h"
#include "spooler/drivers/epson_esc_pos_driver.h"
#include "spooler/drivers/generic_dual_driver.h"
#include "spooler/platform/tcp_link.h"
#include "spooler/spooler_test_support.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"
#include "support/printers/tcp_emulator.h"

using km::PrinterStatus;
using km::SocketTransport;
using km::test::jobWith;
using km::test::RawPrinterEmulator;
using km::test::resultOf;
using km::test::spinUntil;
using namespace std::chrono_literals;

namespace {

const QByteArray kPrinterStatus("\x10\x04\x01", 3);
const QByteArray kOfflineCause("\x10\x04\x02", 3);
const QByteArray kPaperSensor("\x10\x04\x04", 3);

// An ESC/POS kitchen ticket of the given size: reset, a header in double size, rows, a cut.
std::string kitchenTicket(std::size_t size) {
    std::string ticket = "\x1b@\x1d!\x11TAVOLO 12\n\x1d!\x00";
    const std::string cut = "\n\n\x1dV\x41\x03";
    for (int row = 1; ticket.size() + cut.size() < size; ++row)
        ticket += std::to_string(row % 4 + 1) + " x Tagliatelle al ragu' di cinghiale     (riga " +
                  std::to_string(row) + ")\n";
    ticket.resize(size - cut.size());
    return ticket + cut;
}

class SocketTransportTest : public ::testing::Test {
  protected:
    std::shared_ptr<SocketTransport> transportTo(const km::test::TcpEmulator& printer) {
        auto transport = SocketTransport::createSocketTransport("127.0.0.1", printer.port());
        transport->connectTimeout = 500ms;
        transport->answerTimeout = 500ms;
        transport->statusTimeout = 200ms;
        return transport;
    }
    std::optional<PrinterStatus> statusOf(SocketTransport& transport) {
        auto reading = transport.getDeviceStatus(driver);
        return resultOf(reading);
    }
    bool deliver(SocketTransport& transport, std::optional<std::string> payload) {
        auto delivering = transport.deliver(jobWith(std::move(payload)));
        return resultOf(delivering);
    }

    km::test::LogCapture log;
    km::EpsonEscPosDriver driver{km::Printer({.name = "Cucina", .type = "Generic ESC/POS"})};
};

}  // namespace

TEST_F(SocketTransportTest, DeliversTheBytesUnchangedOnAConnectionOfTheirOwn) {
    RawPrinterEmulator printer;
    ASSERT_TRUE(printer.start());
    auto transport = transportTo(printer);
    std::string payload = "\x1b@Tavolo 12\n";
    for (int i = 0; i < 256; ++i) payload += char(i);

    EXPECT_TRUE(deliver(*transport, payload));
    ASSERT_EQ(printer.connections().size(), 1u);
    EXPECT_EQ(printer.connections()[0].received, QByteArray(payload.data(), qsizetype(payload.size())));
    EXPECT_TRUE(printer.connections()[0].clientFinished);
    EXPECT_FALSE(transport->hasConnection());
    EXPECT_TRUE(log.contains("SocketTransport initialize with address: 127.0.0.1 and port: " +
                             std::to_string(printer.port()) + "}"));
    EXPECT_TRUE(log.contains("Got done from socket"));

    // A job without payload fails before anything is sent.
    auto empty = transport->deliver(jobWith(std::nullopt));
    EXPECT_NE(km::test::failureOf(empty), nullptr);
    EXPECT_EQ(printer.connections().size(), 1u);
}

TEST_F(SocketTransportTest, AnUnreachablePrinterGivesFalseAndOffline) {
    RawPrinterEmulator nobody;
    ASSERT_TRUE(nobody.start(RawPrinterEmulator::Mode::NotListening));
    auto transport = transportTo(nobody);
    EXPECT_FALSE(deliver(*transport, "x"));
    EXPECT_TRUE(log.contains("Socket connection error "));
    EXPECT_TRUE(
        log.contains("Failure to deliver payload. return false to caller to let message be rescheduled"));
    const auto status = statusOf(*transport);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->f, std::vector<std::int64_t>{2});
    EXPECT_TRUE(log.contains("Socket exception error on \"connect\" "));

    // A printer that never takes the connection within the connect time-out.
    RawPrinterEmulator full;
    ASSERT_TRUE(full.start(RawPrinterEmulator::Mode::NeverAccept));
    auto late = transportTo(full);
    late->connectTimeout = 100ms;
    EXPECT_FALSE(deliver(*late, "x"));
    EXPECT_EQ(statusOf(*late)->f, std::vector<std::int64_t>{2});
    EXPECT_FALSE(late->hasConnection());
}

TEST_F(SocketTransportTest, TheStatusFollowsThePrintersReplies) {
    struct Case {
        const char* name;
        QByteArray status, cause, sensor;  // empty: no reply
        std::vector<std::int64_t> codes;
    };
    const Case cases[] = {
        {"ready", "\x12", QByteArray(1, '\0'), QByteArray(1, '\0'), {1}},
        {"paper near its end", "\x12", QByteArray(1, '\0'), "\x0c", {1, 5}},
        {"out of paper", "\x1a", "\x20", "\x60", {2, 4, 3}},
        // A command without reply is passed over: its codes stay as they were.
        {"only the first answer", "\x12", "", "", {1}},
        {"silent", "", "", "", {0}},
        // Two bytes in one reply: the first counts, the second is not taken for the next reply.
        {"a reply with a stray byte", "\x12\x1a", "", "\x0c", {1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPrinterEmulator printer;
        if (!c.status.isEmpty()) printer.setReply(kPrinterStatus, c.status);
        if (!c.cause.isEmpty()) printer.setReply(kOfflineCause, c.cause);
        if (!c.sensor.isEmpty()) printer.setReply(kPaperSensor, c.sensor);
        ASSERT_TRUE(printer.start());
        auto transport = transportTo(printer);
        const auto status = statusOf(*transport);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->f, c.codes);
        ASSERT_EQ(printer.connections().size(), 1u);
        EXPECT_EQ(printer.connections()[0].received, kPrinterStatus + kOfflineCause + kPaperSensor);
        EXPECT_FALSE(transport->hasConnection());
    }
    EXPECT_TRUE(log.contains("Timeout waiting for status"));
    EXPECT_TRUE(log.contains("Got 2 bytes from printer. Pass them to driver"));
    EXPECT_TRUE(log.contains("Received [18, 26] from printer"));
}

TEST_F(SocketTransportTest, APrinterThatNeverAnswersNorClosesIsLeftWithinTheLimits) {
    RawPrinterEmulator printer;
    ASSERT_TRUE(printer.start(RawPrinterEmulator::Mode::Silent));
    auto transport = transportTo(printer);
    const auto status = statusOf(*transport);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->f, std::vector<std::int64_t>{0});
    // The printer never closes: the wait for it ends with the answer time-out.
    EXPECT_TRUE(log.contains("Error sending data on channel "));
    EXPECT_FALSE(transport->hasConnection());
    EXPECT_FALSE(transport->lock().isLocked());
}

TEST_F(SocketTransportTest, ADriverWithoutStatusSupportFailsBeforeAnythingIsSent) {
    RawPrinterEmulator printer;
    ASSERT_TRUE(printer.start());
    auto transport = transportTo(printer);
    km::GenericDualDriver dual(km::Printer({.name = "Posta", .type = "Email"}));
    auto reading = transport->getDeviceStatus(dual);
    EXPECT_NE(km::test::failureOf(reading), nullptr);
    EXPECT_TRUE(printer.connections().empty());
    EXPECT_FALSE(transport->lock().isLocked());
}

TEST_F(SocketTransportTest, JobsForOneDeviceGoOutInTurnUnderItsLock) {
    RawPrinterEmulator printer;
    printer.setReply(kPrinterStatus, "\x12");
    printer.setReply(kOfflineCause, QByteArray(1, '\0'));
    printer.setReply(kPaperSensor, QByteArray(1, '\0'));
    ASSERT_TRUE(printer.start());
    auto transport = transportTo(printer);

    auto first = transport->deliver(jobWith("primo"));
    auto second = transport->deliver(jobWith("secondo"));
    auto status = transport->getDeviceStatus(driver);
    EXPECT_TRUE(transport->lock().isLocked());
    EXPECT_EQ(transport->lock().waiting(), 2u);
    EXPECT_TRUE(resultOf(first));
    EXPECT_TRUE(resultOf(second));
    EXPECT_EQ(resultOf(status)->f, (std::vector<std::int64_t>{1}));
    ASSERT_EQ(printer.connections().size(), 3u);
    EXPECT_EQ(printer.connections()[0].received, "primo");
    EXPECT_EQ(printer.connections()[1].received, "secondo");
    EXPECT_FALSE(transport->lock().isLocked());
}

TEST_F(SocketTransportTest, AHungDeviceGivesTheLockBackAtItsTimeOut) {
    RawPrinterEmulator printer;
    // It takes the bytes and keeps the connection open for ever.
    ASSERT_TRUE(printer.start(RawPrinterEmulator::Mode::Silent));
    auto transport = transportTo(printer);
    transport->answerTimeout = 200ms;

    auto first = transport->deliver(jobWith("primo"));
    auto second = transport->deliver(jobWith("secondo"));
    EXPECT_FALSE(resultOf(first));
    EXPECT_FALSE(resultOf(second));
    ASSERT_EQ(printer.connections().size(), 2u);
    EXPECT_TRUE(spinUntil([&] { return printer.allReceived() == "primosecondo"; }));
    EXPECT_EQ(log.count("Error sending data on channel "), 2);
    EXPECT_FALSE(transport->hasConnection());
    EXPECT_FALSE(transport->lock().isLocked());
}

TEST_F(SocketTransportTest, APrinterThatGoesMidJobFailsIt) {
    struct Case {
        const char* name;
        bool reset;
    };
    const Case cases[] = {{"it resets the connection", true}, {"it closes the connection", false}};
    const std::string payload(1 << 20, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPrinterEmulator printer;
        // It reads at its pace, so that most of the job is still to be sent when it goes.
        printer.slowReading = RawPrinterEmulator::SlowReading{};
        (c.reset ? printer.resetAfterBytes : printer.closeAfterBytes) = 64 * 1024;
        ASSERT_TRUE(printer.start());
        auto transport = transportTo(printer);
        EXPECT_FALSE(deliver(*transport, payload));
        ASSERT_EQ(printer.connections().size(), 1u);
        EXPECT_LT(printer.connections()[0].received.size(), qsizetype(payload.size()));
        EXPECT_FALSE(transport->hasConnection());
        EXPECT_FALSE(transport->lock().isLocked());
    }
    EXPECT_EQ(log.count("byte ancora da inviare"), 2);
}

TEST_F(SocketTransportTest, ASlowPrinterThatKeepsReadingGetsTheWholeJob) {
    RawPrinterEmulator printer;
    printer.slowReading = RawPrinterEmulator::SlowReading{.bytesPerTick = 16 * 1024, .tickMs = 5};
    ASSERT_TRUE(printer.start());
    auto transport = transportTo(printer);
    transport->answerTimeout = 200ms;
    // At 16 KiB each 5 ms the job takes over 300 ms: longer than the limit, which counts only the
    // time without progress.
    std::string payload;
    for (int i = 0; i < (1 << 20); ++i) payload += char(i * 7);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(deliver(*transport, payload));
    EXPECT_GT(clock.elapsed(), 200);
    ASSERT_EQ(printer.connections().size(), 1u);
    EXPECT_EQ(printer.connections()[0].received, QByteArray(payload.data(), qsizetype(payload.size())));

    // A printer that stops reading is still left at the limit.
    RawPrinterEmulator stalled;
    stalled.slowReading = RawPrinterEmulator::SlowReading{.bytesPerTick = 0};
    ASSERT_TRUE(stalled.start());
    auto stuck = transportTo(stalled);
    stuck->answerTimeout = 100ms;
    clock.restart();
    EXPECT_FALSE(deliver(*stuck, payload));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(log.contains("fermo da 100 ms"));
    EXPECT_FALSE(stuck->lock().isLocked());
}

// A ticket drained by a printer at its own pace over longer than the limit, whether the system
// takes it at once or part of it still waits in the program: the limit counts only the time in
// which the printer takes nothing.
TEST_F(SocketTransportTest, APrinterThatStillReadsTheTicketIsWaitedFor) {
    struct Case {
        const char* name;
        std::size_t ticket;
        std::size_t bytesPerTick;  // each 10 ms
        std::optional<std::size_t> endsSendingAfter;
        std::optional<std::size_t> stopsAfter;  // it stops reading there, paper out
        bool printed;
        std::size_t reads;  // what the printer took in the end
    };
    // What the system takes at once, and more than it holds for the printer.
    constexpr std::size_t kTicket = 40000, kLargeTicket = 120000;
    const Case cases[] = {
        // 100 KB/s: 400 ms for the ticket, twice the limit; 1.2 s for the large one.
        {"it drains slowly and closes", kTicket, 1000, std::nullopt, std::nullopt, true, kTicket},
        {"it reads nothing", kTicket, 0, std::nullopt, std::nullopt, false, 0},
        {"it drains half and ends with the rest unread", kTicket, 1000, kTicket / 2, std::nullopt, false,
         kTicket / 2},
        {"it drains a large ticket slowly and closes", kLargeTicket, 1000, std::nullopt, std::nullopt, true,
         kLargeTicket},
        {"it stops reading with most of a large ticket still in the program", kLargeTicket, 1000,
         std::nullopt, 20000, false, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ticket = kitchenTicket(c.ticket);
        RawPrinterEmulator printer;
        printer.slowReading = RawPrinterEmulator::SlowReading{
            .bytesPerTick = c.bytesPerTick, .tickMs = 10, .stopsAfterBytes = c.stopsAfter};
        printer.endSendingAfterBytes = c.endsSendingAfter;
        ASSERT_TRUE(printer.start());
        auto transport = transportTo(printer);
        transport->answerTimeout = 200ms;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(deliver(*transport, ticket), c.printed);
        // Left at the limit once nothing moves.
        if (c.bytesPerTick == 0 || c.stopsAfter) {
            EXPECT_LT(clock.elapsed(), 3000);
        }
        ASSERT_EQ(printer.connections().size(), 1u);
        EXPECT_EQ(printer.connections()[0].received, QByteArray(ticket.data(), qsizetype(c.reads)));
        EXPECT_FALSE(transport->hasConnection());
        EXPECT_FALSE(transport->lock().isLocked());
    }
    // The large ticket that stopped, by the wait for its bytes still in the program.
    EXPECT_EQ(log.count("fermo da 200 ms"), 1);
}

TEST_F(SocketTransportTest, AJobIsPrintedOnlyWhenThePrinterTookEveryByte) {
    enum class Printer { readsThenCloses, readsThenResets, readsAllAndCloses, readsAllAndStaysOpen };
    struct Case {
        const char* name;
        Printer printer;
        std::size_t reads = 0;  // before it closes or resets
        bool printed;
    };
    const Case cases[] = {
        {"closes before reading", Printer::readsThenCloses, 0, false},
        {"resets before reading", Printer::readsThenResets, 0, false},
        {"reads 16 bytes and closes", Printer::readsThenCloses, 16, false},
        {"reads 16 bytes and resets", Printer::readsThenResets, 16, false},
        {"reads everything and closes", Printer::readsAllAndCloses, 0, true},
        {"reads everything and keeps the connection open", Printer::readsAllAndStaysOpen, 0, false},
    };
    // A kitchen ticket, and one larger than the socket buffers on both sides.
    for (const std::size_t size : {std::size_t(1527), std::size_t(1) << 20}) {
        const std::string ticket = kitchenTicket(size);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + " bytes");
            RawPrinterEmulator printer;
            auto mode = RawPrinterEmulator::Mode::Answer;
            if (c.printer == Printer::readsThenCloses || c.printer == Printer::readsThenResets) {
                // It takes exactly so many bytes from the system and leaves the rest there.
                printer.slowReading = RawPrinterEmulator::SlowReading{
                    .bytesPerTick = std::size_t(1) << 20, .tickMs = 1, .receiveBuffer = std::nullopt};
                (c.printer == Printer::readsThenResets ? printer.resetAfterBytes : printer.closeAfterBytes) =
                    c.reads;
            }
            if (c.printer == Printer::readsAllAndStaysOpen) mode = RawPrinterEmulator::Mode::Silent;
            ASSERT_TRUE(printer.start(mode));
            auto transport = transportTo(printer);
            // A printer that goes early is told by the socket itself (Qt reports a reset as an
            // orderly close) well before the limit, which only one that keeps the connection open
            // reaches.
            const bool staysOpen = c.printer == Printer::readsAllAndStaysOpen;
            transport->answerTimeout = staysOpen ? 100ms : 5s;
            QElapsedTimer clock;
            clock.start();
            EXPECT_EQ(deliver(*transport, ticket), c.printed);
            if (!staysOpen) {
                EXPECT_LT(clock.elapsed(), 4000);
            }
            ASSERT_EQ(printer.connections().size(), 1u);
            if (c.printer == Printer::readsThenCloses || c.printer == Printer::readsThenResets)
                EXPECT_EQ(printer.connections()[0].received.size(), qsizetype(c.reads));
            else
                EXPECT_TRUE(
                    spinUntil([&] { return printer.connections()[0].received.size() == qsizetype(size); }));
            EXPECT_FALSE(transport->hasConnection());
            EXPECT_FALSE(transport->lock().isLocked());
        }
    }
}

TEST_F(SocketTransportTest, WhatThePrinterSendsIsBounded) {
    km::TcpLink::resetMostKeptByAnyLinkForTests();
    // A printer that talks 64 MB while the job waits for its end: printed, and none of it kept.
    RawPrinterEmulator chatty;
    chatty.chatterBytes = std::size_t(64) << 20;
    ASSERT_TRUE(chatty.start());
    auto transport = transportTo(chatty);
    transport->answerTimeout = 10s;
    EXPECT_TRUE(deliver(*transport, kitchenTicket(1527)));
    EXPECT_EQ(chatty.connections()[0].chatterLeft, 0u);
    EXPECT_EQ(km::TcpLink::mostKeptByAnyLink(), 0);

    // A status reply of 1 MB: the status is unknown, and the log shows its first bytes only.
    RawPrinterEmulator printer;
    printer.setReply(kPrinterStatus, QByteArray(1 << 20, '\x12'));
    ASSERT_TRUE(printer.start());
    EXPECT_EQ(statusOf(*transportTo(printer))->f, std::vector<std::int64_t>{0});
    EXPECT_LE(km::TcpLink::mostKeptByAnyLink(), SocketTransport::kStatusReplyBytes);
    EXPECT_TRUE(
        log.contains("Received [18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18] … ("));
    EXPECT_TRUE(log.contains("Risposta di stato non valida: "));
    EXPECT_LT(log.text().size(), 16u * 1024);
}

TEST(PrintTimeouts, ComeFromTheConfiguration) {
    km::Configuration::resetForTests();
    EXPECT_EQ(km::PrintTimeouts::connect(), 5s);
    EXPECT_EQ(km::PrintTimeouts::answer(), 30s);
    km::Configuration::instance().printConnectionTimeout = -3;
    km::Configuration::instance().printBillWaitTimeout = INT64_MAX;
    EXPECT_EQ(km::PrintTimeouts::connect(), 0s);
    EXPECT_EQ(km::PrintTimeouts::answer(), 24h);
    km::Configuration::resetForTests();
}
