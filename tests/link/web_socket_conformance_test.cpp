// The WebSocket channel as an echo client, which sends back every text message it receives, held to
// the letter of RFC 6455 case by case in the manner of the conformance suites: framing, pings and
// pongs, reserved bits and opcodes, fragments, UTF-8, the closing handshake and large messages,
// written by the raw-frame server at once, frame by frame (the client reading each before the next
// comes) or in chops of a few bytes. A binary message is ignored: the monitor has no binary path.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "link/web_socket_channel.h"
#include "link_test_support.h"
#include "support/pos_server/raw_web_socket_server.h"

namespace {

using km::WebSocketChannel;
using km::test::RawWebSocketServer;
using km::test::waitForEvents;
using Raw = RawWebSocketServer;

constexpr int kText = 0x1;
constexpr int kBinary = 0x2;
constexpr int kCloseFrame = 0x8;
constexpr int kPingFrame = 0x9;
constexpr int kPongFrame = 0xA;

struct Conformance {
    std::string name;
    // Written one after another, the client handling each before the next is written.
    std::vector<QByteArray> parts;
    // The texts the client sends back, and the pongs' payloads, in order.
    std::vector<QByteArray> echoes;
    std::vector<QByteArray> pongs = {};
    // The code of the client's close frame when what the server sent ends the connection, and
    // whether the client failed it; without, the connection stays open, and the test then closes
    // it with 1000, which the client answers.
    std::optional<int> close = std::nullopt;
    bool failed = false;
    // Each part in chops of this many bytes (none: at once).
    int chop = 0;
    // The last echo may not go out: the server's close came with its message, and may be read
    // before the client answers (either is the standard's).
    bool lastEchoMayNotGo = false;
};

// What the client sends, as the server read it.
struct Sent {
    std::vector<QByteArray> texts;
    std::vector<QByteArray> pongs;
    std::optional<int> close;
};

class ConformanceTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    void TearDown() override { km::test::drainEvents(); }

    void run(const Conformance& c) {
        SCOPED_TRACE(c.name);
        WebSocketChannel channel;
        int ended = 0;
        QObject::connect(&channel, &WebSocketChannel::textMessageReceived,
                         [&](const std::string& m) { channel.sendText(m); });
        QObject::connect(&channel, &WebSocketChannel::ended, [&] { ++ended; });
        channel.open(server.url());
        ASSERT_TRUE(waitForEvents([&] { return channel.isOpen() && server.isConnected(); }));
        for (const QByteArray& part : c.parts) {
            // What follows a part that ends the connection has nowhere to go.
            if (!server.isConnected()) break;
            ASSERT_TRUE(c.chop > 0 ? server.writeInChops(part, c.chop) : server.write(part));
            km::test::drainEvents();
        }
        if (!c.close) {
            // Open still: once everything expected has come back, the server closes.
            ASSERT_TRUE(waitForEvents(
                [&] {
                    const Sent s = sent();
                    return s.texts.size() >= c.echoes.size() && s.pongs.size() >= c.pongs.size();
                },
                20000));
            ASSERT_TRUE(channel.isOpen());
            server.write(Raw::close(1000));
        }
        ASSERT_TRUE(waitForEvents([&] { return ended == 1 && !server.isConnected(); }, 20000));
        km::test::drainEvents();
        EXPECT_EQ(ended, 1);

        const Sent s = sent();
        std::vector<QByteArray> echoes = c.echoes;
        if (c.lastEchoMayNotGo && s.texts.size() + 1 == echoes.size()) echoes.pop_back();
        EXPECT_EQ(s.texts.size(), echoes.size());
        for (std::size_t i = 0; i < std::min(s.texts.size(), echoes.size()); ++i)
            EXPECT_TRUE(s.texts[i] == echoes[i])
                << "echo " << i << ": " << s.texts[i].size() << " bytes, " << echoes[i].size() << " sent";
        EXPECT_EQ(s.pongs, c.pongs);
        EXPECT_EQ(s.close, c.close.value_or(1000));
        EXPECT_EQ(channel.failed(), c.failed) << channel.errorString().toStdString();
        // Every frame masked, whole, without reserved bits, and nothing after the close frame.
        bool closed = false;
        for (const km::test::RawFrame& f : server.frames()) {
            EXPECT_FALSE(closed) << "a frame after the close frame";
            EXPECT_TRUE(f.masked && f.fin && f.rsv == 0) << "opcode " << f.opcode;
            EXPECT_TRUE(f.opcode == kText || f.opcode == kPongFrame || f.opcode == kCloseFrame)
                << "opcode " << f.opcode;
            closed = closed || f.opcode == kCloseFrame;
        }
    }

