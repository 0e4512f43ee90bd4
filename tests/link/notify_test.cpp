// The server's pushed notifications: every command of "notify" against the loopback server over a
// real WebSocket.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include "client_fixture.h"
#include "foundation/data_protection.h"
#include "foundation/json.h"
#include "foundation/shared_preferences_helper.h"
#include "foundation/sodium_data_protection.h"
#include "model/config/apis.h"
#include "model/config/configuration.h"
#include "model/orders/order.h"
#include "model/orders/order_fixtures.h"

namespace json = km::json;
using km::JRPCClient;
using km::test::LogCapture;
using km::test::LoopbackPosServer;
using km::test::PosAnswer;
using km::test::waitFor;

namespace {

// Counts what comes out of the client's streams, by a label for each stream, so that a test can
// compare all of them at once. The configuration is shared by the whole process and is therefore
// reset on both sides of each test.
class NotifyTest : public km::test::ClientTest {
  protected:
    // The base set-up goes first, as the connections below need its client.
    void SetUp() override {
        ClientTest::SetUp();
        km::Configuration::resetForTests();
        // Makes a slot for one label. It takes no arguments, which Qt allows for a signal that has
        // some, so one shape serves every stream whatever it carries.
        const auto count = [this](const char* stream) { return [this, stream] { ++heard[stream]; }; };
        JRPCClient* c = client.get();
        QObject::connect(c, &JRPCClient::printerStatusStream, count("printerStatus"));
        QObject::connect(c, &JRPCClient::syncProgressStream, count("syncProgress"));
        QObject::connect(c, &JRPCClient::tadOrderStream, count("tadOrder"));
        QObject::connect(c, &JRPCClient::dailyReservationsSyncStream, count("dailyReservations"));
        QObject::connect(c, &JRPCClient::totemOrderStream, count("totemOrder"));
        QObject::connect(c, &JRPCClient::printProgressStream, count("printProgress"));
        QObject::connect(c, &JRPCClient::phoneCallStream, count("phoneCall"));
        QObject::connect(c, &JRPCClient::kitchenOrderStream, count("kitchenOrder"));
        QObject::connect(c, &JRPCClient::orderProgressStream, count("orderProgress"));
        QObject::connect(c, &JRPCClient::roomTablesJoinedStream, count("roomTablesJoined"));
    }
    void TearDown() override {
        ClientTest::TearDown();
        km::Configuration::resetForTests();
    }
    // Links and asks for the tables, so that table t1 has its stream.
    void linkWithTables() {
        // Must be in place before getTables is called below, since that answer is what gives t1
        // its stream.
        server.tables = json::parse(R"([{"_id":"t1","createdAt":"2024-01-01T08:00:00Z"}])");
        linkTo();
        // Kept in a variable because taskResult takes the task by reference; it waits for the end
        // and rethrows a failure, so a refused request stops the test here.
        auto tables = client->getTables();
        km::test::taskResult(tables);
        // Adds the number of states, not of signals: one update that carries two states counts as
        // 2.
        QObject::connect(client->tableStatusStream("t1"), &km::TableStatusStream::states,
                         [this](const std::vector<km::SyntheticTableState>& states) {
                             heard["table t1"] += int(states.size());
                         });
    }
    // A stream that stayed silent has no entry, so comparing the whole map also catches a signal
    // on a stream that should not have fired.
    std::map<std::string, int> heard;
};

// Written by the model itself, so the payload has what its reader asks for; an object with only
// "_id" is refused in the cases below.
boost::json::value anOrder() {
    km::Order order;
    order.id = "o-1";
    return order.toJson();
}

}  // namespace

