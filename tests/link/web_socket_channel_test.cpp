#include "link/web_socket_channel.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>

#include "link_test_support.h"
#include "support/pos_server/raw_web_socket_server.h"

namespace {

using km::WebSocketChannel;
using km::test::LogCapture;
using km::test::RawWebSocketServer;
using km::test::waitFor;
using Frame = RawWebSocketServer::Frame;

constexpr int kPing = 0x9;
constexpr int kPong = 0xA;

class ChannelTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    void TearDown() override { km::test::drainEvents(); }

    // A channel open to the server, whose messages and end the fixture records.
    std::unique_ptr<WebSocketChannel> openChannel(std::uint64_t maxMessageBytes = std::uint64_t(64) << 20) {
        auto channel = std::make_unique<WebSocketChannel>();
        channel->maxMessageBytes = maxMessageBytes;
        QObject::connect(channel.get(), &WebSocketChannel::textMessageReceived,
                         [this](const std::string& m) { messages.push_back(m); });
        QObject::connect(channel.get(), &WebSocketChannel::ended, [this] { ++ends; });
        channel->open(server.url());
        EXPECT_TRUE(waitFor([&] { return channel->isOpen() && server.isConnected(); }));
        return channel;
    }

    RawWebSocketServer server;
    std::vector<std::string> messages;
    int ends = 0;
};

// UTF-8 of two, three and four bytes, which fragments of every length below cut through.
const QByteArray kMenu = R"({"piatti":["Caffè","Tiramisù","€ 3,50","Spaghetti 🍝"],"nota":"è già pronto"})";

}  // namespace

TEST_F(ChannelTest, AFragmentedTextReadsWholeWhereverItsFragmentsAreCut) {
    auto channel = openChannel();
    const int pieces[] = {1, 2, 3, 4, 5, 7, 11, 200};
    std::vector<QByteArray> pings;
    for (const int piece : pieces) {
        server.write(RawWebSocketServer::fragmented(kMenu, piece));
        // The same with pings between the fragments, and a pong that nobody asked for.
        server.write(RawWebSocketServer::fragmented(kMenu, piece, [&](int i) {
            QByteArray between;
            if (i == 0) between += RawWebSocketServer::pong("non richiesto");
            pings.push_back("ping " + QByteArray::number(piece) + "/" + QByteArray::number(i) + " è");
            return between + RawWebSocketServer::ping(pings.back());
        }));
    }
    const std::size_t expected = 2 * std::size(pieces);
    ASSERT_TRUE(waitFor([&] { return messages.size() == expected; })) << messages.size();
    for (const std::string& m : messages) EXPECT_EQ(m, kMenu.toStdString());
    // Each ping answered, in order, with its payload; the pong left unanswered.
    ASSERT_TRUE(waitFor([&] { return server.framesOf(kPong).size() == pings.size(); }));
    const auto pongs = server.framesOf(kPong);
    for (std::size_t i = 0; i < pings.size(); ++i) {
        EXPECT_EQ(pongs[i].payload, pings[i]) << i;
        EXPECT_TRUE(pongs[i].masked && pongs[i].fin) << i;
    }
    EXPECT_EQ(server.framesOf(kPing).size(), 0u);
    EXPECT_TRUE(channel->isOpen());
    EXPECT_EQ(ends, 0);
}

