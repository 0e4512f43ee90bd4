#include "link/custom_jrpc_peer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include "foundation/json.h"
#include "link/jrpc_client.h"
#include "link/json_rpc_error.h"
#include "link_test_support.h"
#include "support/pos_server/loopback_pos_server.h"

namespace json = km::json;
using namespace std::chrono_literals;
using km::CustomJRPCPeer;
using km::JsonRpcStateError;
using km::test::LogCapture;
using km::test::LoopbackPosServer;
using km::test::PosAnswer;
using km::test::taskResult;
using km::test::waitFor;

namespace {

// The hello reply: the JSON text of {"host", "jwt"}.
PosAnswer helloWith(const char* object) {
    return PosAnswer::withResult(boost::json::string(object));
}

class PeerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        makePeer();
    }
    void makePeer() {
        peer =
            std::make_unique<CustomJRPCPeer>(QHostAddress(QHostAddress::LocalHost), &client, server.port());
        peer->clock = clock.function();
        peer->disconnectCheckIntervalMs = 3600 * 1000;  // the tests run the checks themselves
        // A wait that a loaded machine meets: no greeting here is slow on purpose.
        peer->helloTimeoutMs = 5000;
        // The back-off at a fiftieth of its length: 5 ms plus 2 ms per attempt, at most 20 ms.
        peer->reconnectBaseDelayMs = 5;
        peer->reconnectStepMs = 2;
        peer->reconnectMaxDelayMs = 20;
        QObject::connect(peer.get(), &CustomJRPCPeer::connectionStatus,
                         [this](bool up) { statuses.push_back(up); });
    }
    void TearDown() override {
        peer.reset();
        km::test::drainEvents();
    }

    void connectAndGreet() {
        auto connecting = peer->connect();
        ASSERT_EQ(taskResult(connecting), peer.get());
        ASSERT_TRUE(waitFor([&] { return peer->isConnected(); }));
    }

    boost::json::value replyTo(std::int64_t id) {
        EXPECT_TRUE(waitFor([&] { return server.reply(id).has_value(); })) << "no reply to " << id;
        auto frame = server.reply(id);
        return frame ? frame->json : boost::json::value();
    }

    // A ping from the server, answered.
    void ping(std::int64_t counter) { replyTo(server.sendPing(counter)); }

    LoopbackPosServer server;
    km::JRPCClient client{1};
    km::test::ManualClock clock;
    std::unique_ptr<CustomJRPCPeer> peer;
    std::vector<bool> statuses;
};

}  // namespace

TEST(CustomJRPCPeerUri, IsTheServerAddressOnPort4321AndPathWs) {
    km::JRPCClient client{1};
    EXPECT_EQ(CustomJRPCPeer(QHostAddress("192.168.1.20"), &client).uri().toString(),
              "ws://192.168.1.20:4321/ws");
    EXPECT_EQ(CustomJRPCPeer(std::nullopt, &client).uri().toString(), "ws://localhost:4321/ws");
    EXPECT_EQ(CustomJRPCPeer(QHostAddress("fe80::1"), &client).uri().toString(), "ws://[fe80::1]:4321/ws");
}

TEST(CustomJRPCPeerBackOff, GrowsBy100MsFrom250MsToAtMost1000Ms) {
    km::JRPCClient client{1};
    CustomJRPCPeer peer(std::nullopt, &client);
    const int delays[] = {250, 350, 450, 550, 650, 750, 850, 950, 1000, 1000, 1000};
    for (int attempt = 0; attempt < int(std::size(delays)); ++attempt)
        EXPECT_EQ(peer.reconnectDelayMs(attempt), delays[attempt]) << attempt;
    EXPECT_EQ(peer.reconnectDelayMs(1 << 30), 1000);
}