TEST_F(NotifyTest, EveryCommandIsRoutedIgnoredOrDropped) {
    LogCapture log;
    linkWithTables();
    const char* const invalid = "Invalid JRPC message notified from server: ";
    struct Case {
        std::string command;
        boost::json::value payload;
        std::map<std::string, int> heard;  // what reached the streams
        bool dropped = false;              // logged as an invalid message
    };
    const boost::json::value status =
        json::parse(R"({"p":"Cucina","f":[1],"w":"2024-03-05T18:30:01Z","r":[]})");
    // Three outcomes are told apart. A readable payload is heard on its stream; an unreadable one
    // is heard nowhere and logged; an unknown command, or an MQTT message nobody is registered
    // for, is neither heard nor logged as invalid. Table updates go as a whole to the stream of
    // the first state's table, so t1 gets 2 states although the second names t2. One bad entry
    // drops the whole list, including the good states before it.
    std::vector<Case> cases = {
        {"printerStatusUpdate", status, {{"printerStatus", 1}}},
        {"printerStatusUpdate", json::parse(R"({"f":"x"})"), {}, true},
        {"syncprogressv2", json::parse(R"({"s":"downloadingTar","p":12.7})"), {{"syncProgress", 1}}},
        {"syncprogressv2", json::parse(R"({"s":"sleeping"})"), {}, true},
        {"printProgressNotification", json::parse(R"({"m":"Stampa in corso"})"), {{"printProgress", 1}}},
        {"printProgressNotification", json::parse(R"({"e":true})"), {}, true},
        {"tadOrderRequestReceived", anOrder(), {{"tadOrder", 1}}},
        {"tadOrderRequestReceived", json::parse(R"({"_id":"o-1"})"), {}, true},
        {"totemOrderReceived", anOrder(), {{"totemOrder", 1}}},
        {"totemOrderReceived", boost::json::array{}, {}, true},
        {"orderProgress", json::parse(R"({"o":"o-1","b":2,"printers":["Cucina"]})"), {{"orderProgress", 1}}},
        {"orderProgress", json::parse(R"({"o":"o-1"})"), {}, true},
        {"phoneCallReceived", boost::json::string("+39 02 1234567"), {{"phoneCall", 1}}},
        {"phoneCallReceived", 39, {}, true},
        {"roomTablesJoined", boost::json::string("t1,t2"), {{"roomTablesJoined", 1}}},
        {"roomTablesJoined", nullptr, {}, true},
        {"syncDailyReservations", nullptr, {{"dailyReservations", 1}}},
        {"tableStatusUpdate", json::parse(R"([{"ti":"t1","sot":"default"},{"ti":"t2"}])"), {{"table t1", 2}}},
        // The first state names a table without a stream: nothing, whatever the later ones name.
        {"tableStatusUpdate", json::parse(R"([{"ti":"t9"},{"ti":"t1"}])"), {}},
        {"tableStatusUpdate", boost::json::array{}, {}},
        {"tableStatusUpdate", json::parse(R"([{"ti":"t1"},3])"), {}, true},
        {"tableStatusUpdate", json::parse(R"([{"ti":"t1"},{"sot":"default"}])"), {}, true},
        {"kitchenOrderReceived", json::parse(R"({"id":"k1"})"), {{"kitchenOrder", 1}}},
        {"kitchenOrderReceived", boost::json::array{1}, {}, true},
        {"mqttMessage", json::parse(R"({"topic":"t","originalTopic":"o","action":"a","payload":"{}"})"), {}},
        {"mqttMessage", json::parse(R"({"topic":"t"})"), {}, true},
        {"updateFavoriteCustomers", json::parse(R"([5])"), {}, true},
        {"jwtRefreshed", json::parse(R"({"refresh":"r"})"), {}, true},
        {"serverReady", json::parse(R"({"s":"nonsense"})"), {}, true},
        {"someCommandOfAnotherProgram", json::parse(R"({"id":"x"})"), {}},
    };
    for (const auto& c : cases) {
        heard.clear();
        // The captured log grows over all the cases, so only the difference made by this one
        // counts.
        const int before = log.count(invalid);
        const std::string label = c.command + " " + json::serialize(c.payload);
        // The answer is a null result even for a dropped payload: the server is not told that the
        // message could not be read.
        EXPECT_EQ(notify(c.command, c.payload).at("result"), nullptr) << label;
        // Compared right after the reply with no further wait, so the streams must have fired
        // before the reply came in.
        EXPECT_EQ(heard, c.heard) << label;
        EXPECT_EQ(log.count(invalid) - before, c.dropped ? 1 : 0) << label;
    }
    // An envelope without "ct", and a "msg" that is missing or not an object.
    heard.clear();
    // A command that needs no payload, so the missing time is the only thing wrong with it.
    boost::json::value noTime = LoopbackPosServer::envelope("syncDailyReservations", nullptr);
    noTime.as_object().erase("ct");
    EXPECT_EQ(replyTo(server.sendNotify(noTime)).at("result"), nullptr);
    EXPECT_TRUE(log.contains(std::string(invalid) + "ct: required key missing"));
    // A missing "msg" still gets a null result, while one of the wrong type gets -32602, the
    // JSON-RPC code for invalid parameters.
    EXPECT_EQ(replyTo(server.call("notify", boost::json::object{})).at("result"), nullptr);
    EXPECT_EQ(replyTo(server.call("notify", boost::json::object{{"msg", 1}})).at("error").at("code"), -32602);
    // Covers all three calls: the first would have counted as "dailyReservations" had it been let
    // through without its time.
    EXPECT_TRUE(heard.empty());
}

