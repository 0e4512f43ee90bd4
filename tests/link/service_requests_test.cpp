// The requests of the monitor to the server, each against the loopback server over a real
// WebSocket.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "client_fixture.h"
#include "foundation/json.h"
#include "foundation/memory_storage.h"
#include "link/json_rpc_error.h"
#include "link/reply_error.h"
#include "link/state/table_orderss.h"
#include "model/catalogue/sell_departments.h"
#include "model/config/configuration.h"
#include "model/orders/order.h"
#include "model/orders/order_fixtures.h"
#include "model/shop/terminal.h"
#include "support/log_capture.h"

namespace json = km::json;
using km::JRPCClient;
using km::test::PosAnswer;
using km::test::taskResult;
using km::test::waitFor;

namespace {

// Configuration, SellDepartments and Terminal are process-wide, so the fixture resets them around
// each test; otherwise a shop code or a registered terminal from one test would be seen by the
// next.
class RequestTest : public km::test::ClientTest {
  protected:
    void SetUp() override {
        ClientTest::SetUp();
        km::Configuration::resetForTests();
        km::Terminal::resetForTests();
    }
    void TearDown() override {
        ClientTest::TearDown();
        km::Configuration::resetForTests();
        // Loading a configuration also fills the departments, so they are emptied here along with
        // it.
        km::SellDepartments::resetForTests();
        km::Terminal::resetForTests();
    }
    // The parameters of the only request of the method.
    std::string sentParams(const std::string& method) {
        // The request crosses a real socket, so it may not have reached the server yet when the
        // caller asks; the wait covers that gap.
        EXPECT_TRUE(waitFor([&] { return !server.requests(method).empty(); })) << method;
        const auto frames = server.requests(method);
        // Exactly one request is expected, so this helper suits a method called once so far in the
        // test. After a second call, read the last frame from the server directly.
        EXPECT_EQ(frames.size(), 1u) << method;
        return frames.empty() ? "" : json::serialize(frames.back().params());
    }
    std::size_t stored(const std::string& storeName) {
        // The cast is to a reference: should the storage run on another backend, it throws
        // std::bad_cast and the test fails instead of counting nothing.
        auto& backend = dynamic_cast<km::InMemoryStorageBackend&>(km::MemoryStorage::instance().backend());
        std::size_t n = 0;
        // The slash belongs to the prefix, so a store whose name merely begins with the same
        // letters is not counted.
        for (const auto& [key, record] : backend.entries())
            if (key.starts_with(storeName + "/")) ++n;
        return n;
    }
    // The text of the failure of the task.
    template <class T>
    std::string failureOf(QCoro::Task<T>& task) {
        // The text starts with the type that was caught, so expectations check both the kind of
        // failure and its message. The state error is tried before the general JSON-RPC error, so
        // it keeps its own label even if both handlers could take it. An exception of another type
        // passes through and fails the test.
        try {
            taskResult(task);
        } catch (const km::ReplyError& e) {
            return std::string("ReplyError: ") + e.what();
        } catch (const km::JsonRpcStateError& e) {
            return std::string("StateError: ") + e.what();
        } catch (const km::JsonRpcError& e) {
            return std::string("JsonRpcError: ") + e.what();
        }
        return "no failure";
    }
};

}  // namespace

TEST_F(RequestTest, TheConfigurationFillsTheSettingsAndTheSellDepartments) {
    // The shop is empty and no departments are listed, which is the case that falls back to the
    // test departments checked at the end.
    server.configuration = json::parse(R"({"shop":{},"shopCode":"SHOP-7","enableLogging":true})");
    linkTo();
    auto config = client->getConfig("2.4.1");
    km::Configuration* configuration = taskResult(config);
    EXPECT_EQ(sentParams("getConfig"), R"({"version":"2.4.1"})");
    // An assertion, because getConfig can return null and the next lines dereference the pointer.
    // It must be the shared instance, not a separate object.
    ASSERT_EQ(configuration, &km::Configuration::instance());
    EXPECT_EQ(configuration->shopCode, "SHOP-7");
    EXPECT_TRUE(configuration->enableLogging);
    // A configuration without departments loads the test departments.
    EXPECT_GT(km::SellDepartments::instance().size(), 0u);
}