    Sent sent() const {
        Sent s;
        for (const km::test::RawFrame& f : server.frames()) {
            if (f.opcode == kText) s.texts.push_back(f.payload);
            if (f.opcode == kPongFrame) s.pongs.push_back(f.payload);
        }
        s.close = server.closeReceived();
        return s;
    }

    RawWebSocketServer server;
};

QByteArray bytes(const char* s, int n) {
    return QByteArray(s, n);
}

// Copies of the piece, then dots, to the size: whole characters only.
QByteArray repeated(const QByteArray& piece, qsizetype size) {
    QByteArray out;
    while (out.size() + piece.size() <= size) out += piece;
    return out + QByteArray(size - out.size(), '.');
}

// The case's frames at once, frame by frame, and in chops of a byte. At once, the client reads
// what follows a message before it answers it: a close or a failure there stops the answer, and
// `atOnce` are the echoes then. Frame by frame and in chops, nothing follows the part that fails
// the connection (`failing`, whose frame fails at its last byte): a client that closes its side
// with bytes it has not read resets the connection, which may take its close frame with it.
void threeWays(std::vector<Conformance>& cases, const Conformance& c,
               std::optional<std::vector<QByteArray>> atOnce = std::nullopt,
               std::optional<std::size_t> failing = std::nullopt) {
    Conformance whole = c;
    whole.name += ", at once";
    whole.parts = {QByteArray()};
    for (const QByteArray& p : c.parts) whole.parts.front() += p;
    if (atOnce) whole.echoes = *atOnce;
    Conformance framewise = c;
    framewise.name += ", frame by frame";
    if (failing) framewise.parts.resize(*failing + 1);
    Conformance chopped = framewise;
    chopped.name = c.name + ", in chops of a byte";
    chopped.parts = {QByteArray()};
    for (const QByteArray& p : framewise.parts) chopped.parts.front() += p;
    chopped.chop = 1;
    cases.insert(cases.end(), {whole, framewise, chopped});
}

const QByteArray kKosme = "\xce\xba\xe1\xbd\xb9\xcf\x83\xce\xbc\xce\xb5";  // "κόσμε"

}  // namespace

TEST_F(ConformanceTest, FramingOfTextAndBinaryMessages) {
    std::vector<Conformance> cases;
    for (const int size : {0, 125, 126, 127, 128, 65535, 65536}) {
        const QByteArray text = repeated("*", size);
        cases.push_back({"a text of " + std::to_string(size) + " bytes", {Raw::text(text)}, {text}});
    }
    const QByteArray chopped = repeated("Caffè ", 65536);
    cases.push_back(
        {"a text of 65536 bytes in chops of 997", {Raw::text(chopped)}, {chopped}, {}, {}, false, 997});
    // Ignored, with its log line; the text after it is echoed.
    cases.push_back(
        {"a binary message, then a text",
         {Raw::frame({.opcode = kBinary, .payload = bytes("\x00\xff\x10", 3)}) + Raw::text("dopo")},
         {"dopo"}});
    km::test::LogCapture log;
    for (const Conformance& c : cases) run(c);
    EXPECT_EQ(log.count("Ignored a binary WebSocket message of 3 bytes"), 1) << log.text();
}

TEST_F(ConformanceTest, PingsAndPongs) {
    QByteArray binary;
    for (int i = 0; i < 125; ++i) binary += char(255 - i);
    QByteArray tenPings, tenPongs;
    std::vector<QByteArray> tens;
    for (int i = 0; i < 10; ++i) {
        tens.push_back("ping " + QByteArray::number(i));
        tenPings += Raw::ping(tens.back());
    }
    const std::vector<Conformance> cases = {
        {"a ping without payload", {Raw::ping({})}, {}, {QByteArray()}},
        {"a ping with a text", {Raw::ping("Hello, world!")}, {}, {"Hello, world!"}},
        {"a ping of 125 bytes of every value", {Raw::ping(binary)}, {}, {binary}},
        {"a ping of 125 bytes in chops of a byte", {Raw::ping(binary)}, {}, {binary}, {}, false, 1},
        {"a pong that nobody asked for", {Raw::pong({})}, {}},
        {"a pong with a payload that nobody asked for", {Raw::pong("non richiesto")}, {}},
        {"a pong that nobody asked for, then a ping",
         {Raw::pong("non richiesto") + Raw::ping("chiesto")},
         {},
         {"chiesto"}},
        {"ten pings", {tenPings}, {}, tens},
        {"ten pings in chops of a byte", {tenPings}, {}, tens, {}, false, 1},
    };
    for (const Conformance& c : cases) run(c);
}