TEST_F(PeerTest, HelloMarksTheLinkUpAndKeepsTheFirstToken) {
    connectAndGreet();
    EXPECT_EQ(server.lastPath(), "/ws");
    EXPECT_EQ(statuses, std::vector<bool>{true});
    EXPECT_EQ(peer->reconnectCount(), 1);
    EXPECT_EQ(peer->pendingHellos(), 0);
    EXPECT_EQ(client.accessToken(), "hello-token");
    ASSERT_EQ(server.requests("hello").size(), 1u);
    EXPECT_EQ(server.requests("hello")[0].text, R"({"jsonrpc":"2.0","method":"hello","id":0})");

    // A later greeting with another token, one without and one with an empty token change nothing.
    for (const char* hello :
         {R"({"host":"pos","jwt":"other"})", R"({"host":"pos"})", R"({"host":"pos","jwt":""})"}) {
        server.answer("hello", helloWith(hello));
        server.closeClients();
        ASSERT_TRUE(waitFor([&] { return statuses.size() >= 2 && statuses.back(); })) << hello;
        statuses.clear();
        EXPECT_EQ(client.accessToken(), "hello-token") << hello;
    }
    EXPECT_EQ(peer->reconnectCount(), 4);
}

TEST_F(PeerTest, AGreetingWithoutTokenLeavesTheClientWithout) {
    server.answer("hello", helloWith(R"({"host":"pos"})"));
    connectAndGreet();
    EXPECT_EQ(client.accessToken(), std::nullopt);
}

TEST_F(PeerTest, AFailedHelloResetsAndTheNextAttemptGreetsAgain) {
    struct Case {
        const char* name;
        PosAnswer first;
    };
    const Case cases[] = {
        {"error", PosAnswer::withError(-32000, "Non pronto")},
        {"object instead of text", PosAnswer::withResult(boost::json::object{{"host", "pos"}})},
        {"text that is not an object", helloWith("[1]")},
        {"never", PosAnswer::silent()},
    };
    for (const auto& c : cases) {
        LoopbackPosServer local;
        ASSERT_TRUE(local.listen());
        CustomJRPCPeer p(QHostAddress(QHostAddress::LocalHost), &client, local.port());
        p.helloTimeoutMs = 300;
        p.reconnectBaseDelayMs = 5;
        std::vector<bool> seen;
        QObject::connect(&p, &CustomJRPCPeer::connectionStatus, [&](bool up) { seen.push_back(up); });
        int hellos = 0;
        local.script("hello", [&](const boost::json::value&) {
            // Only the first greeting may run out; the next one has a wait that a loaded machine meets.
            p.helloTimeoutMs = 5000;
            return ++hellos == 1 ? c.first : helloWith(R"({"host":"pos"})");
        });
        auto connecting = p.connect();
        taskResult(connecting);
        // Greeted in the end, after the failed greeting was told as a reset. A busy machine may also
        // let the first greeting run out before the server has it (one connection more).
        ASSERT_TRUE(waitFor([&] { return p.isConnected(); })) << c.name;
        ASSERT_GE(seen.size(), 2u) << c.name;
        EXPECT_FALSE(seen.front()) << c.name;
        EXPECT_TRUE(seen.back()) << c.name;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 1) << c.name;
        EXPECT_GE(hellos, 2) << c.name;
        // The failed greeting counts until the good one's connection has lasted; then a drop is
        // reconnected to after the shortest delay.
        EXPECT_GE(p.reconnectAttempt(), 1) << c.name;
        p.connectionLasted(p.connection());
        EXPECT_EQ(p.reconnectAttempt(), 0) << c.name;
        LogCapture log;
        local.closeClients();
        ASSERT_TRUE(waitFor([&] { return log.contains("Scheduling reconnect attempt #"); })) << c.name;
        EXPECT_EQ(log.count("Scheduling reconnect attempt #1 in 5ms"), 1) << c.name << "\n" << log.text();
        EXPECT_TRUE(waitFor([&] { return p.isConnected(); })) << c.name;
    }
}

