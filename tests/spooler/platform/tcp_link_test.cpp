#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "link_test_helpers.h"
#include "spooler/platform/tcp_link.h"
#include "support/printers/event_loop.h"
#include "support/printers/tcp_emulator.h"

using km::LinkError;
using km::TcpLink;
using km::test::DitronLineEmulator;
using km::test::linkErrorOf;
using km::test::RawPrinterEmulator;
using km::test::TcpEmulator;
using LinkKind = LinkError::Kind;
using namespace std::chrono_literals;

namespace {

QByteArray everyByte() {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) bytes += char(i);
    return bytes;
}

QCoro::Task<void> connected(TcpLink& link, std::uint16_t port, std::chrono::milliseconds limit = 2s) {
    co_await link.connect("127.0.0.1", port, limit);
}

// Connects, sends the bytes and half-closes: the raw delivery of a receipt.
QCoro::Task<void> deliver(TcpLink& link, std::uint16_t port, QByteArray bytes,
                          std::chrono::milliseconds limit) {
    co_await link.connect("127.0.0.1", port, 2s);
    link.write(bytes);
    co_await link.finish(limit);
}

// Sends each command and reads what comes back within the limit ("" for nothing).
QCoro::Task<std::vector<QByteArray>> ask(TcpLink& link, std::uint16_t port, std::vector<QByteArray> commands,
                                         std::chrono::milliseconds limit) {
    co_await link.connect("127.0.0.1", port, 2s);
    std::vector<QByteArray> replies;
    for (const QByteArray& command : commands) {
        link.write(command);
        co_await link.flush(1s);
        auto reply = co_await link.read(limit);
        replies.push_back(reply.value_or(QByteArray()));
    }
    co_return replies;
}

}  // namespace

TEST(TcpLink, DeliversEveryByteUnchangedAndHalfClosesUntilThePeerCloses) {
    RawPrinterEmulator printer;
    ASSERT_TRUE(printer.start());
    TcpLink link;
    const QByteArray payload = everyByte().repeated(300);  // larger than one socket buffer chunk
    auto task = deliver(link, printer.port(), payload, 5s);
    EXPECT_EQ(linkErrorOf(task), std::nullopt);
    EXPECT_TRUE(link.peerHasClosed());
    ASSERT_EQ(printer.connections().size(), 1u);
    EXPECT_TRUE(printer.connections()[0].clientFinished);
    EXPECT_EQ(printer.connections()[0].received, payload);
}

TEST(TcpLink, StatusRepliesAreReadInTheirOrder) {
    RawPrinterEmulator printer;
    printer.setReply("\x10\x04\x01", "\x12");
    printer.setReply("\x10\x04\x02", "\x12\x55");  // two bytes in one chunk
    ASSERT_TRUE(printer.start());
    TcpLink link;
    std::vector<QByteArray> seen;
    link.setChunkObserver([&](const QByteArray& chunk) { seen.push_back(chunk); });
    auto task = ask(link, printer.port(), {"\x10\x04\x01", "\x10\x04\x02", "\x10\x04\x04"}, 300ms);
    const auto replies = km::test::resultOf(task);
    EXPECT_EQ(replies, (std::vector<QByteArray>{"\x12", "\x12\x55", ""}))
        << "an unanswered request reads nothing once its limit has passed";
    EXPECT_EQ(seen, (std::vector<QByteArray>{"\x12", "\x12\x55"}));
    EXPECT_TRUE(link.isConnected());
}

