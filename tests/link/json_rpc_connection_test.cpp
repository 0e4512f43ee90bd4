#include "link/json_rpc_connection.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <QSignalSpy>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include "foundation/json.h"
#include "link/json_rpc_error.h"
#include "link_test_support.h"
#include "support/pos_server/loopback_pos_server.h"
#include "support/pos_server/raw_web_socket_server.h"

namespace json = km::json;
using km::JsonRpcConnection;
using km::JsonRpcError;
using km::JsonRpcParameters;
using km::JsonRpcStateError;
using km::WebSocketChannel;
using km::test::LoopbackPosServer;
using km::test::PosAnswer;
using km::test::taskResult;
using km::test::waitFor;

namespace {

QCoro::Task<boost::json::value> answerWith(boost::json::value v) {
    co_return v;
}

class JsonRpcConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        auto* channel = new WebSocketChannel();
        channel->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.port())));
        connection = std::make_unique<JsonRpcConnection>(channel);
    }
    // Replies are frames too: they are handled once the connection listens.
    void listen() { connection->listen(); }
    void TearDown() override {
        connection.reset();
        km::test::drainEvents();
    }

    // The reply the client gave to the server's request with that id.
    boost::json::value replyTo(std::int64_t id) {
        EXPECT_TRUE(waitFor([&] { return server.reply(id).has_value(); })) << "no reply to " << id;
        auto frame = server.reply(id);
        return frame ? frame->json : boost::json::value();
    }

    void checkHandedOnPartsOutlive(bool readerWaiting);

    LoopbackPosServer server;
    std::unique_ptr<JsonRpcConnection> connection;
};

}  // namespace

TEST_F(JsonRpcConnectionTest, RequestsWrittenBeforeTheSocketConnectsGoOutWithNumericIds) {
    server.script("echo", [](const boost::json::value& params) { return PosAnswer::withResult(params); });
    listen();
    // Both are written while the socket is still connecting.
    auto named = connection->sendRequest("echo", boost::json::object{{"printer", "Cucina"}});
    auto positional = connection->sendRequest("echo", boost::json::array{"SN1", true});
    auto none = connection->sendRequest("echo");
    EXPECT_EQ(json::serialize(taskResult(named)), R"({"printer":"Cucina"})");
    EXPECT_EQ(json::serialize(taskResult(positional)), R"(["SN1",true])");
    EXPECT_TRUE(taskResult(none).is_null());

    const auto frames = server.requests("echo");
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].text, R"({"jsonrpc":"2.0","method":"echo","params":{"printer":"Cucina"},"id":0})");
    EXPECT_EQ(frames[1].text, R"({"jsonrpc":"2.0","method":"echo","params":["SN1",true],"id":1})");
    EXPECT_EQ(frames[2].text, R"({"jsonrpc":"2.0","method":"echo","id":2})");
}

TEST_F(JsonRpcConnectionTest, AnErrorReplyFailsTheRequestWithItsCodeAndMessage) {
    server.answer("getConfig", PosAnswer::withError(-32000, "Configurazione assente"));
    listen();
    auto request = connection->sendRequest("getConfig", boost::json::object{{"version", "1.0"}});
    try {
        taskResult(request);
        FAIL() << "no error";
    } catch (const JsonRpcError& e) {
        EXPECT_EQ(e.code(), -32000);
        EXPECT_EQ(e.message(), "Configurazione assente");
        EXPECT_STREQ(e.what(), "JSON-RPC error -32000: Configurazione assente");
    }
}