TEST_F(ConformanceTest, ReservedBitsFailTheConnection) {
    std::vector<Conformance> cases = {
        {"RSV1 on a text", {Raw::frame({.payload = "Caffè", .rsv = 4})}, {}, {}, 1002, true},
        {"RSV1 on a binary message",
         {Raw::frame({.opcode = kBinary, .payload = "\x01", .rsv = 4})},
         {},
         {},
         1002,
         true},
        {"RSV1 and RSV3 on a ping",
         {Raw::frame({.opcode = kPingFrame, .payload = "p", .rsv = 5})},
         {},
         {},
         1002,
         true},
        {"RSV1 and RSV2 on a close",
         {Raw::frame({.opcode = kCloseFrame, .payload = "\x03\xe8", .rsv = 6})},
         {},
         {},
         1002,
         true},
    };
    // Read at once, the failure has begun before the client answers the text; frame by frame, or in
    // chops, the answer goes first.
    const Conformance afterAText{"a text, a text with RSV2, a ping",
                                 {Raw::text("Caffè"), Raw::frame({.rsv = 2}), Raw::ping("p")},
                                 {"Caffè"},
                                 {},
                                 1002,
                                 true};
    threeWays(cases, afterAText, std::vector<QByteArray>{}, 1);
    for (const Conformance& c : cases) run(c);
}

TEST_F(ConformanceTest, ReservedOpcodesFailTheConnection) {
    std::vector<Conformance> cases;
    for (const int opcode : {3, 4, 5, 6, 7, 0xB, 0xC, 0xD, 0xE, 0xF}) {
        const std::string name = "a text, a frame of opcode " + std::to_string(opcode) + ", a ping";
        cases.push_back(
            {name + ", at once",
             {Raw::text("Caffè") + Raw::frame({.opcode = opcode, .payload = "x"}) + Raw::ping("p")},
             {},
             {},
             1002,
             true});
        cases.push_back({name + ", frame by frame",
                         {Raw::text("Caffè"), Raw::frame({.opcode = opcode, .payload = "x"}), Raw::ping("p")},
                         {"Caffè"},
                         {},
                         1002,
                         true});
    }
    for (const Conformance& c : cases) run(c);
}

TEST_F(ConformanceTest, Fragments) {
    std::vector<Conformance> cases = {
        {"a ping in two fragments",
         {Raw::frame({.opcode = kPingFrame, .payload = "fragment1", .fin = false}) +
          Raw::continuation("fragment2", true)},
         {},
         {},
         1002,
         true},
        {"a pong in two fragments",
         {Raw::frame({.opcode = kPongFrame, .payload = "fragment1", .fin = false}) +
          Raw::continuation("fragment2", true)},
         {},
         {},
         1002,
         true},
        {"a continuation that starts nothing, not the last",
         {Raw::continuation("fragment1", false) + Raw::text("fragment2")},
         {},
         {},
         1002,
         true},
        {"a text's start, then a text",
         {Raw::text("fragment1", false) + Raw::text("fragment2")},
         {},
         {},
         1002,
         true},
        {"a text in five fragments, pings after the second and the fourth, frame by frame",
         {Raw::text("fragment1", false) + Raw::continuation("fragment2", false), Raw::ping("ping 1"),
          Raw::continuation("fragment3", false) + Raw::continuation("fragment4", false), Raw::ping("ping 2"),
          Raw::continuation("fragment5", true)},
         {"fragment1fragment2fragment3fragment4fragment5"},
         {"ping 1", "ping 2"}},
        {"an empty text in three empty fragments",
         {Raw::text({}, false) + Raw::continuation({}, false) + Raw::continuation({}, true)},
         {QByteArray()}},
    };
    threeWays(cases, {"a text in two fragments",
                      {Raw::text("fragment1", false), Raw::continuation("fragment2", true)},
                      {"fragment1fragment2"}});
    threeWays(cases, {"a text in two fragments, a ping between",
                      {Raw::text("fragment1", false), Raw::ping("tra"), Raw::continuation("fragment2", true)},
                      {"fragment1fragment2"},
                      {"tra"}});
    threeWays(cases, {"a text in two fragments, a pong that nobody asked for between",
                      {Raw::text("fragment1", false), Raw::pong("tra"), Raw::continuation("fragment2", true)},
                      {"fragment1fragment2"}});
    threeWays(cases,
              {"a continuation that starts nothing, then a text",
               {Raw::continuation({}, true), Raw::text("fragment2")},
               {},
               {},
               1002,
               true},
              std::nullopt, 0);
    // A whole message in fragments, then a continuation that starts nothing: echoed, unless the
    // failure has begun when the client answers (at once).
    threeWays(cases,
              {"a text in two fragments, then a continuation that starts nothing and a text",
               {Raw::text("fragment1", false), Raw::continuation("fragment2", true),
                Raw::continuation({}, false), Raw::text("fragment4")},
               {"fragment1fragment2"},
               {},
               1002,
               true},
              std::vector<QByteArray>{}, 2);
    for (const Conformance& c : cases) run(c);
}