// A message goes out in one frame however long, masked as a client must.
TEST_F(ChannelTest, AMessageGoesOutInOneMaskedFrame) {
    auto channel = openChannel();
    std::string large;
    while (large.size() < 300'000) large += kMenu.toStdString();
    for (const std::string& text : {kMenu.toStdString(), large, std::string()})
        ASSERT_TRUE(channel->sendText(text));
    ASSERT_TRUE(waitFor([&] { return server.frames().size() == 3; }));
    const auto& frames = server.frames();
    EXPECT_EQ(frames[0].payload.toStdString(), kMenu.toStdString());
    EXPECT_EQ(frames[1].payload.toStdString(), large);
    EXPECT_TRUE(frames[2].payload.isEmpty());
    for (const km::test::RawFrame& f : frames) {
        EXPECT_EQ(f.opcode, 0x1);
        EXPECT_TRUE(f.fin);
        EXPECT_TRUE(f.masked);
        EXPECT_EQ(f.rsv, 0);
    }
    // The upgrade asked for no extension: a server may not set reserved bits.
    EXPECT_FALSE(server.request().toLower().contains("sec-websocket-extensions"));
}

// A server that breaks the standard: the client fails the connection with the code the standard
// gives, which the server receives in the client's close frame, and the log says which and why.
TEST_F(ChannelTest, AServerThatBreaksTheStandardIsClosedWithTheCodeItGives) {
    struct Case {
        const char* name;
        QByteArray bytes;
        quint16 code;
        const char* why;
    };
    const QByteArray caff = "Caff";
    const char* utf8 = "a text message that is not valid UTF-8";
    const Case cases[] = {
        {"invalid UTF-8 in one frame", RawWebSocketServer::text(caff + "\xC3" + "("), 1007, utf8},
        {"invalid UTF-8 across fragments",
         RawWebSocketServer::text(caff + "\xC3", false) + RawWebSocketServer::continuation("(", true), 1007,
         utf8},
        {"a message that ends inside a character",
         RawWebSocketServer::text(caff + "\xE2\x82", false) + RawWebSocketServer::continuation("", true),
         1007, utf8},
        {"an overlong form", RawWebSocketServer::text("\xC0\xAF"), 1007, utf8},
        {"a surrogate", RawWebSocketServer::text("\xED\xA0\x80"), 1007, utf8},
        {"a continuation with no start", RawWebSocketServer::continuation("Caffè", true), 1002,
         "a continuation frame with no message to continue"},
        {"a text frame inside a fragmented message",
         RawWebSocketServer::text("Caf", false) + RawWebSocketServer::text("fè"), 1002,
         "a text or binary frame inside a fragmented message"},
        {"a ping of 126 bytes", RawWebSocketServer::ping(QByteArray(126, 'p')), 1002,
         "a control frame of more than 125 bytes"},
        {"a close of 126 bytes", RawWebSocketServer::close(1000, QByteArray(124, 'r')), 1002,
         "a control frame of more than 125 bytes"},
        {"a fragmented ping", RawWebSocketServer::frame({.opcode = kPing, .payload = "p", .fin = false}),
         1002, "a fragmented control frame"},
        {"a ping inside a fragmented message, itself fragmented",
         RawWebSocketServer::text("Caf", false) + RawWebSocketServer::frame({.opcode = kPing, .fin = false}),
         1002, "a fragmented control frame"},
        {"RSV1", RawWebSocketServer::frame({.payload = "Caffè", .rsv = 4}), 1002,
         "a frame with reserved bits set"},
        {"RSV2", RawWebSocketServer::frame({.payload = "Caffè", .rsv = 2}), 1002,
         "a frame with reserved bits set"},
        {"RSV3 on a ping", RawWebSocketServer::frame({.opcode = kPing, .rsv = 1}), 1002,
         "a frame with reserved bits set"},
        {"data opcode 3", RawWebSocketServer::frame({.opcode = 0x3, .payload = "x"}), 1002,
         "a frame with a reserved opcode"},
        {"data opcode 7", RawWebSocketServer::frame({.opcode = 0x7}), 1002, "a frame with a reserved opcode"},
        {"control opcode 0xB", RawWebSocketServer::frame({.opcode = 0xB}), 1002,
         "a frame with a reserved opcode"},
        {"control opcode 0xF", RawWebSocketServer::frame({.opcode = 0xF, .payload = "x"}), 1002,
         "a frame with a reserved opcode"},
        {"a masked text", RawWebSocketServer::frame({.payload = "Caffè", .mask = 0x12345678u}), 1002,
         "a masked frame from the server"},
        {"a close of one byte", RawWebSocketServer::frame({.opcode = 0x8, .payload = "\x03"}), 1002,
         "a close frame of one byte"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const quint16 code : {999, 1004, 1005, 1006, 1015, 1016, 2999})
        all.push_back({"an invalid close code", RawWebSocketServer::close(code, "fine"), 1002,
                       "a close frame with a code that may not be sent"});
    for (const Case& c : all) {
        LogCapture log;
        messages.clear();
        ends = 0;
        auto channel = openChannel();
        server.write(c.bytes);
        ASSERT_TRUE(waitFor([&] { return ends == 1; })) << c.name;
        ASSERT_TRUE(waitFor([&] { return server.closeReceived().has_value(); })) << c.name;
        EXPECT_EQ(server.closeReceived(), int(c.code)) << c.name;
        // The server closes first; the client's side ends with its FIN, never a reset.
        ASSERT_TRUE(waitFor([&] { return server.ended(); })) << c.name;
        EXPECT_EQ(server.clientTcpEnd(), RawWebSocketServer::TcpEnd::fin) << c.name;
        EXPECT_TRUE(messages.empty()) << c.name;
        EXPECT_TRUE(channel->failed()) << c.name;
        EXPECT_EQ(channel->closeCode(), c.code) << c.name;
        const std::string line = std::string("The server sent ") + c.why +
                                 ": WebSocket closed by the monitor with code " + std::to_string(c.code) +
                                 (c.code == 1007 ? " (invalid payload data)" : " (protocol error)");
        EXPECT_EQ(log.count(line), 1) << c.name << "\n" << log.text();
    }
}

// A server that breaks the standard in a frame that comes in two TCP pieces: the client fails the
// connection at the first, and the rest of the frame comes after its close frame. Its TCP side
// stays open until the server's FIN, reading and dropping what comes, so that the rest meets no
// closed socket, whose kernel would answer it with a reset that makes the server drop the close
// frame unread: wherever the frame is cut and however late its rest comes, the server reads the
// close frame with its code and then the client's FIN, never a reset.
TEST_F(ChannelTest, AFailedConnectionsCloseFrameIsNeverTakenOverByAReset) {
    struct Case {
        const char* name;
        QByteArray frame;
        int cut;  // the first piece's bytes
        quint16 code;
        std::uint64_t bound = std::uint64_t(64) << 20;
    };
    const QByteArray payload(300, 'x');
    QByteArray badUtf8 = payload;
    badUtf8[100] = char(0xFF);
    const Case cases[] = {
        {"a reserved bit, cut after the header", RawWebSocketServer::frame({.payload = payload, .rsv = 4}), 4,
         1002},
        {"a reserved bit, cut in the payload", RawWebSocketServer::frame({.payload = payload, .rsv = 4}), 60,
         1002},
        {"a reserved opcode", RawWebSocketServer::frame({.opcode = 0x3, .payload = payload}), 4, 1002},
        {"a masked frame", RawWebSocketServer::frame({.payload = payload, .mask = 0x01020304u}), 8, 1002},
        {"a text that is not UTF-8, cut after the bad byte", RawWebSocketServer::text(badUtf8), 4 + 101,
         1007},
        {"a frame beyond the bound", RawWebSocketServer::text(payload), 4, 1009, 200},
    };
    for (const Case& c : cases) {
        for (const int gapMs : {1, 2, 5, 20}) {
            for (int round = 0; round < 2; ++round) {
                const std::string name = std::string(c.name) + ", the rest " + std::to_string(gapMs) +
                                         " ms later, round " + std::to_string(round + 1);
                ends = 0;
                auto channel = openChannel(c.bound);
                ASSERT_TRUE(server.writeApart({c.frame.left(c.cut), c.frame.mid(c.cut)}, gapMs)) << name;
                ASSERT_TRUE(waitFor([&] { return server.ended(); })) << name;
                EXPECT_EQ(server.closeReceived(), int(c.code)) << name;
                EXPECT_EQ(server.clientTcpEnd(), RawWebSocketServer::TcpEnd::fin) << name;
                ASSERT_TRUE(waitFor([&] { return ends == 1; })) << name;
                EXPECT_TRUE(channel->failed()) << name;
                EXPECT_EQ(channel->closeCode(), c.code) << name;
            }
        }
    }
}

// After either side's closing handshake the client leaves the TCP side to the server to close: it
// shuts down its sending side and reads, dropping what comes, until the server's FIN, for at most
// closeTimeoutMs; what the server still writes meanwhile meets no closed socket. A server that
// never closes is cut at the limit, with a FIN all the same.
TEST_F(ChannelTest, AfterTheClosingHandshakeTheServerClosesTcpFirst) {
    struct Case {
        const char* name;
        bool serverCloses;  // the server's close frame; otherwise the client's
        bool serverEndsTcp;
    };
    const Case cases[] = {
        {"our close, the server's FIN 150 ms after its answer", false, true},
        {"the server's close, its FIN 150 ms after our answer", true, true},
        {"our close, a server that never closes TCP", false, false},
        {"the server's close, a server that never closes TCP", true, false},
    };
    const QByteArray late = RawWebSocketServer::ping("dopo la chiusura");
    for (const Case& c : cases) {
        LogCapture log;
        ends = 0;
        server.tcpCloseAfterMs = c.serverEndsTcp ? 150 : 60'000;
        auto channel = openChannel();
        channel->closeTimeoutMs = c.serverEndsTcp ? 10'000 : 300;
        QElapsedTimer sinceClose;
        sinceClose.start();
        if (c.serverCloses) {
            server.write(RawWebSocketServer::close(1001));
            // The client's answer, then its FIN: the server closes only later.
            ASSERT_TRUE(waitFor([&] { return server.closeReceived().has_value(); })) << c.name;
        } else {
            channel->close();
            ASSERT_TRUE(waitFor([&] { return server.framesOf(0x8).size() == 1; })) << c.name;
        }
        if (c.serverEndsTcp) {
            ASSERT_TRUE(waitFor([&] { return server.clientClosedTcp(); })) << c.name;
            EXPECT_TRUE(server.clientClosedFirst()) << c.name;
            // The client is still reading: what the server writes now is dropped, not reset.
            EXPECT_EQ(ends, 0) << c.name << ": ended before the server closed TCP";
            ASSERT_TRUE(server.write(late)) << c.name;
            ASSERT_TRUE(waitFor([&] { return server.ended(); })) << c.name;
            EXPECT_EQ(server.clientTcpEnd(), RawWebSocketServer::TcpEnd::fin) << c.name;
            ASSERT_TRUE(waitFor([&] { return ends == 1; })) << c.name;
        } else {
            ASSERT_TRUE(waitFor([&] { return ends == 1; })) << c.name;
            EXPECT_LT(sinceClose.elapsed(), 5000) << c.name << ": cut at the limit";
            EXPECT_EQ(server.clientTcpEnd(), RawWebSocketServer::TcpEnd::fin) << c.name;
            server.abortConnection();
        }
        EXPECT_FALSE(channel->failed()) << c.name;
        EXPECT_EQ(channel->closedByServer(), c.serverCloses) << c.name;
        EXPECT_EQ(
            log.count(c.serverCloses ? "WebSocket closed by the server with code 1001 (going away)"
                                     : "WebSocket closed by the monitor with code 1000 (normal closure); "
                                       "the server answered"),
            1)
            << c.name << "\n"
            << log.text();
    }
    server.tcpCloseAfterMs = 0;
}

// A message beyond the bound closes the connection with 1009 at the header of the frame that
// passes it, before its payload comes: in one frame of more than 64 MiB or in fragments. One at
// the bound is taken, in one frame and in fragments.
TEST_F(ChannelTest, AMessageBeyondTheBoundClosesWith1009BeforeItsPayloadComes) {
    struct Case {
        const char* name;
        std::uint64_t bound;
        QByteArray bytes;
        bool taken;
    };
    const QByteArray piece(400, 'x');
    const std::uint64_t sixtyFour = std::uint64_t(64) << 20;
    const Case cases[] = {
        {"one frame of 64 MiB and a byte, its header alone", sixtyFour,
         RawWebSocketServer::frame({.length = sixtyFour + 1}), false},
        {"fragments, the last one's header alone", 1000,
         RawWebSocketServer::text(piece, false) + RawWebSocketServer::continuation(piece, false) +
             RawWebSocketServer::frame({.opcode = 0x0, .length = 201}),
         false},
        {"one frame at the bound", 1000, RawWebSocketServer::text(QByteArray(1000, 'x')), true},
        {"fragments at the bound", 1000,
         RawWebSocketServer::text(piece, false) + RawWebSocketServer::continuation(piece, false) +
             RawWebSocketServer::continuation(QByteArray(200, 'x'), true),
         true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        messages.clear();
        ends = 0;
        auto channel = openChannel(c.bound);
        server.write(c.bytes);
        if (c.taken) {
            ASSERT_TRUE(waitFor([&] { return messages.size() == 1; })) << c.name;
            EXPECT_EQ(messages[0], std::string(1000, 'x')) << c.name;
            EXPECT_TRUE(channel->isOpen()) << c.name;
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return ends == 1; })) << c.name;
        ASSERT_TRUE(waitFor([&] { return server.closeReceived().has_value(); })) << c.name;
        EXPECT_EQ(server.closeReceived(), 1009) << c.name;
        EXPECT_TRUE(messages.empty()) << c.name;
        EXPECT_EQ(log.count("Refused a message of more than " + std::to_string(c.bound) +
                            " bytes: WebSocket closed by the monitor with code 1009 (message too big)"),
                  1)
            << c.name << "\n"
            << log.text();
    }
}

// However the connection ends, the log says how, with the close code and reason.
TEST_F(ChannelTest, EveryEndIsLoggedWithItsCodeAndReason) {
    enum class How { serverCloses, serverCuts, weClose, weCloseAndNoAnswer };
    struct Case {
        const char* name;
        How how;
        QByteArray bytes;
        bool failed;
        std::optional<int> answer;  // the client's close frame
        std::string line;
    };
    const Case cases[] = {
        {"the server closes", How::serverCloses, RawWebSocketServer::close(1000, "fine servizio"), false,
         1000, R"(WebSocket closed by the server with code 1000 (normal closure), reason "fine servizio")"},
        {"the server goes away", How::serverCloses, RawWebSocketServer::close(1001), false, 1001,
         "WebSocket closed by the server with code 1001 (going away)"},
        {"the server closes with a code of its own", How::serverCloses,
         RawWebSocketServer::close(4321, "è chiuso"), false, 4321,
         R"(WebSocket closed by the server with code 4321, reason "è chiuso")"},
        {"the server closes without a code", How::serverCloses, RawWebSocketServer::close(std::nullopt),
         false, 1000, "WebSocket closed by the server with code 1005 (no code given)"},
        {"the server cuts",
         How::serverCuts,
         {},
         true,
         std::nullopt,
         "WebSocket cut without a closing handshake (1006): The remote host closed the connection"},
        {"we close",
         How::weClose,
         {},
         false,
         1000,
         "WebSocket closed by the monitor with code 1000 (normal closure); the server answered"},
        {"we close and the server never answers",
         How::weCloseAndNoAnswer,
         {},
         false,
         1000,
         "WebSocket closed by the monitor with code 1000 (normal closure); the server did not answer within "
         "200 ms: "
         "cut"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        ends = 0;
        server.answersClose = c.how != How::weCloseAndNoAnswer;
        auto channel = openChannel();
        channel->closeTimeoutMs = 200;
        if (c.how == How::serverCloses) server.write(c.bytes);
        if (c.how == How::serverCuts) server.abortConnection();
        if (c.how == How::weClose || c.how == How::weCloseAndNoAnswer) channel->close();
        ASSERT_TRUE(waitFor([&] { return ends == 1; })) << c.name;
        EXPECT_EQ(channel->failed(), c.failed) << c.name;
        EXPECT_EQ(channel->closedByServer(), c.how == How::serverCloses) << c.name;
        if (c.answer) {
            ASSERT_TRUE(waitFor([&] { return server.closeReceived().has_value(); })) << c.name;
            EXPECT_EQ(server.closeReceived(), c.answer) << c.name;
        }
        EXPECT_EQ(log.count(c.line), 1) << c.name << "\n" << log.text();
        EXPECT_EQ(ends, 1) << c.name;
    }
    server.answersClose = true;

    // A connection that cannot be made.
    quint16 refusing = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
        refusing = probe.serverPort();
    }
    LogCapture log;
    WebSocketChannel channel;
    int ended = 0;
    QObject::connect(&channel, &WebSocketChannel::ended, [&] { ++ended; });
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/ws").arg(refusing));
    channel.open(url);
    ASSERT_TRUE(waitFor([&] { return ended == 1; }));
    EXPECT_TRUE(channel.failed());
    EXPECT_EQ(log.count("WebSocket to " + url.toString().toStdString() + " not opened: Connection refused"),
              1)
        << log.text();
}

// The slots of a message may write, close and let the channel go.
TEST_F(ChannelTest, ASlotMayWriteCloseAndDeleteTheChannel) {
    auto* channel = new WebSocketChannel();
    QPointer<WebSocketChannel> alive(channel);
    std::vector<std::string> seen;
    QObject::connect(channel, &WebSocketChannel::textMessageReceived, [&](const std::string& m) {
        seen.push_back(m);
        if (seen.size() > 1) return;
        EXPECT_TRUE(channel->sendText("letto: " + m));
        channel->close();
        EXPECT_FALSE(channel->sendText("dopo la chiusura"));
    });
    QObject::connect(channel, &WebSocketChannel::ended, [&] { channel->deleteLater(); });
    channel->open(server.url());
    ASSERT_TRUE(waitFor([&] { return server.isConnected(); }));
    ASSERT_TRUE(waitFor(
        [&] { return server.write(RawWebSocketServer::text("uno") + RawWebSocketServer::text("due")); }));
    ASSERT_TRUE(waitFor([&] { return !alive; }));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "uno");
    ASSERT_TRUE(waitFor([&] { return server.closeReceived().has_value(); }));
    EXPECT_EQ(server.frames()[0].payload, "letto: uno");
    EXPECT_EQ(server.closeReceived(), 1000);
    EXPECT_EQ(server.frames().size(), 2u);
}