TEST_F(JsonRpcConnectionTest, AnswersTheMethodsTheServerCalls) {
    connection->registerMethod("ping", [](JsonRpcParameters p) {
        const std::int64_t c = p.integer("c");
        return answerWith(boost::json::string("pong " + std::to_string(c)));
    });
    connection->registerMethod("fails", [](JsonRpcParameters) -> QCoro::Task<boost::json::value> {
        throw JsonRpcError(-32010, "Stampante assente");
    });
    connection->registerMethod("breaks", [](JsonRpcParameters) -> QCoro::Task<boost::json::value> {
        throw std::runtime_error("printer: expected text, got number");
    });
    int notified = 0;
    connection->registerMethod("note", [&](JsonRpcParameters) {
        ++notified;
        return answerWith(nullptr);
    });
    connection->listen();
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 1; }));

    struct Case {
        const char* method;
        const char* params;
        const char* reply;
    };
    const Case cases[] = {
        {"ping", R"({"c":7})", R"({"jsonrpc":"2.0","result":"pong 7","id":ID})"},
        {"ping", R"({"c":"7"})",
         R"({"jsonrpc":"2.0","error":{"code":-32602,"message":"Parameter \"c\" for method \"ping\" must be an integer."},"id":ID})"},
        {"ping", R"({"c":7.5})",
         R"({"jsonrpc":"2.0","error":{"code":-32602,"message":"Parameter \"c\" for method \"ping\" must be an integer."},"id":ID})"},
        {"ping", R"({})",
         R"({"jsonrpc":"2.0","error":{"code":-32602,"message":"Request for method \"ping\" is missing required parameter \"c\"."},"id":ID})"},
        {"ping", R"([7])",
         R"({"jsonrpc":"2.0","error":{"code":-32602,"message":"Parameters for method \"ping\" must be passed by name."},"id":ID})"},
        {"nobody", R"({})",
         R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"Unknown method \"nobody\"."},"id":ID})"},
        {"fails", R"({})",
         R"({"jsonrpc":"2.0","error":{"code":-32010,"message":"Stampante assente"},"id":ID})"},
        {"breaks", R"({})",
         R"({"jsonrpc":"2.0","error":{"code":-32603,"message":"printer: expected text, got number"},"id":ID})"},
    };
    for (const auto& c : cases) {
        const std::int64_t id = server.call(c.method, json::parse(c.params));
        std::string expected = c.reply;
        expected.replace(expected.find("ID"), 2, std::to_string(id));
        EXPECT_EQ(json::serialize(replyTo(id)), expected) << c.method << " " << c.params;
    }

    // A notification runs the method and is never answered, even for an unknown method.
    const std::size_t framesBefore = server.frames().size();
    server.notifyClient("note", boost::json::object{});
    server.notifyClient("nobody", boost::json::object{});
    const std::int64_t last = server.call("ping", boost::json::object{{"c", 8}});
    replyTo(last);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(server.frames().size(), framesBefore + 1);
}

// A message much longer than the pieces in which its text is read keeps every character, also a
// character of two UTF-16 units cut between two pieces.
TEST_F(JsonRpcConnectionTest, ALongMessageReadsWholeWhereverItsPiecesAreCut) {
    connection->registerMethod("echo", [](JsonRpcParameters p) { return answerWith(p.at("t")); });
    connection->listen();
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 1; }));
    std::string pasta;
    for (int n = 0; n < 70'000; ++n) pasta += "🍝";
    // One of the two falls with a character's halves on each side of a cut between pieces.
    for (const std::string& text : {"è" + pasta + "€", "xè" + pasta + "€"}) {
        const std::int64_t id = server.call("echo", boost::json::object{{"t", text}});
        EXPECT_EQ(replyTo(id).at("result"), boost::json::value(text));
    }
}

// What a message hands on, a reply's result, an error's data and a request's parameters, stays
// whole after the message, after the messages that follow it and after the connection; an error
// keeps nothing of its message's memory, as it may be kept long. With `readerWaiting`, a reply
// with a reader is awaited all along, so that every message is read on the thread's arena.
void JsonRpcConnectionTest::checkHandedOnPartsOutlive(bool readerWaiting) {
    server.answer("getKitchenOrders", PosAnswer::silent());
    std::optional<QCoro::Task<boost::json::value>> waiting;
    if (readerWaiting)
        waiting.emplace(connection->sendRequest("getKitchenOrders", std::nullopt, [](const auto&) {}));
    const std::string long_(200, 'x');
    const boost::json::value payload = {{"rows", {{{"name", "Carbonara " + long_}, {"n", 2}}, {{"n", 1.5}}}},
                                        {"note", long_}};
    const std::string payloadText = json::serialize(payload);
    server.script("echo", [](const boost::json::value& params) { return PosAnswer::withResult(params); });
    server.answer("print", PosAnswer::silent());
    std::vector<JsonRpcParameters> keptParams;
    connection->registerMethod("keep", [&](JsonRpcParameters p) {
        keptParams.push_back(std::move(p));
        return answerWith(nullptr);
    });
    listen();
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 1; }));

    auto echoed = connection->sendRequest("echo", payload);
    const boost::json::value result = taskResult(echoed);
    auto printing = connection->sendRequest("print");
    ASSERT_TRUE(waitFor([&] { return server.requests("print").size() == 1; }));
    const std::int64_t printId = server.requests("print")[0].json.at("id").as_int64();
    server.sendText(R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"Carta finita","data":)" +
                    payloadText + R"(},"id":)" + std::to_string(printId) + "}");
    std::optional<JsonRpcError> error;
    try {
        taskResult(printing);
    } catch (const JsonRpcError& e) {
        error = e;
    }
    server.notifyClient("keep", payload);
    replyTo(server.call("keep", payload));
    // More messages of the same shape and other texts come and go, then the connection.
    const std::string other(200, 'y');
    for (int i = 0; i < 3; ++i) {
        auto later = connection->sendRequest(
            "echo", boost::json::object{{"rows", {{{"name", "Carbonara " + other}, {"n", i}}, {{"n", 2.5}}}},
                                        {"note", other}});
        taskResult(later);
        server.notifyClient("echo", {{"note", other}, {"rows", {other, other}}});
    }
    connection.reset();
    km::test::drainEvents();

    EXPECT_EQ(json::serialize(result), payloadText);
    ASSERT_TRUE(error && error->data());
    EXPECT_EQ(json::serialize(*error->data()), payloadText);
    EXPECT_EQ(error->data()->storage().get(), boost::json::storage_ptr().get());
    ASSERT_EQ(keptParams.size(), 2u);
    for (const JsonRpcParameters& p : keptParams) EXPECT_EQ(json::serialize(p.value()), payloadText);
    // Nothing handed on lives on the thread's arena, which every read takes again.
    const json::ThreadArena probe;
    EXPECT_NE(result.storage().get(), probe.storage().get());
    for (const JsonRpcParameters& p : keptParams) EXPECT_NE(p.value().storage().get(), probe.storage().get());
}