TEST_F(ConformanceTest, Utf8) {
    std::vector<Conformance> cases;
    // Valid, each echoed whole: the first and the last character of each length, the edges of the
    // surrogates, the replacement character and noncharacters, in one frame and a byte a frame.
    const std::vector<QByteArray> valid = {
        "Hello-\xc2\xb5@\xc3\x9f\xc3\xb6\xc3\xa4\xc3\xbc\xc3\xa0\xc3\xa1-UTF-8!!",
        kKosme,
        bytes("\x00", 1),
        "\xc2\x80",
        "\xe0\xa0\x80",
        "\xf0\x90\x80\x80",
        "\x7f",
        "\xdf\xbf",
        "\xef\xbf\xbf",
        "\xf4\x8f\xbf\xbf",
        "\xed\x9f\xbf",
        "\xee\x80\x80",
        "\xef\xbf\xbd",
        "\xef\xbf\xbe",
        "\xef\xb7\x90",
        "\xf0\x9f\xbf\xbf",
    };
    QByteArray whole, byteByByte;
    for (const QByteArray& v : valid) {
        whole += Raw::text(v);
        byteByByte += Raw::fragmented(v, 1);
    }
    std::vector<QByteArray> twice = valid;
    twice.insert(twice.end(), valid.begin(), valid.end());
    cases.push_back({"valid texts, whole and a byte a fragment", {whole + byteByByte}, twice});
    cases.push_back({"valid texts, in chops of a byte", {whole}, valid, {}, {}, false, 1});

    // Invalid, each failing the connection with 1007: in one frame, and a byte a fragment.
    const std::vector<QByteArray> invalid = {
        kKosme + "\xed\xa0\x80" + "edited",  // a surrogate inside
        "\xf4\x90\x80\x80",                  // past U+10FFFF
        "\xf5\x80\x80\x80",
        "\xf8\x88\x80\x80\x80",  // five and six bytes
        "\xfc\x84\x80\x80\x80\x80",
        "\x80",  // continuation bytes alone
        "\xbf",
        "\x80\xbf\x80",
        "\xc0 ",  // starts followed by a space
        "\xe0 ",
        "\xf0 ",
        "\xdf",  // the last byte missing
        "\xef\xbf",
        "\xf7\xbf\xbf",
        "\xfe",  // bytes that never appear
        "\xff",
        "\xfe\xfe\xff\xff",
        "\xc0\xaf",  // overlong forms
        "\xe0\x80\xaf",
        "\xf0\x80\x80\xaf",
        "\xc1\xbf",
        "\xe0\x9f\xbf",
        "\xf0\x8f\xbf\xbf",
        "\xc0\x80",
        "\xe0\x80\x80",
        "\xf0\x80\x80\x80",
        "\xed\xa0\x80",  // surrogates, alone and paired
        "\xed\xad\xbf",
        "\xed\xae\x80",
        "\xed\xaf\xbf",
        "\xed\xb0\x80",
        "\xed\xbe\x80",
        "\xed\xbf\xbf",
        "\xed\xa0\x80\xed\xb0\x80",
        "\xed\xaf\xbf\xed\xbf\xbf",
    };
    for (std::size_t i = 0; i < invalid.size(); ++i) {
        const std::string n = "invalid text " + std::to_string(i);
        cases.push_back({n + ", whole", {Raw::text(invalid[i])}, {}, {}, 1007, true});
        cases.push_back({n + ", a byte a fragment", {Raw::fragmented(invalid[i], 1)}, {}, {}, 1007, true});
    }
    // Valid up to a fragment's end and invalid in the next, of a message that does not end: the
    // client fails at once, without waiting for the rest.
    cases.push_back({"a valid fragment, then one past U+10FFFF, not ended",
                     {Raw::text(kKosme, false), Raw::continuation("\xf4\x90\x80\x80", false)},
                     {},
                     {},
                     1007,
                     true});
    cases.push_back({"a character cut across fragments and invalid in the second",
                     {Raw::text(kKosme + "\xf4", false), Raw::continuation("\x90\x80\x80", false)},
                     {},
                     {},
                     1007,
                     true});
    for (const Conformance& c : cases) run(c);
}