// What a server may send together with a message that the client answers, against what the client
// does meanwhile: the channel ends once, with the close code the standard gives; a frame goes out
// only when the channel took it, whole and before the client's close, and one it refused never.
TEST_F(ChannelTest, AServersCloseOrFailureWhileTheClientAnswersEndsTheChannelOnce) {
    enum class Act { answers, sendsTwice, closes, aborts, deletesLater };
    struct Server {
        const char* name;
        QByteArray after;    // written with the question, at once
        int answer;          // the code of the client's close frame
        std::uint16_t code;  // the channel's close code
        bool failed;
        bool takesAnswers;  // whether the channel is still open when the client answers
    };
    const QByteArray big(3 << 20, 'x');
    const Server servers[] = {
        {"a close with 1000", RawWebSocketServer::close(1000, "chiuso"), 1000, 1000, false, false},
        {"a close with 1001", RawWebSocketServer::close(1001), 1001, 1001, false, false},
        {"a close with no code", RawWebSocketServer::close(std::nullopt), 1000, 1005, false, false},
        {"a reserved bit", RawWebSocketServer::frame({.payload = "Caffè", .rsv = 4}), 1002, 1002, true,
         false},
        {"a reserved opcode", RawWebSocketServer::frame({.opcode = 0x3, .payload = "x"}), 1002, 1002, true,
         false},
        {"a continuation with no start", RawWebSocketServer::continuation("Caffè", true), 1002, 1002, true,
         false},
        {"a message of 3 MiB, then a close", RawWebSocketServer::text(big) + RawWebSocketServer::close(1000),
         1000, 1000, false, true},
    };
    const std::pair<Act, const char*> acts[] = {{Act::answers, "answers"},
                                                {Act::sendsTwice, "sends twice"},
                                                {Act::closes, "closes"},
                                                {Act::aborts, "aborts"},
                                                {Act::deletesLater, "deletes the channel later"}};
    for (const Server& s : servers) {
        for (const auto& [act, actName] : acts) {
            const std::string name = std::string(s.name) + ", the client " + actName;
            auto* channel = new WebSocketChannel();
            QPointer<WebSocketChannel> alive(channel);
            int ended = 0;
            std::vector<std::string> received;
            std::vector<QByteArray> taken;  // what sendText took
            std::vector<bool> accepted;
            QObject::connect(channel, &WebSocketChannel::ended, [&] { ++ended; });
            QObject::connect(channel, &WebSocketChannel::textMessageReceived, [&](const std::string& m) {
                received.push_back(m);
                if (received.size() > 1) return;
                const auto send = [&](const char* text) {
                    accepted.push_back(channel->sendText(text));
                    if (accepted.back()) taken.push_back(text);
                };
                switch (act) {
                    case Act::answers:
                        send("risposta");
                        break;
                    case Act::sendsTwice:
                        send("risposta");
                        send("seconda");
                        break;
                    case Act::closes:
                        channel->close();
                        break;
                    case Act::aborts:
                        channel->abort();
                        break;
                    case Act::deletesLater:
                        send("risposta");
                        channel->deleteLater();
                        break;
                }
            });
            channel->open(server.url());
            ASSERT_TRUE(km::test::waitForEvents([&] { return channel->isOpen() && server.isConnected(); }))
                << name;
            ASSERT_TRUE(server.write(RawWebSocketServer::text("domanda") + s.after)) << name;
            ASSERT_TRUE(km::test::waitForEvents([&] { return !server.isConnected(); }, 10000)) << name;
            if (act != Act::aborts && act != Act::deletesLater) {
                ASSERT_TRUE(km::test::waitForEvents([&] { return ended > 0; })) << name;
            }
            km::test::drainEvents();

            ASSERT_FALSE(received.empty()) << name;
            EXPECT_EQ(received[0], "domanda") << name;
            if (received.size() > 1) {
                EXPECT_EQ(received[1].size(), big.size()) << name;
            }
            for (const bool a : accepted) EXPECT_EQ(a, s.takesAnswers) << name;
            // Only what the channel took reaches the server, in its order, before the close frame.
            std::vector<QByteArray> texts;
            bool afterClose = false;
            for (const km::test::RawFrame& f : server.frames()) {
                EXPECT_FALSE(afterClose) << name << ": a frame after the client's close";
                if (f.opcode == 0x8) afterClose = true;
                if (f.opcode == 0x1) texts.push_back(f.payload);
            }
            if (act == Act::aborts || act == Act::deletesLater) {
                // Cut: what the socket had not yet written may be lost with it, and no signal comes.
                EXPECT_LE(texts.size(), taken.size()) << name;
                EXPECT_LE(ended, 1) << name;
                EXPECT_EQ(received.size(), 1u) << name << ": nothing handed on after the abort";
            } else {
                EXPECT_EQ(texts, taken) << name;
                EXPECT_EQ(ended, 1) << name;
                EXPECT_EQ(server.closeReceived(), s.answer) << name;
                EXPECT_EQ(channel->closeCode(), s.code) << name;
                EXPECT_EQ(channel->failed(), s.failed) << name;
            }
            if (act == Act::aborts) {
                EXPECT_EQ(ended, 0) << name;
            }
            if (act == Act::deletesLater) {
                EXPECT_FALSE(alive) << name;
            }
            delete alive.data();
        }
    }
}