TEST_F(NotifyTest, APushedKitchenOrderReachesItsStreamReadFromThePayload) {
    LogCapture log;
    linkTo();
    std::vector<km::KitchenOrder> received;
    QObject::connect(client.get(), &JRPCClient::kitchenOrderStream,
                     [&](const km::KitchenOrder& k) { received.push_back(k); });
    // Built around a complete order with a row, so that the nested reading is tested and not just
    // the outer keys.
    const std::string pushed =
        R"({"id":"ko-1","createdAt":"2024-03-05T19:05:00.000Z","type":"order","order":)" +
        km::test::orderFixture(km::test::rowFixture()) +
        R"(,"kitchenWorkingBlock":1,"relatedOrderIds":["order-0"]})";
    EXPECT_EQ(notify("kitchenOrderReceived", json::parse(pushed)).at("result"), nullptr);
    // Stops the test when nothing came, as the lines below index the first element.
    ASSERT_EQ(received.size(), 1u);
    // Both sides go through the same reader and writer, so this shows that the payload arrived
    // whole; the check after it pins a value deep inside the order by itself.
    EXPECT_EQ(json::serialize(received[0].toJson()),
              json::serialize(km::KitchenOrder::fromJson(json::parse(pushed)).toJson()));
    EXPECT_EQ(received[0].order->child.at(0).kmWorkingStatus.workingStatus(), "started");
    EXPECT_FALSE(received[0].isNew);
    // One that does not read is dropped, logged by its key path and without its content.
    EXPECT_EQ(
        notify("kitchenOrderReceived", json::parse(R"({"id":"ko-2","createdAt":"PIN-4711"})")).at("result"),
        nullptr);
    EXPECT_EQ(received.size(), 1u);
    EXPECT_TRUE(log.contains("Invalid JRPC message notified from server: createdAt: expected ISO-8601 date"));
    // Neither the value that failed nor "ko-2", a field of the same payload that is fine in
    // itself, may show up in the log.
    EXPECT_FALSE(log.contains("PIN-4711"));
    EXPECT_FALSE(log.contains("ko-2"));
}

TEST_F(NotifyTest, FavouriteCustomersReplaceTheConfigurationsList) {
    LogCapture log;
    linkTo();
    notify("updateFavoriteCustomers", json::parse(R"(["c-1","c-2"])"));
    EXPECT_EQ(km::Configuration::instance().favoriteCustomersIds, (std::vector<std::string>{"c-1", "c-2"}));
    EXPECT_TRUE(log.contains("Update favorite customers"));
    // A list that cannot be read leaves the list as it was.
    notify("updateFavoriteCustomers", json::parse(R"(["c-3",null])"));
    // The refused list starts with the readable "c-3", so this also fails if entries are stored
    // one by one while reading: the new list has to be read to its end before it replaces the old
    // one.
    EXPECT_EQ(km::Configuration::instance().favoriteCustomersIds, (std::vector<std::string>{"c-1", "c-2"}));
}

TEST_F(NotifyTest, ARoomChangeReloadsRoomsThenTablesBeforeItIsAnswered) {
    LogCapture log;
    linkTo();
    server.rooms = json::parse(R"([{"_id":"sala-1","description":"Sala"}])");
    server.tables = json::parse(R"([{"_id":"t1","createdAt":"2024-01-01T08:00:00Z"}])");
    // The id is kept to recognise the answer to this very notify among the recorded frames.
    const auto id = server.sendNotify(LoopbackPosServer::envelope("roomChanged", nullptr));
    replyTo(id);
    std::vector<std::string> sequence;
    for (const auto& frame : server.frames()) {
        if (frame.method() == "getRooms" || frame.method() == "getTables") sequence.push_back(frame.method());
        // A frame without a method is an answer. That test comes first, so "id" is looked up only
        // in answers, and the comparison leaves out the answers to other calls.
        if (frame.method().empty() && frame.json.at("id") == id) sequence.push_back("notify answered");
    }
    // The answer comes last, so a server that has its reply can count on the reload being over.
    EXPECT_EQ(sequence, (std::vector<std::string>{"getRooms", "getTables", "notify answered"}));
    // The reload alone gave t1 its stream; this test never calls getTables itself.
    EXPECT_NE(client->tableStatusStream("t1"), nullptr);
    EXPECT_TRUE(log.contains("Reload rooms and tables from server to allow delta-compression"));

    // A failed reload logs its own line; the tables are not asked for and the notify is answered.
    server.answer("getRooms", PosAnswer::withError(-32000, "Non disponibile"));
    EXPECT_EQ(notify("roomChanged", nullptr).at("result"), nullptr);
    EXPECT_TRUE(log.contains("Error reloading rooms and tables: "));
    // The one request is from the successful reload above; a second would mean that the tables
    // were asked for after the rooms had failed.
    EXPECT_EQ(server.requests("getTables").size(), 1u);
}