TEST_F(ConformanceTest, TheClosingHandshake) {
    std::vector<Conformance> cases = {
        {"a text, then a close, frame by frame", {Raw::text("Caffè"), Raw::close(1000)}, {"Caffè"}, {}, 1000},
        {"a text and a close at once: the close is read before the answer",
         {Raw::text("Caffè") + Raw::close(1000)},
         {},
         {},
         1000},
        {"a close, then a second close", {Raw::close(1000) + Raw::close(1000)}, {}, {}, 1000},
        {"a close, then a ping", {Raw::close(1000) + Raw::ping("dopo")}, {}, {}, 1000},
        {"a close, then a text", {Raw::close(1000) + Raw::text("dopo")}, {}, {}, 1000},
        {"a text's start, a close, the text's end",
         {Raw::text("fragment1", false) + Raw::close(1000) + Raw::continuation("fragment2", true)},
         {},
         {},
         1000},
        {"a close without payload", {Raw::close(std::nullopt)}, {}, {}, 1000},
        {"a close with a reason", {Raw::close(1000, "Arrivederci")}, {}, {}, 1000},
        {"a close with a reason of 123 bytes", {Raw::close(1000, repeated("è", 123))}, {}, {}, 1000},
        {"a close with a reason of 124 bytes", {Raw::close(1000, repeated("r", 124))}, {}, {}, 1002, true},
        {"a close whose reason is not UTF-8",
         {Raw::close(1000, kKosme + "\xed\xa0\x80")},
         {},
         {},
         1002,
         true},
    };
    // A large message that the client answers while the close and a ping that follow it are read:
    // its answer goes out whole or not at all, and nothing after the close frame.
    const QByteArray large = repeated("Caffè, Tiramisù, € 3,50; ", 256 << 10);
    cases.push_back({"a text of 256 KiB, a close, a ping, at once",
                     {Raw::text(large) + Raw::close(1000) + Raw::ping("dopo")},
                     {large},
                     {},
                     1000,
                     false,
                     0,
                     true});
    for (const int code : {1000, 1001, 1002, 1003, 1007, 1008, 1009, 1010, 1011, 3000, 3999, 4000, 4999})
        cases.push_back({"a close with code " + std::to_string(code),
                         {Raw::close(quint16(code), "motivo")},
                         {},
                         {},
                         code});
    for (const int code : {0, 999, 1004, 1005, 1006, 1016, 1100, 2000, 2999})
        cases.push_back({"a close with code " + std::to_string(code) + ", which may not be sent",
                         {Raw::close(quint16(code))},
                         {},
                         {},
                         1002,
                         true});
    for (const Conformance& c : cases) run(c);
}

TEST_F(ConformanceTest, LargeMessagesAndMany) {
    std::vector<Conformance> cases;
    QByteArray large;
    std::vector<QByteArray> sizes;
    for (const int kib : {64, 256, 1024, 4096}) {
        sizes.push_back(repeated("Tiramisù ", qsizetype(kib) << 10));
        large += Raw::text(sizes.back());
    }
    cases.push_back({"texts of 64 KiB to 4 MiB in one frame each", {large}, sizes});
    const QByteArray emoji = repeated("Spaghetti 🍝 ", 256 << 10);
    QByteArray fragmented;
    std::vector<QByteArray> emojis;
    for (const int piece : {64, 256, 1024, 4096, 16384, 65536, 256 << 10}) {
        fragmented += Raw::fragmented(emoji, piece);
        emojis.push_back(emoji);
    }
    cases.push_back({"a text of 256 KiB in fragments of 64 bytes to 256 KiB", {fragmented}, emojis});
    const QByteArray oneMiB = repeated("Caffè ", 1 << 20);
    for (const int chop : {1024, 4096})
        cases.push_back({"a text of 1 MiB in chops of " + std::to_string(chop),
                         {Raw::text(oneMiB)},
                         {oneMiB},
                         {},
                         {},
                         false,
                         chop});
    QByteArray many;
    std::vector<QByteArray> manyEchoes;
    for (int i = 0; i < 1000; ++i) {
        manyEchoes.push_back(repeated("è" + QByteArray::number(i), i % 300));
        many += Raw::text(manyEchoes.back());
    }
    cases.push_back({"a thousand texts of up to 300 bytes at once", {many}, manyEchoes});
    for (const Conformance& c : cases) run(c);
}