// A close reason longer than a close frame holds (123 bytes) is cut where a character starts, so
// that what goes out is still UTF-8.
TEST_F(ChannelTest, ALongCloseReasonIsCutWhereACharacterStarts) {
    struct Case {
        const char* name;
        std::string reason;
        std::size_t sent;
    };
    std::string twoByte;
    while (twoByte.size() < 200) twoByte += "è";
    const Case cases[] = {
        {"123 bytes", std::string(123, 'a'), 123},
        {"122 bytes and a character of two", std::string(122, 'a') + "è", 122},
        {"121 bytes and a character of three", std::string(121, 'a') + "€", 121},
        {"120 bytes and a character of four", std::string(120, 'a') + "🍝", 120},
        {"characters of two, 200 bytes", twoByte, 122},
    };
    for (const Case& c : cases) {
        auto channel = openChannel();
        channel->close(WebSocketChannel::normalClosure, c.reason);
        ASSERT_TRUE(waitFor([&] { return server.closeReceived().has_value(); })) << c.name;
        EXPECT_EQ(server.closeReceived(), 1000) << c.name;
        EXPECT_EQ(server.closeReasonReceived().toStdString(), c.reason.substr(0, c.sent)) << c.name;
        EXPECT_TRUE(QString::fromUtf8(server.closeReasonReceived()).toUtf8() == server.closeReasonReceived())
            << c.name;
        ASSERT_TRUE(waitFor([&] { return channel->state() == WebSocketChannel::State::closed; })) << c.name;
        EXPECT_EQ(channel->closeReason(), c.reason.substr(0, c.sent)) << c.name;
    }
}