TEST_F(JsonRpcConnectionTest, WhatAMessageHandsOnOutlivesTheMessageAndTheConnection) {
    checkHandedOnPartsOutlive(false);
}

TEST_F(JsonRpcConnectionTest, WhatAMessageHandsOnOutlivesItWhileAReplyWithAReaderIsAwaited) {
    checkHandedOnPartsOutlive(true);
}

// A reply with a reader is read where it arrives, before the request completes, which then gives
// null; an error reply fails the request and is never read; the reader's records are whole after
// the messages that follow.
TEST_F(JsonRpcConnectionTest, AReaderReadsItsReplyBeforeTheRequestCompletes) {
    server.script("echo", [](const boost::json::value& params) { return PosAnswer::withResult(params); });
    server.answer("print", PosAnswer::withError(-32000, "Carta finita"));
    listen();
    std::vector<std::string> names;
    int reads = 0;
    const auto readNames = [&](const boost::json::value& result) {
        ++reads;
        for (const auto& row : result.at("rows").as_array()) names.emplace_back(row.at("name").as_string());
    };
    const std::string long_(100, 'x');
    auto echoed = connection->sendRequest(
        "echo", boost::json::object{{"rows", {{{"name", "Carbonara " + long_}}, {{"name", "Amatriciana"}}}}},
        readNames);
    EXPECT_TRUE(taskResult(echoed).is_null());
    auto printing = connection->sendRequest("print", std::nullopt, readNames);
    EXPECT_THROW(taskResult(printing), JsonRpcError);
    for (int i = 0; i < 3; ++i) {
        auto later =
            connection->sendRequest("echo", boost::json::object{{"rows", boost::json::array{}}}, readNames);
        taskResult(later);
    }
    EXPECT_EQ(reads, 4);
    EXPECT_EQ(names, (std::vector<std::string>{"Carbonara " + long_, "Amatriciana"}));
}

TEST_F(JsonRpcConnectionTest, MalformedFramesAreAnsweredWithTheirErrors) {
    connection->listen();
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 1; }));
    const std::pair<const char*, const char*> cases[] = {
        {"{not json", R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Invalid JSON."},"id":null})"},
        {"[1,2]",
         R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Request must be an object."},"id":null})"},
        {R"({"jsonrpc":"1.0","method":"ping","id":5})",
         R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Request must speak JSON-RPC 2.0."},"id":5})"},
        {R"({"jsonrpc":"2.0","method":"ping","params":3,"id":6})",
         R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Request params must be a list or a map."},"id":6})"},
    };
    for (const auto& [frame, reply] : cases) {
        const std::size_t before = server.frames().size();
        server.sendText(frame);
        ASSERT_TRUE(waitFor([&] { return server.frames().size() == before + 1; })) << frame;
        EXPECT_EQ(server.frames().back().text, reply) << frame;
    }
}