TEST(TcpLink, ConnectionFailuresByKind) {
    struct Case {
        const char* name;
        TcpEmulator::Mode mode;
        std::string host;
        LinkKind kind;
    };
    const Case cases[] = {
        {"nothing listening", TcpEmulator::Mode::NotListening, "127.0.0.1", LinkKind::Refused},
        {"never answered", TcpEmulator::Mode::NeverAccept, "127.0.0.1", LinkKind::ConnectTimeout},
        {"unknown name", TcpEmulator::Mode::NotListening, "no-such-printer.invalid", LinkKind::HostNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPrinterEmulator printer;
        ASSERT_TRUE(printer.start(c.mode));
        TcpLink link;
        QElapsedTimer clock;
        clock.start();
        auto task = link.connect(c.host, printer.port(), 150ms);
        const auto kind = linkErrorOf(task);
        // A name look-up that outlasts the limit (a loaded machine, a slow resolver) is a connection
        // that did not come within it: also a failure within the bound.
        if (c.kind == LinkKind::HostNotFound && kind == LinkKind::ConnectTimeout) {
            EXPECT_GE(clock.elapsed(), 150);
        } else {
            EXPECT_EQ(kind, c.kind);
        }
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_FALSE(link.isConnected());
        EXPECT_THROW(link.write("x"), LinkError);
    }
}

TEST(TcpLink, ASilentPeerTimesOutReadsAndTheHalfClose) {
    RawPrinterEmulator printer;
    ASSERT_TRUE(printer.start(TcpEmulator::Mode::Silent));
    TcpLink link;
    auto task = ask(link, printer.port(), {"\x10\x04\x01"}, 30ms);
    EXPECT_EQ(km::test::resultOf(task), std::vector<QByteArray>{""});
    auto finishing = link.finish(50ms);
    EXPECT_EQ(linkErrorOf(finishing), LinkKind::Timeout);
    ASSERT_TRUE(km::test::spinUntil([&] { return printer.connections()[0].clientFinished; }, 2s))
        << "the sending side was shut even though the peer kept its own open";
    EXPECT_EQ(printer.connections()[0].received, QByteArray("\x10\x04\x01"));
}

TEST(TcpLink, EveryWaiterNoticesAClosingPeerAtOnce) {
    RawPrinterEmulator printer;
    printer.closeAfterBytes = 3;
    ASSERT_TRUE(printer.start(TcpEmulator::Mode::Silent));
    TcpLink link;
    auto opening = connected(link, printer.port());
    ASSERT_EQ(linkErrorOf(opening), std::nullopt);
    auto first = link.read(10s);
    auto second = link.read(10s);
    link.write("abc");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(linkErrorOf(first), LinkKind::Closed);
    EXPECT_EQ(linkErrorOf(second), LinkKind::Closed);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(link.peerHasClosed());
    EXPECT_THROW(link.write("d"), LinkError);
    auto finishing = link.finish(1s);
    EXPECT_EQ(linkErrorOf(finishing), std::nullopt) << "a peer that has closed needs no waiting";
}

TEST(TcpLink, BytesSentBeforeThePeerClosesStayReadable) {
    DitronLineEmulator printer;
    printer.greeting = "READY\r\n";
    printer.closeAfterBytes = 1;
    ASSERT_TRUE(printer.start());
    TcpLink link;
    auto opening = connected(link, printer.port());
    ASSERT_EQ(linkErrorOf(opening), std::nullopt);
    link.write("x");
    ASSERT_TRUE(printer.waitForClosedConnections(1));
    ASSERT_TRUE(km::test::spinUntil([&] { return link.peerHasClosed(); }, 2s));
    auto greeting = link.read(1s);
    EXPECT_EQ(km::test::resultOf(greeting), QByteArray("READY\r\n"));
    auto after = link.read(1s);
    EXPECT_EQ(linkErrorOf(after), LinkKind::Closed);

    // Accepted and closed at once: nothing to read, the read ends with the closing.
    DitronLineEmulator closing;
    ASSERT_TRUE(closing.start(TcpEmulator::Mode::CloseAtOnce));
    TcpLink other;
    auto reopening = connected(other, closing.port());
    ASSERT_EQ(linkErrorOf(reopening), std::nullopt);
    auto reading = other.read(5s);
    EXPECT_EQ(linkErrorOf(reading), LinkKind::Closed);
}

TEST(TcpLink, ClosingOrDestroyingTheLinkEndsItsWaits) {
    RawPrinterEmulator printer;
    ASSERT_TRUE(printer.start(TcpEmulator::Mode::Silent));
    auto link = std::make_unique<TcpLink>();
    auto opening = connected(*link, printer.port());
    ASSERT_EQ(linkErrorOf(opening), std::nullopt);
    auto reading = link->read(10s);
    link->close();
    EXPECT_EQ(linkErrorOf(reading), LinkKind::NotConnected);
    EXPECT_THROW(link->write("x"), LinkError);

    auto other = std::make_unique<TcpLink>();
    auto reopening = connected(*other, printer.port());
    ASSERT_EQ(linkErrorOf(reopening), std::nullopt);
    auto orphan = other->read(10s);
    other.reset();
    EXPECT_EQ(linkErrorOf(orphan), LinkKind::NotConnected);
}

TEST(DitronLineEmulator, RecordsLinesWithTheirEndingsAndAnswersByPrefix) {
    DitronLineEmulator printer;
    printer.reply("INFO CODICE=10", {"ERRORE 12\r\n", "00120034\r\n"});
    printer.reply("INFO CODICE=1", {"96ABC123\r\n"});
    printer.reply("VEND", {""});
    printer.greeting = "HELLO\n";
    printer.splitRepliesAfter = 3;
    printer.splitPauseMs = 5;
    ASSERT_TRUE(printer.start());

    TcpLink link;
    // A named closure: the coroutine reads its captures while it runs.
    auto conversation = [&]() -> QCoro::Task<QByteArray> {
        co_await link.connect("127.0.0.1", printer.port(), 2s);
        link.write("INFO CODICE=1\r\nVEND REP=1\nINFO CODICE=10\r\nINFO CODICE=10\r\nCHIUS\r\n");
        QByteArray all;
        while (all.count('\n') < 5) {
            auto chunk = co_await link.read(2s);
            if (!chunk) break;
            all += *chunk;
        }
        co_return all;
    };
    auto task = conversation();
    EXPECT_EQ(km::test::resultOf(task), QByteArray("HELLO\n96ABC123\r\nERRORE 12\r\n00120034\r\nOK\r\n"));
    EXPECT_EQ(printer.lines(),
              (std::vector<QByteArray>{"INFO CODICE=1\r\n", "VEND REP=1\n", "INFO CODICE=10\r\n",
                                       "INFO CODICE=10\r\n", "CHIUS\r\n"}));
}

TEST(TcpLink, AHalfCloseFailsWhenThePeerEndsWithBytesItNeverTook) {
    // The peer takes 16 bytes, ends its sending side and reads no more: what did not fit in its
    // small receive buffer stays unacknowledged in this side's send queue.
    RawPrinterEmulator printer;
    // Its first read comes once the bytes have left Qt's buffer for the system's.
    printer.slowReading = RawPrinterEmulator::SlowReading{.bytesPerTick = 1 << 20, .tickMs = 20};
    printer.endSendingAfterBytes = 16;
    ASSERT_TRUE(printer.start());
    TcpLink link;
    auto opening = connected(link, printer.port());
    ASSERT_EQ(linkErrorOf(opening), std::nullopt);
    link.limitSendBuffer(64 * 1024);
    link.write(everyByte().repeated(128));
    auto finishing = link.finish(2s);
    const std::string message = km::test::messageOf<LinkError>(km::test::failureOf(finishing));
    EXPECT_NE(message.find("byte non ricevuti"), std::string::npos) << message;
    EXPECT_EQ(printer.connections()[0].received.size(), 16);
}

TEST(TcpLink, WhatThePeerSendsIsDroppedOrKeptWithinALimit) {
    // A device that talks 64 MB while the half-close waits for its end: nothing of it is kept.
    RawPrinterEmulator chatty;
    chatty.chatterBytes = std::size_t(64) << 20;
    ASSERT_TRUE(chatty.start());
    TcpLink link;
    auto opening = connected(link, chatty.port());
    ASSERT_EQ(linkErrorOf(opening), std::nullopt);
    link.dropReceived();
    link.write("Tavolo 12\n");
    auto finishing = link.finish(10s);
    EXPECT_EQ(linkErrorOf(finishing), std::nullopt);
    EXPECT_EQ(chatty.connections()[0].chatterLeft, 0u) << "the device said all it had to say";
    EXPECT_EQ(chatty.connections()[0].received, "Tavolo 12\n");
    EXPECT_EQ(link.mostKept(), 0);

    // A reply of 1 MB to a link that keeps 4 KB unread: the link fails, and drops what it held.
    RawPrinterEmulator printer;
    printer.setReply("\x10\x04\x01", QByteArray(1 << 20, '\x12'));
    ASSERT_TRUE(printer.start());
    TcpLink limited;
    auto reopening = connected(limited, printer.port());
    ASSERT_EQ(linkErrorOf(reopening), std::nullopt);
    limited.keepAtMost(4096);
    limited.write("\x10\x04\x01");
    ASSERT_TRUE(km::test::spinUntil([&] { return !limited.isConnected(); }, 5s));
    auto reading = limited.read(1s);
    EXPECT_EQ(linkErrorOf(reading), LinkKind::TooLarge);
    EXPECT_LE(limited.mostKept(), 4096);
    EXPECT_EQ(limited.takeReceived(), QByteArray());
}