TEST_F(RequestTest, RegistrationSendsTheSerialAndTypeNameAndMakesTheReplyCurrent) {
    // The configuration knows this serial only as a terminal of another type.
    server.configuration = json::parse(R"({"shop":{},"terminals":[{"sn":"34EF56","type":"POS"}]})");
    linkTo();
    auto config = client->getConfig("1");
    taskResult(config);
    // The server echoes the parameters and adds a description. That description exists nowhere on
    // the client beforehand, so finding it in the current terminal proves that the reply was taken
    // over.
    server.script("registerTerminalWithCloning", [](const boost::json::value& params) {
        boost::json::object terminal = params.as_object();
        terminal["description"] = "Cucina 1";
        return PosAnswer::withResult(terminal);
    });
    km::Terminal me;
    me.sn = "34EF56";
    me.type = km::TerminalType::KitchenMonitor;
    auto registering = client->registerTerminalWithCloning(me);
    EXPECT_TRUE(taskResult(registering));
    EXPECT_EQ(sentParams("registerTerminalWithCloning"), R"({"sn":"34EF56","type":"KitchenMonitor"})");
    EXPECT_EQ(km::Terminal::me()->description, "Cucina 1");
    // The type sent and echoed wins over the POS type that the configuration lists for the same
    // serial.
    EXPECT_EQ(km::Terminal::me()->type, km::TerminalType::KitchenMonitor);

    // A terminal without serial or type sends nulls; a refusal gives false and keeps the terminal.
    server.answer("registerTerminalWithCloning", PosAnswer::withError(-32000, "Rifiutato"));
    auto refused = client->registerTerminalWithCloning(km::Terminal());
    EXPECT_FALSE(taskResult(refused));
    // Two registrations have been sent by now, so the last frame is read directly; sentParams
    // would fail on its count of one.
    EXPECT_EQ(json::serialize(server.requests("registerTerminalWithCloning").back().params()),
              R"({"sn":null,"type":null})");
    EXPECT_EQ(km::Terminal::me()->description, "Cucina 1");
}

TEST_F(RequestTest, OperatorsRoomsAndTablesAreReadInReplyOrder) {
    server.operators = json::parse(
        R"([{"uuid":"op-1","createdAt":"2024-01-01T08:00:00Z","firstName":"Anna"},
            {"uuid":"op-2","createdAt":"2024-01-01T08:00:00Z","firstName":"Bruno"}])");
    server.rooms = json::parse(R"([{"_id":"sala-1","description":"Sala"}])");
    server.tables = json::parse(
        R"([{"_id":"t1","createdAt":"2024-01-01T08:00:00Z"},{"_id":"t2","createdAt":"2024-01-01T08:00:00Z"}])");
    linkTo();

    auto operators = client->getOperators();
    const auto list = taskResult(operators);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].firstName, "Bruno");
    // Operators are asked with null parameters, whereas the tables further down are asked with an
    // empty object; the two forms are not interchangeable here.
    EXPECT_EQ(sentParams("getOperators"), "null");

    auto rooms = client->getRooms();
    EXPECT_EQ(taskResult(rooms).size(), 1u);
    EXPECT_EQ(stored("rooms"), 1u);
    // An empty list empties the stored rooms.
    server.rooms = boost::json::array{};
    // The second load has to replace the store, not merge into it: with a merge, sala-1 would
    // remain and the count below would be 1.
    auto none = client->getRooms();
    EXPECT_TRUE(taskResult(none).empty());
    EXPECT_EQ(stored("rooms"), 0u);

    auto tables = client->getTables();
    EXPECT_EQ(taskResult(tables).size(), 2u);
    EXPECT_EQ(sentParams("getTables"), "{}");
    EXPECT_EQ(stored("tables"), 2u);
    km::TableStatusStream* first = client->tableStatusStream("t1");
    ASSERT_NE(first, nullptr);
    // Every stream is made anew, also for a table whose id did not change.
    QPointer<km::TableStatusStream> old(first);
    // t1 stays, t2 goes and t3 is new, so one reload covers a kept, a removed and an added table.
    server.tables = json::parse(
        R"([{"_id":"t1","createdAt":"2024-01-01T08:00:00Z"},{"_id":"t3","createdAt":"2024-01-01T08:00:00Z"}])");
    auto again = client->getTables();
    taskResult(again);
    // Lets pending events run first, so that a deletion deferred to the event loop has happened
    // before the old pointer is checked.
    km::test::drainEvents();
    EXPECT_TRUE(old.isNull());
    EXPECT_NE(client->tableStatusStream("t1"), nullptr);
    EXPECT_EQ(client->tableStatusStream("t2"), nullptr);
    // The streams of t1 and t3; one left over from t2 would make it 3.
    EXPECT_EQ(client->tableStatusStreamCount(), 2u);
}