// An abort from a slot hands on nothing more: not the message read with the one being handed on,
// nor the end.
TEST_F(ChannelTest, AnAbortFromASlotHandsOnNothingMore) {
    auto channel = openChannel();
    QObject::connect(channel.get(), &WebSocketChannel::textMessageReceived, [&] { channel->abort(); });
    server.write(RawWebSocketServer::text("uno") + RawWebSocketServer::text("due") +
                 RawWebSocketServer::close(1000));
    ASSERT_TRUE(waitFor([&] { return !messages.empty(); }));
    ASSERT_TRUE(waitFor([&] { return !server.isConnected(); }));
    km::test::drainEvents();
    EXPECT_EQ(messages, std::vector<std::string>{"uno"});
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(channel->state(), WebSocketChannel::State::closed);
}

// An exception out of the channel's own work (here the room for a frame that a channel without a
// bound cannot make) fails the connection with 1011; the channel still ends, once.
TEST_F(ChannelTest, AFailureInsideTheChannelsWorkFailsTheConnectionWith1011) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer stops the process at an allocation it cannot make instead of throwing";
#endif
    LogCapture log;
    auto channel = openChannel(std::numeric_limits<std::uint64_t>::max());
    channel->closeTimeoutMs = 200;
    server.write(RawWebSocketServer::frame({.payload = "Caffè", .length = std::uint64_t(1) << 62}));
    ASSERT_TRUE(waitFor([&] { return ends == 1; }));
    ASSERT_TRUE(waitFor([&] { return server.closeReceived().has_value(); }));
    EXPECT_EQ(server.closeReceived(), 1011);
    EXPECT_TRUE(channel->failed());
    EXPECT_EQ(channel->closeCode(), 1011);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(log.count(": WebSocket closed by the monitor with code 1011 (internal error)"), 1)
        << log.text();
    EXPECT_TRUE(log.contains("The monitor could not go on with the connection: ")) << log.text();
    km::test::drainEvents();
    EXPECT_EQ(ends, 1);
}