// A reply refused for its number of values cannot be told from the other messages: while requests
// wait, the link closes with 1009 as for a message of too many bytes, and they fail as unanswered
// instead of waiting for ever. With no request waiting, such a message is answered as not JSON and
// the link stays up (CustomJRPCPeer's tests).
TEST_F(JsonRpcConnectionTest, AReplyOfMoreValuesThanTheBoundClosesTheLinkAndItsRequestsFailUnanswered) {
    km::test::LogCapture log;
    connection->maxMessageValues = 100;
    server.answer("getKitchenOrders", PosAnswer::silent());
    server.answer("getRooms", PosAnswer::silent());
    listen();
    QSignalSpy ended(connection.get(), &JsonRpcConnection::ended);
    int reads = 0;
    auto orders = connection->sendRequest("getKitchenOrders", boost::json::object{{"printer", "Cucina"}},
                                          [&](const boost::json::value&) { ++reads; });
    auto rooms = connection->sendRequest("getRooms");
    ASSERT_TRUE(waitFor([&] { return server.requests("getRooms").size() == 1; }));
    const std::int64_t id = server.requests("getKitchenOrders")[0].json.at("id").as_int64();
    std::string zeros = "0";
    for (int i = 0; i < 100; ++i) zeros += ",0";
    const std::string reply =
        R"({"jsonrpc":"2.0","result":[)" + zeros + R"(],"id":)" + std::to_string(id) + "}";
    server.sendText(reply);
    for (auto* request : {&orders, &rooms}) {
        try {
            taskResult(*request);
            ADD_FAILURE() << "no failure";
        } catch (const km::JsonRpcUnansweredError&) {
        }
    }
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(connection->isClosed());
    ASSERT_TRUE(waitFor([&] { return server.closeCodes().size() == 1; }));
    EXPECT_EQ(server.closeCodes(), std::vector<int>{1009});
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(
        log.count("Refused a message of " + std::to_string(reply.size()) + " bytes: more than 100 values"),
        1);
    EXPECT_EQ(log.count("Closing the link with 1009: 2 requests wait for replies"), 1);
    EXPECT_EQ(
        log.count("WebSocket closed by the monitor with code 1009 (message too big), reason \"more than 100 "
                  "values\"; the server answered"),
        1);
}

TEST_F(JsonRpcConnectionTest, ClosingFailsWaitingRequestsAndLaterOnesAtOnce) {
    server.answer("getTables", PosAnswer::silent());
    listen();
    QSignalSpy ended(connection.get(), &JsonRpcConnection::ended);
    auto waiting = connection->sendRequest("getTables", boost::json::object{});
    ASSERT_TRUE(waitFor([&] { return server.requests("getTables").size() == 1; }));
    EXPECT_EQ(connection->pendingRequestCount(), 1);

    server.closeClients();
    EXPECT_THROW(taskResult(waiting), JsonRpcStateError);
    EXPECT_TRUE(connection->isClosed());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended[0][0].toBool());  // a closing handshake is a normal end

    auto late = connection->sendRequest("getTables", boost::json::object{});
    EXPECT_TRUE(late.isReady());
    EXPECT_THROW(taskResult(late), JsonRpcStateError);
    EXPECT_EQ(server.requests("getTables").size(), 1u);
}

// A request whose frame went out may have been carried out by the other side when the connection
// ends before its reply; one that never left the connection has not.
TEST(JsonRpcConnectionEnd, AWaitingRequestTellsWhetherItHadLeft) {
    LoopbackPosServer server;
    ASSERT_TRUE(server.listen());
    server.answer("addOrder", PosAnswer::silent());
    quint16 refusing = 0;
    {
        LoopbackPosServer probe;
        ASSERT_TRUE(probe.listen());
        refusing = probe.port();
    }
    enum class End { serverCloses, serverCuts, weClose, neverConnects };
    struct Case {
        const char* name;
        End end;
        bool left;
    };
    const Case cases[] = {{"the server closes", End::serverCloses, true},
                          {"the server cuts", End::serverCuts, true},
                          {"our own close", End::weClose, true},
                          {"a socket that never connects", End::neverConnects, false}};
    for (const Case& c : cases) {
        const std::size_t before = server.requests("addOrder").size();
        auto* channel = new WebSocketChannel();
        const quint16 port = c.end == End::neverConnects ? refusing : server.port();
        channel->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
        JsonRpcConnection connection(channel);
        connection.listen();
        auto request = connection.sendRequest("addOrder", boost::json::object{});
        if (c.left) {
            ASSERT_TRUE(waitFor([&] { return server.requests("addOrder").size() == before + 1; }));
        }
        if (c.end == End::serverCloses) server.closeClients();
        if (c.end == End::serverCuts) server.abortClients();
        if (c.end == End::weClose) connection.close();
        try {
            taskResult(request);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const JsonRpcStateError& e) {
            EXPECT_EQ(dynamic_cast<const km::JsonRpcUnansweredError*>(&e) != nullptr, c.left) << c.name;
        }
        ASSERT_TRUE(waitFor([&] { return connection.isClosed(); }));
    }
}