TEST_F(RequestTest, KitchenOrdersAreAskedByPrinterAndReadInReplyOrder) {
    // The text is kept in a variable because it serves twice, as part of the server's answer and
    // as the source of the expected order.
    const std::string first = R"({"id":"ko-1","createdAt":"2024-03-05T19:05:00.000Z","order":)" +
                              km::test::orderFixture(km::test::rowFixture()) + "}";
    // The second record has neither a creation date nor an order, so both must be optional when a
    // kitchen order is read.
    server.kitchenOrders["Cucina"] =
        json::parse("[" + first + R"(,{"id":"ko-2","type":"tableClear","relatedOrderIds":["order-1"]}])");
    linkTo();
    km::TableOrderss holder;
    auto loading = holder.getKitchenOrders(*client, "Cucina");
    const std::vector<km::KitchenOrder> orders = taskResult(loading);
    EXPECT_EQ(sentParams("getKitchenOrders"), R"({"printer":"Cucina"})");
    ASSERT_EQ(orders.size(), 2u);
    // Both sides go through the same reading and writing, so differences in layout or key order of
    // the fixture text do not matter.
    EXPECT_EQ(json::serialize(orders[0].toJson()),
              json::serialize(km::KitchenOrder::fromJson(json::parse(first)).toJson()));
    ASSERT_TRUE(orders[0].order.has_value());
    EXPECT_EQ(orders[0].order->child.at(0).id, "row-1");
    EXPECT_EQ(orders[1].id, "ko-2");
    EXPECT_EQ(orders[1].relatedOrderIds, std::vector<std::string>{"order-1"});
    // A printer the server holds nothing for: an empty list.
    auto none = holder.getKitchenOrders(*client, "Bar");
    EXPECT_TRUE(taskResult(none).empty());
}

// A connection that a load of kitchen orders was answered on has lasted, whatever the answer: its
// drop waits the shortest delay again. One that drops during the load (as when the link refuses
// the reply) counts as an attempt, as does a greeting alone.
TEST_F(RequestTest, AnAnsweredLoadOfKitchenOrdersSetsTheReconnectScheduleBack) {
    km::test::LogCapture log;
    // Counts down over the four loads of this test: 2 and 1 cut the connection, 0 becomes -1 and
    // answers with an empty list, and -1 becomes -2 and answers with an error.
    int cut = 2;
    server.script("getKitchenOrders", [&](const boost::json::value&) {
        if (cut-- > 0) {
            // The close is queued for the next turn of the event loop, so the handler returns
            // before its own connection goes away.
            QTimer::singleShot(0, &server, [&] { server.closeClients(); });
            return PosAnswer::silent();
        }
        return cut == -1 ? PosAnswer::withResult(boost::json::array{})
                         : PosAnswer::withError(-32000, "Non pronto");
    });
    linkTo();
    km::CustomJRPCPeer& peer = *client->peer();
    const auto loadOnTheNextConnection = [&] {
        // After a drop the peer reconnects by itself; a load started before the session is ready
        // again would not test the new connection.
        EXPECT_TRUE(waitFor([&] { return client->isSessionReady(); }));
        auto loading = client->getKitchenOrders("Cucina");
        return failureOf(loading);
    };
    const std::string noReply = "ReplyError: Unreadable reply to \"getKitchenOrders\": no reply";
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_EQ(loadOnTheNextConnection(), noReply) << attempt;
        // The attempt number reaches 2 on the second drop although a session became ready in
        // between, so a completed greeting does not set the schedule back.
        EXPECT_TRUE(waitFor([&] { return peer.reconnectAttempt() == attempt; })) << attempt;
    }
    EXPECT_EQ(loadOnTheNextConnection(), "no failure");
    // The empty list is a full answer, so the count falls from 2 to 0 while the connection is
    // still up.
    EXPECT_EQ(peer.reconnectAttempt(), 0);
    server.closeClients();
    EXPECT_TRUE(waitFor([&] { return peer.reconnectAttempt() == 1; }));
    // Once for the first cut and once for the drop after the answered load. Had the count not gone
    // back, that last drop would have been attempt 3, which the next line rules out.
    EXPECT_EQ(log.count("Scheduling reconnect attempt #1 in 5ms"), 2);
    EXPECT_EQ(log.count("Scheduling reconnect attempt #3 in 9ms"), 0);

    // The count stood at 1 from the drop just before. An error from the server still fails the
    // load, but it proves that the connection works, so the count returns to 0.
    EXPECT_EQ(loadOnTheNextConnection(), noReply);  // answered with an error
    EXPECT_EQ(peer.reconnectAttempt(), 0);
}