TEST_F(PeerTest, ALinkCutDuringTheGreetingIsLoggedAsSuch) {
    LogCapture log;
    int hellos = 0;
    server.script("hello", [&](const boost::json::value&) {
        if (++hellos > 1) return helloWith(R"({"host":"pos"})");
        QTimer::singleShot(0, &server, [&] { server.abortClients(); });
        return PosAnswer::silent();
    });
    auto connecting = peer->connect();
    taskResult(connecting);
    ASSERT_TRUE(waitFor([&] { return peer->isConnected(); }));
    EXPECT_EQ(log.count("Error is the link closed while the greeting was awaited"), 1);
    EXPECT_FALSE(log.contains("the hello reply is not a text"));
}

TEST_F(PeerTest, PingIsAnsweredPongAndABadCounterInvalidParams) {
    connectAndGreet();
    EXPECT_FALSE(peer->disconnectDetectorStarted());
    for (const char* params : {R"({"c":"1"})", R"({"c":1.5})", R"({})", R"({"c":null})"}) {
        const boost::json::value reply = replyTo(server.call("ping", json::parse(params)));
        EXPECT_EQ(reply.at("error").at("code").as_int64(), -32602) << params;
    }
    // A bad ping changes nothing.
    EXPECT_FALSE(peer->disconnectDetectorStarted());
    EXPECT_EQ(peer->lastPingCounter(), std::nullopt);

    const std::int64_t id = server.sendPing(41);
    EXPECT_EQ(json::serialize(replyTo(id)),
              R"({"jsonrpc":"2.0","result":"pong","id":)" + std::to_string(id) + "}");
    EXPECT_TRUE(peer->disconnectDetectorStarted());
    EXPECT_EQ(peer->lastPingCounter(), 41);
}

// A message beyond the limit closes the connection before the peer holds it, and the log says why;
// the next connection greets again. One at the limit is taken.
TEST_F(PeerTest, AMessageBeyondTheLimitClosesTheConnectionAndIsNotHandled) {
    LogCapture log;
    EXPECT_EQ(peer->maxMessageBytes, 64 << 20);
    peer->maxMessageBytes = 1 << 16;
    connectAndGreet();
    const auto pingOfSize = [&](std::size_t size, std::int64_t counter) {
        std::string frame = R"({"jsonrpc":"2.0","method":"ping","params":{"c":)" + std::to_string(counter) +
                            R"(,"pad":""},"id":)" + std::to_string(counter) + "}";
        frame.insert(frame.find(R"(""})") + 1, size - frame.size(), 'x');
        return frame;
    };
    server.sendText(pingOfSize(std::size_t(1) << 16, 7));
    ASSERT_TRUE(waitFor([&] { return server.reply(7).has_value(); }));
    EXPECT_EQ(peer->lastPingCounter(), 7);

    server.sendText(pingOfSize((std::size_t(1) << 16) + 1, 8));
    ASSERT_TRUE(waitFor([&] { return statuses.size() >= 2 && !statuses[1]; }));
    EXPECT_FALSE(server.reply(8).has_value());
    EXPECT_EQ(peer->lastPingCounter(), 7);
    EXPECT_EQ(log.count("Refused a message of more than 65536 bytes: "), 1);
    ASSERT_TRUE(waitFor([&] { return server.requests("hello").size() == 2 && peer->isConnected(); }));
    // The limit holds on every new connection.
    EXPECT_EQ(peer->connection()->channel()->maxMessageBytes, 1u << 16);
}