TEST_F(NotifyTest, ARefreshedTokenIsKeptInProtectedStorageOnAServerTerminalOnly) {
    QTemporaryDir dir;
    // Both the preferences and the key are put in the temporary directory, so the test starts with
    // no stored token and leaves none behind.
    km::SharedPreferencesHelper::useStores(dir.filePath("preferences.ini").toStdString(), std::nullopt);
    km::DataProtection::setInstance(
        std::make_unique<km::SodiumDataProtection>(dir.filePath("protection.key").toStdString()));
    struct Case {
        bool isServer;
        const char* token;
        std::optional<std::string> stored;
    };
    // The order matters: the client terminal goes first, while the store is still empty. The other
    // way round, "server-token" would still be stored when the client case expects nothing.
    const Case cases[] = {{false, "client-token", std::nullopt}, {true, "server-token", "server-token"}};
    bool linked = false;
    for (const auto& c : cases) {
        // Set anew on each turn while the link stays up, so the second case shows that the role is
        // asked for again and not remembered from the first.
        client->currentTerminal = [&c] { return km::LoginIdentity{"SRV001", c.isServer}; };
        if (!linked) {
            linkTo();
            // Linking also brings a token from the login. Waiting for it keeps it from arriving
            // after the refreshed one and replacing it.
            ASSERT_TRUE(
                waitFor([&] { return client->accessToken() == std::optional<std::string>("login-token"); }));
        }
        linked = true;
        notify("jwtRefreshed", boost::json::object{{"access", c.token}});
        // In memory the new token is taken over for both roles, by the client and by Apis; only
        // the stored copy depends on the role.
        EXPECT_EQ(client->accessToken(), c.token);
        EXPECT_EQ(km::Apis::token(), c.token);
        EXPECT_EQ(km::SharedPreferencesHelper::getToken(), c.stored);
    }
    // Never in the clear in the store's file.
    QFile file(dir.filePath("preferences.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString().find("server-token"), std::string::npos);
    // Both settings are process-wide and point into the directory that is removed when this test
    // ends, so later tests must not inherit them.
    km::SharedPreferencesHelper::resetForTests();
    km::DataProtection::setInstance(nullptr);
}

// A point-of-sale server pushes to every monitor connected to it, not only to the last one.
TEST_F(NotifyTest, APushReachesEveryConnectedMonitor) {
    linkTo();
    // A second client beside the fixture's own, set up by hand because linkTo serves only that
    // one. Its ports and timings are set before init starts the connection.
    JRPCClient other{workArea};
    other.serverPort = server.port();
    other.discoveryPort = km::test::freeUdpPort();
    other.peerSetup = km::test::shortenTimings;
    auto init = other.init("127.0.0.1");
    km::test::taskResult(init);
    // Both connections must be open before the push, or a monitor that was not yet there would
    // look like one that was passed over.
    ASSERT_EQ(server.openConnections(), 2);
    std::vector<std::string> first, second;
    QObject::connect(client.get(), &JRPCClient::kitchenOrderStream,
                     [&](const km::KitchenOrder& k) { first.push_back(k.id); });
    QObject::connect(&other, &JRPCClient::kitchenOrderStream,
                     [&](const km::KitchenOrder& k) { second.push_back(k.id); });
    server.sendNotify(LoopbackPosServer::envelope(
        "kitchenOrderReceived", json::parse(R"({"id":"ko-1","createdAt":"2024-03-05T19:05:00.000Z"})")));
    // Waits on the two lists and not on a reply, since an answer from one client says nothing
    // about the other. The comparisons after it then check for exactly one order each.
    ASSERT_TRUE(waitFor([&] { return !first.empty() && !second.empty(); }));
    EXPECT_EQ(first, (std::vector<std::string>{"ko-1"}));
    EXPECT_EQ(second, (std::vector<std::string>{"ko-1"}));
}