// A request made once the server's close has been read (here by the method that the server called
// right before its close) is never sent: it fails as such, not as one the server may have taken.
TEST(JsonRpcConnectionEnd, ARequestMadeOnceTheServersCloseIsReadFailsAsNeverSent) {
    LoopbackPosServer server;
    ASSERT_TRUE(server.listen());
    auto* channel = new WebSocketChannel();
    channel->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.port())));
    JsonRpcConnection connection(channel);
    std::optional<QCoro::Task<boost::json::value>> request;
    connection.registerMethod("ping", [&](JsonRpcParameters) {
        request.emplace(connection.sendRequest("addOrder", boost::json::object{}));
        return answerWith("pong");
    });
    connection.listen();
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 1; }));
    server.pingAndGoAway(1);
    ASSERT_TRUE(waitFor([&] { return request.has_value(); }));
    try {
        taskResult(*request);
        ADD_FAILURE() << "no failure";
    } catch (const JsonRpcStateError& e) {
        EXPECT_EQ(dynamic_cast<const km::JsonRpcUnansweredError*>(&e), nullptr) << e.what();
    }
    ASSERT_TRUE(waitFor([&] { return connection.isClosed(); }));
    EXPECT_EQ(channel->closeCode(), 1001);
    EXPECT_TRUE(server.requests("addOrder").empty());
}

TEST_F(JsonRpcConnectionTest, ACutConnectionEndsWithAnError) {
    QSignalSpy ended(connection.get(), &JsonRpcConnection::ended);
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 1; }));
    server.abortClients();
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
    EXPECT_TRUE(ended[0][0].toBool());
    EXPECT_FALSE(ended[0][1].toString().isEmpty());
}

TEST_F(JsonRpcConnectionTest, OurOwnCloseIsANormalEndAndCompletes) {
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 1; }));
    QSignalSpy ended(connection.get(), &JsonRpcConnection::ended);
    auto closing = connection->close();
    taskResult(closing);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended[0][0].toBool());
    auto again = connection->close();  // already closed: completes at once
    taskResult(again);
}

TEST(JsonRpcConnectionRefused, ASocketThatCannotConnectEndsWithAnError) {
    // A port that nobody listens on: bind one and let it go.
    quint16 port = 0;
    {
        LoopbackPosServer probe;
        ASSERT_TRUE(probe.listen());
        port = probe.port();
    }
    auto* channel = new WebSocketChannel();
    channel->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
    JsonRpcConnection connection(channel);
    QSignalSpy ended(&connection, &JsonRpcConnection::ended);
    auto request = connection.sendRequest("hello");
    EXPECT_THROW(taskResult(request), JsonRpcStateError);
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
    EXPECT_TRUE(ended[0][0].toBool());
}

// A server that completes the WebSocket opening handshake and then never says anything again,
// not even to a closing handshake: a peer behind a dead network.
TEST(JsonRpcConnectionMute, ClosingAPeerThatNeverAnswersStillEnds) {
    km::test::LogCapture log;
    km::test::RawWebSocketServer mute;
    ASSERT_TRUE(mute.listen());
    mute.answersClose = false;
    auto* channel = new WebSocketChannel();
    channel->closeTimeoutMs = 300;
    channel->open(mute.url());
    JsonRpcConnection connection(channel);
    ASSERT_TRUE(waitFor([&] { return channel->isOpen(); }));
    auto pending = connection.sendRequest("hello");
    auto closing = connection.close();
    taskResult(closing, 2000);
    EXPECT_TRUE(connection.isClosed());
    EXPECT_THROW(taskResult(pending), JsonRpcStateError);
    ASSERT_TRUE(mute.closeReceived().has_value());
    EXPECT_EQ(mute.closeReceived(), 1000);
    EXPECT_EQ(log.count("WebSocket closed by the monitor with code 1000 (normal closure); the server did not "
                        "answer within 300 ms: cut"),
              1);
}