TEST_F(RequestTest, AKitchenOrderThatDoesNotReadIsLeftOutAndTheOthersKept) {
    km::test::LogCapture log;
    server.kitchenOrders["Cucina"] =
        json::parse(R"([{"id":"k1"},{"id":"k2","createdAt":"ieri"},7,{"id":"k4"}])");
    linkTo();
    auto loading = client->getKitchenOrders("Cucina");
    std::vector<std::string> ids;
    for (const km::KitchenOrder& k : taskResult(loading)) ids.push_back(k.id);
    // k1 and k4 have no creation date and are kept, while k2 has an unreadable one and is dropped:
    // a missing date is accepted, a malformed one is not.
    EXPECT_EQ(ids, (std::vector<std::string>{"k1", "k4"}));
    // Each left out by its key path, never by its content.
    EXPECT_TRUE(
        log.contains("Record left out of the reply to \"getKitchenOrders\": [1].createdAt: "
                     "expected ISO-8601 date"))
        << log.text();
    EXPECT_TRUE(log.contains("Record left out of the reply to \"getKitchenOrders\": [2]")) << log.text();
    // The rejected value must stay out of the log, since records can carry the content of orders.
    EXPECT_FALSE(log.contains("ieri"));
}

TEST_F(RequestTest, AnOrderIsSentWithItsParametersInOrderAndTheSixFalseFlags) {
    server.orderInformation = json::parse(R"({"information":{},"billId":"b-1"})");
    linkTo();
    km::Order order;
    order.id = "order-1";
    order.notes = "senza glutine";
    km::Terminal me;
    me.sn = "34EF56";
    auto sending = client->addOrder(me, order, true);
    EXPECT_EQ(taskResult(sending).billId, "b-1");
    // An assertion, because frames[0] below would be out of range without a request.
    ASSERT_TRUE(waitFor([&] { return server.requests("addOrder").size() == 1; }));
    const auto frames = server.requests("addOrder");
    const boost::json::object& params = frames[0].params().as_object();
    // Boost.JSON objects keep their insertion order, so comparing the key list checks the order on
    // the wire as well as the names.
    std::vector<std::string> keys;
    for (const auto& kv : params) keys.emplace_back(kv.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"order", "print", "park", "fromMqtt",
                                              "checkLimitedOrderableProducts", "autoAllocateBlock",
                                              "markAsPrinted", "scheduleOrder", "fromTerminal"}));
    EXPECT_EQ(json::serialize(params.at("order")), json::serialize(order.toJson()));
    // This is the third argument of addOrder; the six flags after it have no argument in this call
    // and must still be sent, as false.
    EXPECT_EQ(params.at("print"), true);
    for (const char* flag : {"park", "fromMqtt", "checkLimitedOrderableProducts", "autoAllocateBlock",
                             "markAsPrinted", "scheduleOrder"})
        EXPECT_EQ(params.at(flag), false) << flag;
    EXPECT_EQ(json::serialize(params.at("fromTerminal")), json::serialize(me.toJson()));
}