// A message of more values than the limit is answered as one that is not JSON before its values
// take their memory, and the log names its size and why; the link stays up. One at the limit is
// handled.
TEST_F(PeerTest, AMessageOfMoreValuesThanTheLimitIsRefusedAndTheLinkStaysUp) {
    LogCapture log;
    EXPECT_EQ(peer->maxMessageValues, std::size_t(1) << 22);
    peer->maxMessageValues = 100;
    connectAndGreet();
    // Seven values around the zeros: the message, its three texts, the parameters, "c" and the list.
    const auto pingOfValues = [](std::size_t values, std::int64_t counter) {
        std::string zeros;
        for (std::size_t i = 7; i < values; ++i) zeros += zeros.empty() ? "0" : ",0";
        return R"({"jsonrpc":"2.0","method":"ping","params":{"c":)" + std::to_string(counter) +
               R"(,"pad":[)" + zeros + R"(]},"id":)" + std::to_string(counter) + "}";
    };
    server.sendText(pingOfValues(100, 7));
    EXPECT_EQ(json::serialize(replyTo(7)), R"({"jsonrpc":"2.0","result":"pong","id":7})");

    const std::string refused = pingOfValues(101, 8);
    const std::size_t framesBefore = server.frames().size();
    server.sendText(refused);
    ASSERT_TRUE(waitFor([&] { return server.frames().size() == framesBefore + 1; }));
    EXPECT_EQ(server.frames().back().text,
              R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Invalid JSON."},"id":null})");
    EXPECT_EQ(
        log.count("Refused a message of " + std::to_string(refused.size()) + " bytes: more than 100 values"),
        1);
    EXPECT_EQ(peer->lastPingCounter(), 7);

    EXPECT_EQ(replyTo(server.sendPing(9)).at("result"), boost::json::value("pong"));
    EXPECT_EQ(statuses, std::vector<bool>{true});
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(PeerTest, PacketLossIsLoggedWhenACounterIsSkippedAlsoAcrossReconnects) {
    LogCapture log;
    connectAndGreet();
    ping(1);
    ping(2);
    EXPECT_FALSE(log.contains("packet loss"));
    server.closeClients();
    ASSERT_TRUE(waitFor([&] { return statuses.size() == 3; }));
    ping(7);
    ping(8);
    EXPECT_EQ(log.count("... packet loss with server (2/7) !!"), 1);
    EXPECT_EQ(log.count("packet loss"), 1);
}

TEST_F(PeerTest, SilenceOfMoreThanTenWholeSecondsClosesAndReconnects) {
    connectAndGreet();
    ping(1);
    clock.advance(10900ms);
    peer->pingCheck();
    km::test::drainEvents();
    EXPECT_TRUE(peer->isConnected());
    EXPECT_EQ(server.connectionCount(), 1);

    clock.advance(100ms);  // 11 s of silence
    peer->pingCheck();
    ASSERT_TRUE(waitFor([&] { return statuses.size() == 3; }));
    EXPECT_EQ(statuses, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(server.requests("hello").size(), 2u);
}

TEST_F(PeerTest, TheDetectorRunsOnItsOwnAfterTheFirstPing) {
    peer->disconnectCheckIntervalMs = 5;
    connectAndGreet();
    ping(1);
    clock.advance(11s);
    ASSERT_TRUE(waitFor([&] { return statuses.size() == 3; }));
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST_F(PeerTest, ALongRequestStretchesTheSilenceLimitToOneHundredSeconds) {
    server.answer("getTables", PosAnswer::silent());
    server.answer("getOperators", PosAnswer::silent());
    connectAndGreet();
    ping(1);
    auto tables = peer->sendLongRequest("getTables", boost::json::object{});
    ASSERT_TRUE(waitFor([&] { return server.requests("getTables").size() == 1; }));
    EXPECT_TRUE(peer->longOperationInProgress());

    clock.advance(100s);
    peer->pingCheck();
    km::test::drainEvents();
    EXPECT_TRUE(peer->isConnected());
    EXPECT_EQ(server.connectionCount(), 1);

    clock.advance(1s);
    peer->pingCheck();
    EXPECT_THROW(taskResult(tables), JsonRpcStateError);
    ASSERT_TRUE(waitFor([&] { return statuses.size() == 3; }));
    EXPECT_FALSE(peer->longOperationInProgress());

    // An ordinary request does not stretch the limit.
    ping(2);
    auto operators = peer->sendRequest("getOperators");
    ASSERT_TRUE(waitFor([&] { return server.requests("getOperators").size() == 1; }));
    clock.advance(11s);
    peer->pingCheck();
    EXPECT_EQ(taskResult(operators), std::nullopt);  // the closing failed it: no result
    ASSERT_TRUE(waitFor([&] { return statuses.size() == 5; }));
}

TEST_F(PeerTest, ALongRequestAfterAReconnectStillStretchesTheSilenceLimit) {
    server.answer("getTables", PosAnswer::silent());
    connectAndGreet();
    ping(1);
    // Requests of the first session end after it was reset: they count no more.
    auto before = peer->sendLongRequest("getTables", boost::json::object{});
    auto ordinary = peer->sendRequest("getTables");
    ASSERT_TRUE(waitFor([&] { return server.requests("getTables").size() == 2; }));
    server.closeClients();
    ASSERT_TRUE(waitFor([&] { return statuses.size() == 3; }));
    EXPECT_THROW(taskResult(before), JsonRpcStateError);
    EXPECT_EQ(taskResult(ordinary), std::nullopt);
    EXPECT_EQ(peer->requestsInProgress(), 0);
    EXPECT_FALSE(peer->longOperationInProgress());

    ping(2);
    auto tables = peer->sendLongRequest("getTables", boost::json::object{});
    ASSERT_TRUE(waitFor([&] { return server.requests("getTables").size() == 3; }));
    EXPECT_EQ(peer->requestsInProgress(), 1);
    EXPECT_TRUE(peer->longOperationInProgress());
    clock.advance(50s);
    peer->pingCheck();
    km::test::drainEvents();
    EXPECT_TRUE(peer->isConnected());
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_FALSE(tables.isReady());
}

// A server silent past the ordinary limit is told at once, whatever is pending: while a long
// request keeps the connection open, until the server is heard again (a "ping" or a notification);
// otherwise just before the connection closes, and it ends with the session.
TEST_F(PeerTest, ASilenceIsToldPastTheOrdinaryLimitWhateverIsPendingUntilTheServerIsHeard) {
    server.answer("addOrder", PosAnswer::silent());
    std::vector<std::string> told;
    QObject::connect(peer.get(), &CustomJRPCPeer::serverSilent,
                     [&](bool silent) { told.push_back(silent ? "silent" : "heard"); });
    QObject::connect(peer.get(), &CustomJRPCPeer::connectionStatus,
                     [&](bool up) { told.push_back(up ? "up" : "down"); });
    connectAndGreet();
    told.clear();
    ping(1);
    auto order = peer->sendLongRequest("addOrder", boost::json::object{});
    ASSERT_TRUE(waitFor([&] { return server.requests("addOrder").size() == 1; }));

    clock.advance(10900ms);
    peer->pingCheck();
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(peer->isServerSilent());
    clock.advance(100ms);  // 11 s: past the ordinary limit, within the long request's
    peer->pingCheck();
    peer->pingCheck();
    EXPECT_EQ(told, std::vector<std::string>{"silent"}) << "told once";
    EXPECT_TRUE(peer->isServerSilent());
    km::test::drainEvents();
    EXPECT_TRUE(peer->isConnected()) << "the connection stays open for the long request";
    EXPECT_EQ(server.connectionCount(), 1);

    ping(2);
    EXPECT_EQ(told, (std::vector<std::string>{"silent", "heard"}));
    clock.advance(11s);
    peer->pingCheck();
    peer->updateLastPacketReceived();  // a notification
    EXPECT_EQ(told, (std::vector<std::string>{"silent", "heard", "silent", "heard"}));
    EXPECT_FALSE(order.isReady());

    // Past the long request's limit the connection closes; the silence ends with the session.
    clock.advance(101s);
    peer->pingCheck();
    ASSERT_TRUE(waitFor([&] { return statuses.size() == 3; }));
    EXPECT_EQ(told, (std::vector<std::string>{"silent", "heard", "silent", "heard", "silent", "down", "heard",
                                              "up"}));
    EXPECT_FALSE(peer->isServerSilent());
    EXPECT_THROW(taskResult(order), std::exception);

    // With nothing pending the silence is told as the connection closes.
    told.clear();
    ping(3);
    clock.advance(11s);
    peer->pingCheck();
    ASSERT_TRUE(waitFor([&] { return statuses.size() == 5; }));
    EXPECT_EQ(told, (std::vector<std::string>{"silent", "down", "heard", "up"}));
}

TEST_F(PeerTest, RequestsAreCountedAndFailuresOfOrdinaryOnesGiveNoResult) {
    server.answer("getConfig", PosAnswer::withResult(boost::json::object{{"shopCode", "S1"}}));
    server.answer("getRooms", PosAnswer::withError(-32000, "Sale assenti"));
    server.answer("addOrder", PosAnswer::withError(-32001, "Ordine rifiutato"));
    connectAndGreet();

    auto config = peer->sendRequest("getConfig", boost::json::object{{"version", "1.0"}});
    EXPECT_EQ(peer->requestsInProgress(), 1);
    EXPECT_EQ(json::serialize(*taskResult(config)), R"({"shopCode":"S1"})");
    auto rooms = peer->sendRequest("getRooms");
    EXPECT_EQ(taskResult(rooms), std::nullopt);
    auto order = peer->sendLongRequest("addOrder", boost::json::object{});
    EXPECT_THROW(taskResult(order), km::JsonRpcError);
    EXPECT_EQ(peer->requestsInProgress(), 0);
    EXPECT_FALSE(peer->longOperationInProgress());
}

TEST_F(PeerTest, ARequestWithoutAnOpenConnectionFailsAtOnce) {
    auto before = peer->sendRequest("getConfig");
    ASSERT_TRUE(before.isReady());
    EXPECT_THROW(taskResult(before), JsonRpcStateError);
    auto beforeLong = peer->sendLongRequest("addOrder", boost::json::object{});
    EXPECT_THROW(taskResult(beforeLong), JsonRpcStateError);
    EXPECT_EQ(peer->requestsInProgress(), 0);
    EXPECT_FALSE(peer->longOperationInProgress());
}

TEST_F(PeerTest, ReconnectsBackOffOneAtATimeUntilAGreetingSucceeds) {
    LogCapture log;
    // The first eleven connects cannot open their channel.
    int opened = 0;
    peer->channelFactory = [&](const QUrl& uri) -> km::WebSocketChannel* {
        if (++opened <= 11) throw std::runtime_error("no network");
        return CustomJRPCPeer::createWebSocketChannel(uri);
    };
    auto connecting = peer->connect();
    taskResult(connecting);
    ASSERT_TRUE(waitFor([&] { return peer->isConnected(); }));
    EXPECT_EQ(opened, 12);
    const int tenths[] = {250, 350, 450, 550, 650, 750, 850, 950, 1000, 1000, 1000};
    for (int n = 0; n < 11; ++n) {
        const std::string line = "Scheduling reconnect attempt #" + std::to_string(n + 1) + " in " +
                                 std::to_string(tenths[n] / 50) + "ms";
        EXPECT_EQ(log.count(line), 1) << line;
    }
    EXPECT_EQ(log.count("WebSocket connect() failed synchronously: no network"), 11);
    // The greeting alone does not set the schedule back; a connection that has lasted does.
    EXPECT_EQ(peer->reconnectAttempt(), 11);
    clock.advance(std::chrono::milliseconds(peer->lastingConnectionMs));

    // Two failures of one connection in a row (the greeting refused, then the socket cut)
    // make one reconnect, which starts from the shortest delay again.
    int refused = 0;
    server.script("hello", [&](const boost::json::value&) {
        if (refused++ > 0) return helloWith(R"({"host":"pos"})");
        QTimer::singleShot(0, &server, [&] { server.abortClients(); });
        return PosAnswer::withError(-32000, "Non pronto");
    });
    const int connectionsBefore = server.connectionCount();
    server.closeClients();
    ASSERT_TRUE(waitFor([&] { return refused == 2 && peer->isConnected(); }));
    EXPECT_EQ(log.count("Reconnect already scheduled; skipping new schedule"), 1);
    EXPECT_EQ(server.connectionCount(), connectionsBefore + 2);
    EXPECT_EQ(log.count("Scheduling reconnect attempt #1 in 5ms"), 2);
    EXPECT_EQ(log.count("Scheduling reconnect attempt #2 in 7ms"), 2);
}

TEST_F(PeerTest, ClosingForAReconnectDoesNotScheduleAnother) {
    LogCapture log;
    connectAndGreet();
    auto again = peer->connect();  // closes the open connection first
    taskResult(again);
    ASSERT_TRUE(waitFor([&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses, (std::vector<bool>{true, true}));
    EXPECT_TRUE(log.contains("Socket closed normally. No retry of session"));
    EXPECT_FALSE(log.contains("Scheduling reconnect"));
    EXPECT_EQ(server.connectionCount(), 2);
}

// The monitor quits: an open connection closes with 1001 ("going away"), which the server reads,
// and the close completes once the server has answered; nothing reconnects afterwards, also when
// the server had closed first and a reconnect was pending.
TEST_F(PeerTest, GoingAwayClosesWith1001AndNothingReconnects) {
    for (const bool serverClosedFirst : {false, true}) {
        SCOPED_TRACE(serverClosedFirst ? "a reconnect pending" : "the connection open");
        makePeer();
        const std::size_t closesBefore = server.closeCodes().size();
        const int connectionsBefore = server.connectionCount();
        LogCapture log;
        connectAndGreet();
        if (serverClosedFirst) {
            server.closeClients();
            ASSERT_TRUE(waitFor([&] { return peer->pendingReconnectDelayMs().has_value(); }));
        }
        auto leaving = peer->goAway();
        taskResult(leaving);
        EXPECT_TRUE(peer->goingAway());
        EXPECT_FALSE(peer->pendingReconnectDelayMs().has_value());
        ASSERT_TRUE(peer->connection()->isClosed());
        ASSERT_TRUE(waitFor([&] { return server.closeCodes().size() == closesBefore + 1; }));
        EXPECT_EQ(server.closeCodes().back(), serverClosedFirst ? 1000 : 1001);
        if (!serverClosedFirst) {
            EXPECT_EQ(log.count("The monitor quits: closing the link with the server"), 1) << log.text();
            EXPECT_EQ(
                log.count("WebSocket closed by the monitor with code 1001 (going away); the server answered"),
                1)
                << log.text();
            EXPECT_EQ(log.count("Socket closed normally. No retry of session"), 1) << log.text();
        }
        // Well past the longest reconnect delay (20 ms here): no connection is opened.
        QTest::qWait(200);
        EXPECT_EQ(server.connectionCount(), connectionsBefore + 1);
        EXPECT_EQ(log.count("Scheduling reconnect"), serverClosedFirst ? 1 : 0) << log.text();
    }
}

// A server that greets every connection and closes it at once: each drop counts as an attempt, so
// the delays grow as the table says (here at a fiftieth of their length, a minute being 1.2 s) and
// the server sees at most 70 connections a minute, where a delay set back by every greeting made
// one every 250 ms, 240 a minute, each with a full reload.
TEST_F(PeerTest, AServerThatGreetsAndDropsEveryConnectionSeesAtMost70AMinute) {
    LogCapture log;
    server.script("hello", [&](const boost::json::value&) {
        QTimer::singleShot(0, &server, [&] { server.closeClients(); });
        return helloWith(R"({"host":"pos"})");
    });
    constexpr qint64 kMinuteMs = 60'000 / 50;
    QElapsedTimer elapsed;
    std::vector<qint64> arrivals;
    // Counted while the test runs: a connection still on its way when it ends (the fixture's server
    // takes it while the loop drains) must not reach `arrivals` once they are gone.
    QObject counting;
    QObject::connect(&server, &LoopbackPosServer::clientConnected, &counting,
                     [&] { arrivals.push_back(elapsed.elapsed()); });
    elapsed.start();
    // The loop runs on its own for the minute: waitFor would rest between its rounds.
    QEventLoop minute;
    QTimer::singleShot(kMinuteMs, &minute, &QEventLoop::quit);
    auto connecting = peer->connect();
    minute.exec();
    ASSERT_TRUE(waitFor([&] { return arrivals.size() > 12; }));

    EXPECT_LE(std::count_if(arrivals.begin(), arrivals.end(), [&](qint64 at) { return at <= kMinuteMs; }),
              70);
    // Each connection came at least the delay of its attempt after the one before (whole
    // milliseconds, so one less), and the delays grew from the shortest to the longest.
    for (std::size_t n = 1; n < arrivals.size(); ++n)
        EXPECT_GE(arrivals[n] - arrivals[n - 1], peer->reconnectDelayMs(int(n) - 1) - 1) << n;
    for (int attempt = 1; attempt <= 12; ++attempt) {
        const std::string line = "Scheduling reconnect attempt #" + std::to_string(attempt) + " in " +
                                 std::to_string(peer->reconnectDelayMs(attempt - 1)) + "ms";
        EXPECT_EQ(log.count(line), 1) << line;
    }
    EXPECT_EQ(peer->reconnectDelayMs(11), peer->reconnectMaxDelayMs);
}

// A server that greets and drops connections until it works again is reached by the reconnect
// that the schedule has pending, which never waits more than the longest delay. The greeting alone
// does not set the schedule back; a connection that has lasted 10 s does, so the next drop waits
// the shortest delay again; one that drops just before counts as an attempt.
TEST_F(PeerTest, AServerThatWorksAgainIsReachedAndALastingConnectionSetsTheScheduleBack) {
    LogCapture log;
    int drops = 10;
    server.script("hello", [&](const boost::json::value&) {
        if (drops-- > 0) QTimer::singleShot(0, &server, [&] { server.closeClients(); });
        return helloWith(R"({"host":"pos"})");
    });
    const auto scheduled = [&](int attempt) {
        return log.count("Scheduling reconnect attempt #" + std::to_string(attempt) + " in " +
                         std::to_string(peer->reconnectDelayMs(attempt - 1)) + "ms");
    };
    auto connecting = peer->connect();
    taskResult(connecting);
    ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 11 && peer->isConnected(); }));
    for (int attempt = 1; attempt <= 10; ++attempt) EXPECT_EQ(scheduled(attempt), 1) << attempt;
    EXPECT_EQ(peer->reconnectDelayMs(9), peer->reconnectMaxDelayMs);
    EXPECT_EQ(peer->reconnectAttempt(), 10);
    km::test::drainEvents();
    EXPECT_EQ(server.openConnections(), 1);

    clock.advance(std::chrono::milliseconds(peer->lastingConnectionMs - 1));
    server.closeClients();
    ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 12 && peer->isConnected(); }));
    EXPECT_EQ(scheduled(11), 1);

    clock.advance(std::chrono::milliseconds(peer->lastingConnectionMs));
    server.closeClients();
    ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 13 && peer->isConnected(); }));
    EXPECT_EQ(scheduled(1), 2);
    EXPECT_EQ(peer->reconnectAttempt(), 1);
}