TEST_F(RequestTest, RepliesThatCannotBeReadFailTheirRequest) {
    linkTo();
    struct Case {
        const char* method;
        PosAnswer answer;
        // Creates the task only when called, so the request is not made until the loop below has
        // set the server's answer.
        std::function<std::string()> run;
        std::string failure;
    };
    const auto error = PosAnswer::withError(-32000, "Errore del server");
    const auto reply = [](const char* text) { return PosAnswer::withResult(json::parse(text)); };
    std::vector<Case> cases = {
        {"getConfig", reply("[]"),
         [&] {
             auto t = client->getConfig("1");
             return failureOf(t);
         },
         "ReplyError: Unreadable reply to \"getConfig\": expected object, got list"},
        {"getConfig", reply(R"({"shop":{},"shopCode":5})"),
         [&] {
             auto t = client->getConfig("1");
             return failureOf(t);
         },
         "ReplyError: Unreadable reply to \"getConfig\": shopCode: expected text, got number"},
        {"registerTerminalWithCloning", reply("true"),
         [&] {
             // Only an error reply makes registration return false; a result of the wrong shape,
             // even the plain value true, is a failure.
             auto t = client->registerTerminalWithCloning(km::Terminal());
             return failureOf(t);
         },
         "ReplyError: Unreadable reply to \"registerTerminalWithCloning\": expected object, got boolean"},
        {"getOperators", error,
         [&] {
             auto t = client->getOperators();
             return failureOf(t);
         },
         "ReplyError: Unreadable reply to \"getOperators\": no reply"},
        {"getOperators", reply(R"([{"uuid":"u","createdAt":"2024-01-01T08:00:00Z"},{"uuid":"v"}])"),
         [&] {
             // One operator without a date fails the whole list, and the message gives its index
             // from zero. Kitchen orders differ: there the bad record is left out and the rest
             // kept.
             auto t = client->getOperators();
             return failureOf(t);
         },
         "ReplyError: Unreadable reply to \"getOperators\": [1].createdAt: required key missing"},
        {"getRooms", error,
         [&] {
             auto t = client->getRooms();
             return failureOf(t);
         },
         "ReplyError: Unreadable reply to \"getRooms\": no reply"},
        {"getRooms", reply(R"({"_id":"s"})"),
         [&] {
             auto t = client->getRooms();
             return failureOf(t);
         },
         "ReplyError: Unreadable reply to \"getRooms\": expected list, got object"},
        {"getKitchenOrders", error,
         [&] {
             auto t = client->getKitchenOrders("Cucina");
             return failureOf(t);
         },
         "ReplyError: Unreadable reply to \"getKitchenOrders\": no reply"},
        {"getKitchenOrders", reply(R"({"id":"k1"})"),
         [&] {
             auto t = client->getKitchenOrders("Cucina");
             return failureOf(t);
         },
         "ReplyError: Unreadable reply to \"getKitchenOrders\": expected list, got object"},
        {"getTables",
         reply(R"([{"_id":"t1","createdAt":"2024-01-01T08:00:00Z"},{"descrizione":"senza id"}])"),
         [&] {
             auto t = client->getTables();
             return failureOf(t);
         },
         "ReplyError: Unreadable reply to \"getTables\": [1]._id: required key missing"},
        {"getTables", error,
         [&] {
             // The server's error reaches the caller with its code and text, as it does for
             // addOrder. Operators, rooms and kitchen orders report the same error only as a
             // missing reply.
             auto t = client->getTables();
             return failureOf(t);
         },
         "JsonRpcError: JSON-RPC error -32000: Errore del server"},
        {"addOrder", reply("[1]"),
         [&] {
             // A default terminal and order are enough here, because the failure comes from
             // reading the reply.
             auto t = client->addOrder(km::Terminal(), km::Order(), true);
             return failureOf(t);
         },
         "ReplyError: Unreadable reply to \"addOrder\": expected object, got list"},
        {"addOrder", reply(R"({"billId":"b-1"})"),
         [&] {
             auto t = client->addOrder(km::Terminal(), km::Order(), true);
             return failureOf(t);
         },
         "ReplyError: Unreadable reply to \"addOrder\": information: required key missing"},
        {"addOrder", error,
         [&] {
             auto t = client->addOrder(km::Terminal(), km::Order(), true);
             return failureOf(t);
         },
         "JsonRpcError: JSON-RPC error -32000: Errore del server"},
    };
    for (auto& c : cases) {
        // Several cases share a method, so each answer is set just before its own run and replaces
        // the one before.
        server.answer(c.method, c.answer);
        EXPECT_EQ(c.run(), c.failure) << c.method;
    }
    // No reply at all to the two that can go without one.
    server.answer("getConfig", error);
    auto config = client->getConfig("1");
    // For getConfig an error reply is not an exception but a null pointer, and a null result below
    // is treated alike, so callers have to check before use.
    EXPECT_EQ(taskResult(config), nullptr);
    server.answer("getConfig", PosAnswer::withResult(nullptr));
    auto nullConfig = client->getConfig("1");
    EXPECT_EQ(taskResult(nullConfig), nullptr);
}

TEST_F(RequestTest, RequestsWithoutALinkOrOnAClosedOneFailWithAStateError) {
    // Asked before linkTo, when there is no link at all; the message differs from that of a link
    // which existed and was closed.
    auto early = client->getOperators();
    EXPECT_EQ(failureOf(early), "StateError: The link to the server is not set up.");
    linkTo();
    server.down();
    ASSERT_TRUE(waitFor([&] { return !client->peer()->isConnected(); }));
    // The peer and its connection are waited for separately. A request made before both have
    // noticed the shutdown could fail in another way than the one expected here.
    ASSERT_TRUE(waitFor([&] { return client->peer()->connection()->isClosed(); }));
    auto config = client->getConfig("1");
    // On a closed connection getConfig does throw, so null keeps its meaning of a server that
    // answered without a configuration.
    EXPECT_EQ(failureOf(config), "StateError: The connection is closed.");
    auto order = client->addOrder(km::Terminal(), km::Order(), true);
    EXPECT_EQ(failureOf(order), "StateError: The connection is closed.");
}
