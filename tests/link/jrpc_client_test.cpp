/*
 * Runs a JRPCClient against a loopback server living in the same test and checks what the client
 * sends, signals, keeps and logs. Most cases set hooks on the client or scripted answers on the
 * server, link the two with linkTo(), then push notifications and look at the replies. The hooks
 * go in before linking, because the greeting and the log-in already use them. Client and server
 * work through the event loop, so the tests wait with waitFor or taskResult, and use drainEvents
 * where they must show that nothing more happens. The discovery cases instead let init() wait for
 * a multicast announcement, on a group derived from the work area.
 */
#include "link/jrpc_client.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include "client_fixture.h"
#include "foundation/device_serial.h"
#include "foundation/json.h"
#include "foundation/logger.h"
#include "foundation/memory_storage.h"
#include "link/custom_jrpc_peer.h"
#include "link/reply_error.h"
#include "link_test_support.h"
#include "model/config/apis.h"
#include "model/config/configuration.h"
#include "model/orders/order_fixtures.h"
#include "model/shop/terminal.h"
#include "relay_jobs.h"
#include "support/pos_server/loopback_pos_server.h"

namespace json = km::json;
using namespace std::chrono_literals;
using km::JRPCClient;
using km::LoginIdentity;
using km::test::ClientTest;
using km::test::LogCapture;
using km::test::LoopbackPosServer;
using km::test::MulticastAnnouncer;
using km::test::PosAnswer;
using km::test::shortenTimings;
using km::test::taskResult;
using km::test::waitFor;

namespace {

// Gives the multicast group as text, or "none" when the client has no address for its work area,
// so that valid and invalid areas can be compared in one table.
std::string group(const JRPCClient& client) {
    auto address = client.getMulticastAddress();
    return address ? address->toString().toStdString() : "none";
}

}  // namespace

TEST(JRPCContext, TheGroupFollowsTheWorkArea) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {1, "239.41.1.1"}, {0, "239.40.1.1"}, {215, "239.255.1.1"}, {216, "none"}, {-1, "none"}};
    for (const auto& [area, address] : cases) EXPECT_EQ(group(JRPCClient(area)), address) << area;
    EXPECT_EQ(JRPCClient(1).discoveryPort, 4568);
}

TEST(JRPCClientInit, RefusesAWorkAreaOrAddressItCannotUse) {
    struct Case {
        std::int64_t area;
        std::optional<std::string> address;
        const char* message;
    };
    // The area is judged even when no address is given, as the first row shows. A host name is
    // refused because the address must be numeric, and so is an octet with a leading zero, which
    // some parsers read as octal.
    const Case cases[] = {
        {216, std::nullopt, "Area di lavoro non valida: indicare un numero da 0 a 215."},
        {1, "pos.local", "Indirizzo del server non valido: indicare un indirizzo IP numerico."},
        {1, "010.0.0.1", "Indirizzo del server non valido: indicare un indirizzo IP numerico."},
        {1, "", "Indirizzo del server non valido: indicare un indirizzo IP numerico."},
    };
    for (const auto& c : cases) {
        JRPCClient client(c.area);
        auto init = client.init(c.address);
        // Neither the constructor nor the call of init() throws here, as both stand outside the
        // try. The error is kept in the task and comes out when taskResult runs it to its end.
        try {
            taskResult(init);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // A refused init must leave no half-made peer behind.
        EXPECT_EQ(client.peer(), nullptr);
    }
}

TEST(JRPCClientSerial, ConstructingAClientClearsTheDeviceSerial) {
    // The kept serial is static state that outlives a client. It is filled first, so that finding
    // it empty afterwards can only be the constructor's doing.
    km::DeviceSerial::setKept("ABC123");
    JRPCClient client(1);
    EXPECT_EQ(km::DeviceSerial::kept(), std::nullopt);
}

TEST_F(ClientTest, AGivenAddressLinksAndLogsInWithTheSerialAndClientFlag) {
    // The hook is a coroutine lambda without captures. Captures would live in the lambda object
    // and not in the coroutine's frame, so they could be gone when the coroutine resumes.
    client->deviceInfo = []() -> QCoro::Task<std::optional<std::string>> { co_return "34EF56"; };
    // The spy must exist before linking: a signal emitted earlier is not replayed, and the
    // greeting's token would be missed.
    QSignalSpy tokens(client.get(), &JRPCClient::accessTokenChanged);
    linkTo();
    EXPECT_EQ(km::DeviceSerial::kept(), "34EF56");
    EXPECT_EQ(km::Terminal::me()->sn, "34EF56");
    EXPECT_EQ(client->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    // init ends once the log-in is sent.
    ASSERT_TRUE(waitFor([&] { return server.requests("login").size() == 1; }));
    EXPECT_EQ(json::serialize(server.requests("login")[0].params()), R"(["34EF56",true])");
    // The greeting's token first, then the log-in's.
    ASSERT_TRUE(waitFor([&] { return tokens.count() == 2; }));
    EXPECT_EQ(tokens[0][0].toString(), "hello-token");
    EXPECT_EQ(client->accessToken(), "login-token");
}

TEST_F(ClientTest, TheClientFlagFollowsTheTerminal) {
    struct Case {
        LoginIdentity identity;
        const char* params;
    };
    // The flag is true for an ordinary terminal and turns false in two ways: the identity's second
    // field is true, or the serial is of the "Local01" kind. "local01" keeps it true, so letter
    // case counts. A missing serial is sent as null and does not shift the flag's position.
    const Case cases[] = {
        {{"ABC123", false}, R"(["ABC123",true])"},    {{"ABC123", true}, R"(["ABC123",false])"},
        {{"Local01", false}, R"(["Local01",false])"}, {{"local01", false}, R"(["local01",true])"},
        {{std::nullopt, false}, R"([null,true])"},
    };
    int round = 0;
    for (const auto& c : cases) {
        // The hook is asked again at each log-in, so replacing it between rounds is enough to
        // change the next log-in. It refers to an element of the array, which outlives the loop.
        client->currentTerminal = [&c] { return c.identity; };
        // The increment happens inside the test, so round is already 1 when the first wait runs.
        // The server keeps the requests of earlier connections, hence round n expects n log-ins in
        // total.
        if (round++ == 0)
            linkTo();
        else
            server.closeClients();  // every greeting logs in again
        ASSERT_TRUE(waitFor([&] { return int(server.requests("login").size()) == round; })) << c.params;
        EXPECT_EQ(json::serialize(server.requests("login").back().params()), c.params);
    }
}

TEST_F(ClientTest, EveryGreetingLogsInAgainAndRegistersNotifyOnTheNewConnection) {
    client->currentTerminal = [] { return LoginIdentity{"ABC123", false}; };
    linkTo();
    EXPECT_EQ(notify("syncDailyReservations", nullptr).at("result"), nullptr);

    server.closeClients();
    ASSERT_TRUE(waitFor([&] { return server.requests("login").size() == 2; }));
    EXPECT_EQ(server.connectionCount(), 2);
    const auto logins = server.requests("login");
    // Connections are numbered from 0, so 1 is the one made after the cut.
    EXPECT_EQ(logins[1].connection, 1);
    EXPECT_EQ(json::serialize(logins[1].params()), json::serialize(logins[0].params()));
    // A reply here shows that the method was registered again: methods belong to the peer of one
    // connection and do not carry over by themselves.
    EXPECT_EQ(json::serialize(notify("syncDailyReservations", nullptr).at("result")), "null");
}

TEST_F(ClientTest, AFailedLoginLeavesTheTokenAndTheLinkAsTheyWere) {
    server.answer("login", PosAnswer::withError(-32000, "Terminale sconosciuto"));
    linkTo();
    ASSERT_TRUE(waitFor([&] { return server.requests("login").size() == 1; }));
    // The wait above only proves that the server got the request. Draining the events gives the
    // client time to handle the error reply before the token is checked.
    km::test::drainEvents();
    EXPECT_EQ(client->accessToken(), "hello-token");
    EXPECT_TRUE(client->peer()->isConnected());
    // This log-in succeeds but its result carries no token, which must leave the greeting's token
    // in place just as an error does.
    server.answer("login", PosAnswer::withResult(boost::json::object{{"other", 1}}));
    server.closeClients();
    ASSERT_TRUE(waitFor([&] { return server.requests("login").size() == 2; }));
    km::test::drainEvents();
    EXPECT_EQ(client->accessToken(), "hello-token");
}

TEST_F(ClientTest, UnreadableNotificationsAreDroppedAndStillAnswered) {
    LogCapture log;
    linkTo();
    QSignalSpy kitchen(client.get(), &JRPCClient::kitchenOrderStream);
    QSignalSpy calls(client.get(), &JRPCClient::phoneCallStream);

    // The envelope is complete except for "ct", so the missing key is the one reason for which it
    // can be dropped.
    boost::json::value withoutTime =
        LoopbackPosServer::envelope("kitchenOrderReceived", boost::json::object{});
    withoutTime.as_object().erase("ct");
    EXPECT_EQ(replyTo(server.sendNotify(withoutTime)).at("result"), nullptr);
    EXPECT_EQ(notify("kitchenOrderReceived", boost::json::array{1}).at("result"), nullptr);
    EXPECT_EQ(notify("phoneCallReceived", 12).at("result"), nullptr);
    EXPECT_EQ(notify("printerStatusUpdate", json::parse(R"({"f":[]})")).at("result"), nullptr);
    EXPECT_EQ(kitchen.count(), 0);
    EXPECT_EQ(calls.count(), 0);
    // The four are the missing "ct", a list as payload, a number as payload, and a printer status
    // lacking its other keys. The server still gets a null result for each, so it is not left
    // waiting.
    EXPECT_EQ(log.count("Invalid JRPC message notified from server: "), 4);
    EXPECT_TRUE(log.contains("Invalid JRPC message notified from server: ct: required key missing"));
    EXPECT_TRUE(log.contains("Invalid JRPC message notified from server: m: expected object, got list"));

    // Without "msg": logged and answered null; "msg" that is not an object: invalid parameters.
    EXPECT_EQ(replyTo(server.call("notify", boost::json::object{})).at("result"), nullptr);
    // The line break directly after "server" tells this line from those above, which go on with a
    // colon and a reason.
    EXPECT_TRUE(log.contains("Invalid JRPC message notified from server\n"));
    // -32602 is the JSON-RPC code for invalid parameters. A wrong type at this level fails the
    // call itself, unlike an unreadable message inside a proper "msg", which is answered with
    // null.
    EXPECT_EQ(replyTo(server.call("notify", boost::json::object{{"msg", "x"}})).at("error").at("code"),
              -32602);
    EXPECT_EQ(replyTo(server.call("printerIndirectStatus", boost::json::object{})).at("error").at("code"),
              -32602);
}

TEST_F(ClientTest, NotifyCountsAsHearingFromTheServer) {
    km::test::ManualClock clock;
    // Assigning peerSetup replaces any earlier setup, so the short timings have to be applied here
    // again next to the clock.
    client->peerSetup = [&](km::CustomJRPCPeer& peer) {
        shortenTimings(peer);
        peer.clock = clock.function();
    };
    linkTo();
    // Without this step a time noted while linking would already equal clock.now, and the check
    // below would pass even if notifications were ignored.
    clock.advance(30s);
    notify("syncDailyReservations", nullptr);
    EXPECT_EQ(client->peer()->lastPacketReceived(), clock.now);
}

TEST_F(ClientTest, TheFirstServerReadyCompletesTheReadySignal) {
    LogCapture log;
    linkTo();
    notify("serverReady", json::parse(R"({"s":"done"})"));
    ASSERT_TRUE(client->serverReadyState().isCompleted());
    auto state = client->serverReadyState().future();
    EXPECT_EQ(taskResult(state), km::SyncProgressState::done);
    // "failed" is not a state that can be read, so the message is logged as invalid and dropped.
    // The signal completes once, and its value stays "done" for whoever asks for the future later.
    notify("serverReady", json::parse(R"({"s":"failed"})"));
    EXPECT_EQ(log.count("Invalid JRPC message notified from server: "), 1);
    auto still = client->serverReadyState().future();
    EXPECT_EQ(taskResult(still), km::SyncProgressState::done);
    EXPECT_TRUE(server.requests("pingBackStart").empty());
}

TEST_F(ClientTest, AServerTerminalSendsPingBackStartOnceUnlessItsSerialIsLocal) {
    struct Case {
        const char* serial;
        std::size_t sent;
    };
    const Case cases[] = {{"SRV001", 1}, {"Local-1", 0}};
    for (const auto& c : cases) {
        // Each case has a server and a client of its own, so neither the recorded requests nor the
        // sent mark carries over. The client is declared after the server and is therefore
        // destroyed before it.
        LoopbackPosServer local;
        ASSERT_TRUE(local.listen());
        JRPCClient serverTerminal(workArea);
        serverTerminal.serverPort = local.port();
        serverTerminal.discoveryPort = km::test::freeUdpPort();
        serverTerminal.peerSetup = shortenTimings;
        serverTerminal.currentTerminal = [&c] { return LoginIdentity{c.serial, true}; };
        auto init = serverTerminal.init("127.0.0.1");
        taskResult(init);
        // The same message is sent twice on purpose: the second must not cause another
        // pingBackStart. Waiting for both replies makes sure that both were handled before the
        // requests are counted.
        for (const char* s : {R"({"s":"done"})", R"({"s":"done"})"}) {
            const auto id = local.sendNotify(LoopbackPosServer::envelope("serverReady", json::parse(s)));
            ASSERT_TRUE(waitFor([&] { return local.reply(id).has_value(); }));
        }
        // A request still on its way must get the chance to arrive, or the case that expects none
        // would pass too early.
        km::test::drainEvents();
        EXPECT_EQ(local.requests("pingBackStart").size(), c.sent) << c.serial;
        if (c.sent) {
            // The raw text is searched because the call must carry an empty list, which differs
            // from leaving "params" out.
            EXPECT_NE(local.requests("pingBackStart")[0].text.find(R"("params":[])"), std::string::npos);
        }
        EXPECT_EQ(serverTerminal.pingBackStartSent(), c.sent == 1) << c.serial;
    }
}

TEST_F(ClientTest, ARefreshedTokenReplacesTheToken) {
    linkTo();
    // The log-in's reply has to be in first. Arriving after the refresh, it would put
    // "login-token" back over the refreshed one.
    ASSERT_TRUE(waitFor([&] { return client->accessToken() == std::optional<std::string>("login-token"); }));
    notify("jwtRefreshed", json::parse(R"({"access":"refreshed-token","refresh":"r"})"));
    EXPECT_EQ(client->accessToken(), "refreshed-token");
    EXPECT_EQ(km::Apis::token(), "refreshed-token");
    // A refresh without "access", or with one that is not text, changes nothing.
    notify("jwtRefreshed", json::parse(R"({"refresh":"r"})"));
    notify("jwtRefreshed", json::parse(R"({"access":5})"));
    EXPECT_EQ(client->accessToken(), "refreshed-token");
}

TEST_F(ClientTest, ABrokerMessageGoesToTheDispatcherOfItsTopic) {
    struct Recorder : km::MqttMessageDispatcher {
        int count = 0;
        void dispatch(const km::CorvaneMqttMessage&) override { ++count; }
    };
    auto recorder = std::make_shared<Recorder>();
    // Both messages share the same originalTopic and differ in topic, so the count of 1 shows that
    // topic picks the dispatcher. A topic without an entry in the map is passed over without an
    // error.
    client->mqttDispatchers["orders"] = recorder;
    linkTo();
    notify("mqttMessage",
           json::parse(R"({"topic":"orders","originalTopic":"o","action":"add","payload":"{}"})"));
    notify("mqttMessage",
           json::parse(R"({"topic":"tables","originalTopic":"o","action":"add","payload":"{}"})"));
    EXPECT_EQ(recorder->count, 1);
}

TEST_F(ClientTest, SettingUpTheConnectionEmptiesTheStore) {
    struct Stored : km::DatabaseObject {
        std::string storeName() const override { return "rooms"; }
        std::string key() const override { return "r1"; }
    };
    // The storage is a process-wide singleton. A new backend, whose ownership passes to it, keeps
    // objects of other tests out, and the object goes in before linking so that there is something
    // to empty.
    km::MemoryStorage::instance().setBackend(std::make_unique<km::InMemoryStorageBackend>());
    km::MemoryStorage::instance().put(std::make_shared<Stored>());
    linkTo();
    // The cast to a reference throws if the backend is of another type, so the test also notices a
    // setup that swaps the backend instead of emptying it.
    auto& backend = dynamic_cast<km::InMemoryStorageBackend&>(km::MemoryStorage::instance().backend());
    EXPECT_TRUE(backend.entries().empty());
}

TEST_F(ClientTest, NoTokenPinOrPasswordReachesTheLog) {
    LogCapture log;
    // The tokens are set before linking, as the greeting and the log-in are among the exchanges
    // whose logging is checked.
    server.helloToken = "SECRET-HELLO-TOKEN";
    server.loginToken = "SECRET-LOGIN-TOKEN";
    server.answer("getOperators", PosAnswer::withResult(json::parse(
                                      R"([{"firstName":"Anna","pin":"PIN-4711","password":"PWD-0815"}])")));
    client->currentTerminal = [] { return LoginIdentity{"SERIAL-42", false}; };
    linkTo();
    ASSERT_TRUE(
        waitFor([&] { return client->accessToken() == std::optional<std::string>("SECRET-LOGIN-TOKEN"); }));
    auto operators = client->peer()->sendRequest("getOperators");
    ASSERT_TRUE(taskResult(operators));
    // Kitchen orders, loaded and pushed, carry operators and terminals with their PINs.
    const std::string kitchenOrder = R"({"id":"k1","order":)" +
                                     km::test::orderFixture(km::test::rowFixture()) + R"(,"location":)" +
                                     km::test::locationFixture() + "}";
    server.kitchenOrders["Cucina"] = json::parse("[" + kitchenOrder + "]");
    auto kitchenOrders = client->getKitchenOrders("Cucina");
    ASSERT_EQ(taskResult(kitchenOrders).size(), 1u);
    server.kitchenOrders["Cucina"] = json::parse(R"([{"id":"k2","order":{"pin":"PIN-4711"}}])");
    // Left out, and logged by its key path alone.
    auto unreadable = client->getKitchenOrders("Cucina");
    EXPECT_TRUE(taskResult(unreadable).empty());
    notify("kitchenOrderReceived", json::parse(kitchenOrder));
    server.sendPing(1);
    notify("jwtRefreshed", json::parse(R"({"access":"SECRET-REFRESHED-TOKEN"})"));
    // This order lacks required parts, so it takes the path that logs an unreadable message. The
    // error text must name the fault without quoting the values around it.
    notify("kitchenOrderReceived",
           json::parse(R"({"id":"k1","operator":{"pin":"PIN-4711","password":"PWD-0815"}})"));
    notify("printerStatusUpdate",
           json::parse(R"({"p":"Cucina","f":[1],"w":"2024-03-05T18:30:01Z","r":[],"password":"PWD-0815"})"));
    notify("kitchenOrderReceived", json::parse(R"({"pin":"PIN-4711"})").as_object());
    server.closeClients();
    ASSERT_TRUE(waitFor([&] { return server.requests("login").size() == 2; }));

    const std::string text = log.text();
    // These lines must be present first: an empty log would pass the search for secrets without
    // proving anything.
    EXPECT_NE(text.find(">>> Starting operation \"getOperators\""), std::string::npos);
    EXPECT_NE(text.find("Got server message: ==> kitchenOrderReceived <=="), std::string::npos);
    EXPECT_NE(text.find(">>> Starting operation \"getKitchenOrders\""), std::string::npos);
    // The serial is searched with its closing quote and comma, the form it has inside the log-in's
    // parameters, so a mention elsewhere is allowed. The short numbers are searched in quotes, so
    // that the same digits inside a longer number do not count.
    for (const char* secret : {"SECRET-HELLO-TOKEN", "SECRET-LOGIN-TOKEN", "SECRET-REFRESHED-TOKEN",
                               "PIN-4711", "PWD-0815", "SERIAL-42\",", "\"9876\"", "\"1234\""})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

// Whatever the server makes up (its host name, command names, job ids, locations, hashes, printer
// names) reaches the log as an excerpt with its size: a few long texts leave a few short lines, and
// the log stays one small file.
TEST_F(ClientTest, TextsTheServerMakesUpReachTheLogAsExcerptsWithTheirSize) {
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    km::Logging::resetForTests();
    // The destructor resets the logger on every way out, including the early return of a failed
    // ASSERT. Being declared after the temporary folder, it runs before that folder is removed.
    struct Reset {
        ~Reset() { km::Logging::resetForTests(); }
    } reset;
    auto& logger = km::Logging::logger();
    logger.setSettingsSource([] { return km::LoggerSettings{.logsToRetain = 1}; });
    // The limit is 16,384 bytes. One text of 100,000 characters written in full would exceed it
    // about six times.
    logger.printer().maxFileBytes = 16 << 10;
    logger.openFile(logs.path().toStdString(), "km-test", false);

    const std::string made(100'000, 'n');
    server.host = "host-" + made;
    linkTo();
    for (const char* command : {"cmd0", "cmd1", "cmd2"}) notify(command + made, nullptr);
    boost::json::object printer = km::test::printerJson("sconosciuto", "addr-" + made, "tcp");
    printer["name"] = "name-" + made;
    boost::json::object job = km::test::indirectJob("job-" + made, printer, "uno");
    job["indirectLocation"] = "sala-" + made;
    notify("indirectPrintJob", job);
    replyTo(server.call("printerIndirectStatus",
                        boost::json::object{{"transportHash", "hash-" + made}, {"printer", printer}}));
    // Lines may still be waiting in the logger, so they are flushed before the file is read.
    logger.flush();

    const QDir folder(QDir(logs.path()).filePath("cv"));
    // A single file shows that the size limit never made the log start another one.
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList{"cv_client.log"});
    QFile file(folder.filePath("cv_client.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    EXPECT_LT(text.size(), 16u << 10);
    // Builds the expected excerpt: 80 characters of the text, then its full size. For "host-" that
    // is 5 characters and 75 times n, followed by 100005 byte. The start must not be longer than
    // 80 characters, or the unsigned subtraction would wrap.
    const auto excerpt = [](const std::string& start, std::size_t size) {
        return start + std::string(80 - start.size(), 'n') + " … (" + std::to_string(size) + " byte)";
    };
    // The sizes are those of the whole texts: "job-" and 100,000 give 100,004. In the printer's
    // hash, "sconosciuto/addr-" counts 17, the filler 100,000, and the 4 left over are the length
    // of "/tcp".
    for (const std::string& part :
         {"hello message from: " + excerpt("host-", 100'005) + " - Reconnect count is 0",
          "Got server message: ==> " + excerpt("cmd0", 100'004) + " <==",
          "Got server message: ==> " + excerpt("cmd2", 100'004) + " <==",
          "Indirect print job for: " + excerpt("sala-", 100'005),
          "Sending back notification for job: " + excerpt("job-", 100'004) + " - false",
          "transport hash " + excerpt("hash-", 100'005) + " is not the hash " +
              excerpt("sconosciuto/addr-", 100'021) + " of printer " + excerpt("name-", 100'005)})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    std::size_t longest = 0;
    // Measures each line that ends in a line break. The bound of 600 leaves room for a line with
    // three excerpts, such as the one about the hashes.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        longest = std::max(longest, end - start);
    EXPECT_LT(longest, 600u);
}

// ---- discovery --------------------------------------------------------------------------------

class DiscoveryTest : public ClientTest {
  protected:
    void SetUp() override {
        // A group of its own for every case, so that cases running side by side never hear
        // each other.
        workArea = 100 + ::testing::UnitTest::GetInstance()->current_test_info()->line() % 100;
        ClientTest::SetUp();
        groupAddress = group(*client);
    }

    // Sends to the test's own group unless another is named, on the port the client has at that
    // moment. The result tells whether the sending worked, not whether anybody received it.
    bool announce(boost::json::value payload, const std::string& to = {}) {
        return announcer.announce(to.empty() ? groupAddress : to, client->discoveryPort, std::move(payload));
    }

    std::string groupAddress;
    MulticastAnnouncer announcer;
};

TEST_F(DiscoveryTest, AReadyAnnouncementOnTheWorkAreaGroupLinksToItsSender) {
    LogCapture log;
    // Without an address, init() stays pending until a server announces that it is ready, so its
    // task is kept and not awaited yet. The socket is there as soon as the call returns, and
    // announcements sent from here on can be heard.
    auto init = client->init();
    ASSERT_NE(client->discoverySocket(), nullptr);
    EXPECT_TRUE(log.contains("Multicast client ok => client talks to address " + groupAddress));

    ASSERT_TRUE(announce(boost::json::object{{"ready", false}}));
    ASSERT_TRUE(waitFor([&] { return log.contains("Server ready: false"); }));
    EXPECT_EQ(client->peer(), nullptr);
    EXPECT_FALSE(client->serverAddress());

    ASSERT_TRUE(announce(boost::json::object{{"ready", true}}));
    taskResult(init);
    // The announcement holds nothing but "ready", so the address can only come from the datagram's
    // sender.
    EXPECT_EQ(client->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(log.contains("Received server announce. Got server address => 127.0.0.1"));
    EXPECT_TRUE(waitFor([&] { return server.requests("login").size() == 1; }));
}

TEST_F(DiscoveryTest, UnreadableAndForeignDatagramsAreDropped) {
    LogCapture log;
    auto init = client->init();
    // Without "ct", not JSON, a payload that is neither object nor null, another command, and a
    // ready announcement on the group of another work area.
    boost::json::value noTime =
        LoopbackPosServer::envelope("announceServer", boost::json::object{{"ready", true}});
    noTime.as_object().erase("ct");
    ASSERT_TRUE(announcer.send(groupAddress, client->discoveryPort, json::serialize(noTime)));
    ASSERT_TRUE(announcer.send(groupAddress, client->discoveryPort, "{announceServer"));
    ASSERT_TRUE(announce(boost::json::array{true}));
    // The envelope and its payload are well formed; the command alone is wrong.
    ASSERT_TRUE(announcer.send(
        groupAddress, client->discoveryPort,
        json::serialize(LoopbackPosServer::envelope("serverReady", boost::json::object{{"ready", true}}))));
    // This client is never started. It only supplies the group of the neighbouring work area.
    JRPCClient other(workArea + 1);
    ASSERT_TRUE(announce(boost::json::object{{"ready", true}}, group(other)));
    // A last readable announcement that is not ready: once it is logged the others were handled.
    ASSERT_TRUE(announce(boost::json::object{{"ready", false}}));
    ASSERT_TRUE(waitFor([&] { return log.contains("Server ready: false"); }));
    km::test::drainEvents();
    EXPECT_EQ(client->peer(), nullptr);
    // Exactly one announcement was accepted as such, the last one. The pending init below shows
    // that none of the others was taken for a ready server.
    EXPECT_EQ(log.count("Server announce from "), 1);
    EXPECT_FALSE(init.isReady());
}

TEST_F(DiscoveryTest, TheCommandNameOfADatagramReachesTheLogAsAnExcerpt) {
    LogCapture log;
    auto init = client->init();
    // The name is 1 + 30,000 = 30,001 bytes long, still within what one UDP datagram can carry.
    // The excerpt keeps 80 characters, the c and 79 times d.
    const std::string command = "c" + std::string(30'000, 'd');
    ASSERT_TRUE(announcer.send(groupAddress, client->discoveryPort,
                               json::serialize(LoopbackPosServer::envelope(command, boost::json::object{}))));
    ASSERT_TRUE(waitFor([&] { return log.contains("Packet received with number "); }));
    EXPECT_TRUE(log.contains("Packet received with number c" + std::string(79, 'd') + " … (30001 byte) -  "));
    EXPECT_LT(log.text().size(), 4096u);
}

TEST_F(DiscoveryTest, AnAnnouncementFromOutsideTheAttachedNetworksIsRefused) {
    LogCapture log;
    client->announcerNetworks = [] { return km::AttachedNetworks{{QHostAddress("10.0.0.0"), 8}}; };
    auto init = client->init();
    ASSERT_TRUE(announce(boost::json::object{{"ready", true}}));
    ASSERT_TRUE(waitFor(
        [&] { return log.contains("Server announce refused: 127.0.0.1 is not on a network of this PC"); }));
    EXPECT_EQ(client->peer(), nullptr);
    EXPECT_FALSE(init.isReady());
}

TEST_F(DiscoveryTest, AGivenAddressStaysTheServerWhateverIsAnnounced) {
    LogCapture log;
    // Shortens the wait for the summary line. Its wording speaks of the last minute whatever the
    // interval is.
    client->discoverySummaryInterval = 20ms;
    linkTo();
    ASSERT_TRUE(announce(boost::json::object{{"ready", true}}));
    ASSERT_TRUE(waitFor([&] {
        return log.contains(
            "Datagrammi sulla porta di ricerca del server da 127.0.0.1 nell'ultimo minuto: 1 "
            "(server già noto: 127.0.0.1)");
    }));
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(DiscoveryTest, TheFirstReadyServerWins) {
    LogCapture log;
    client->discoverySummaryInterval = 20ms;
    auto init = client->init();
    ASSERT_TRUE(announce(boost::json::object{{"ready", true}}));
    taskResult(init);
    // A second server on this PC, at another loopback address.
    MulticastAnnouncer second("127.0.0.2");
    ASSERT_TRUE(second.announce(groupAddress, client->discoveryPort, boost::json::object{{"ready", true}}));
    ASSERT_TRUE(waitFor([&] { return log.contains("server da 127.0.0.2 nell'ultimo minuto: 1 "); }));
    EXPECT_EQ(client->serverAddress(), QHostAddress(QHostAddress::LocalHost));
}

// Any host may flood the discovery port: once the server is known, each sender costs one line per
// interval whatever it sends, and the senders beyond the limit share one.
TEST_F(DiscoveryTest, OnceTheServerIsKnownAFloodOfDatagramsIsCountedNotLogged) {
    LogCapture log;
    client->discoverySummaryInterval = 300ms;
    // The first two senders get a line of their own, and later ones are added up under "altri
    // mittenti".
    client->maxDiscoverySenders = 2;
    linkTo();
    ASSERT_TRUE(waitFor([&] { return client->isSessionReady(); }));
    // Marks the end of the log once linking is over, so that the checks below look just at what
    // the datagrams add.
    const std::size_t before = log.text().size();
    MulticastAnnouncer senders[] = {MulticastAnnouncer("127.0.0.1"), MulticastAnnouncer("127.0.0.2"),
                                    MulticastAnnouncer("127.0.0.3"), MulticastAnnouncer("127.0.0.4")};
    const boost::json::value ready = boost::json::object{{"ready", true}};
    for (int n = 0; n < 100; ++n) {
        ASSERT_TRUE(senders[0].announce(groupAddress, client->discoveryPort, ready));
        // Not valid JSON, and with a line break inside: copied as it is, it would start a log line
        // of its own. Together with the announcement it makes 2 datagrams a round, 200 in all.
        ASSERT_TRUE(senders[0].send(groupAddress, client->discoveryPort, "{announceServer\n2099-01-01"));
        // The socket's buffer would drop a burst of hundreds.
        if (n % 20 == 0) km::test::drainEvents();
    }
    for (int n = 1; n < 4; ++n) ASSERT_TRUE(senders[n].announce(groupAddress, client->discoveryPort, ready));

    // The counts of each sender, over the summary lines (a slow run may split them in two intervals).
    std::map<std::string, int> counts;
    int summaries = 0;
    // Runs again at every poll, so it starts from nothing and adds up the whole log since the
    // mark. It is satisfied once the shared line has counted both late senders, which sent last.
    const auto tally = [&] {
        counts.clear();
        summaries = 0;
        const std::string added = log.text().substr(before);
        const std::string head = "Datagrammi sulla porta di ricerca del server da ";
        for (auto at = added.find(head); at != std::string::npos; at = added.find(head, at + 1)) {
            const auto from = at + head.size();
            const auto mark = added.find(" nell'ultimo minuto: ", from);
            // The text between the address and the number is 21 characters long. stoi reads the
            // digits that follow and stops at the first other character.
            counts[added.substr(from, mark - from)] += std::stoi(added.substr(mark + 21));
            ++summaries;
        }
        return counts["altri mittenti"] == 2;
    };
    ASSERT_TRUE(waitFor(tally)) << log.text();
    EXPECT_EQ(counts["127.0.0.1"], 200);
    EXPECT_EQ(counts["127.0.0.2"], 1);
    // Two named senders and the shared entry. A third sender with a line of its own would make it
    // 4.
    EXPECT_EQ(counts.size(), 3u);
    // Nothing but the summaries reached the log.
    const std::string added = log.text().substr(before);
    // As many line breaks as summaries means that no other line was written.
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), summaries) << added;
    // At most three lines per interval, so 9 allows the datagrams to spread over three intervals.
    EXPECT_LE(summaries, 9);
    EXPECT_EQ(added.find("Server announce"), std::string::npos);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST(AttachedNetworks, LoopbackIsAttachedAndAnAddressIsMatchedByPrefix) {
    EXPECT_TRUE(km::isInNetworks(QHostAddress("127.0.0.1"), km::attachedNetworks()));
    const km::AttachedNetworks lan{{QHostAddress("192.168.1.0"), 24}};
    EXPECT_TRUE(km::isInNetworks(QHostAddress("192.168.1.200"), lan));
    // An IPv4 sender can appear in this mapped IPv6 form on a socket that serves both families,
    // and must match the IPv4 network all the same.
    EXPECT_TRUE(km::isInNetworks(QHostAddress("::ffff:192.168.1.200"), lan));
    EXPECT_FALSE(km::isInNetworks(QHostAddress("192.168.2.1"), lan));
    EXPECT_FALSE(km::isInNetworks(QHostAddress("8.8.8.8"), km::attachedNetworks()));
}

TEST_F(ClientTest, WithLoggingOnTheFirstLinkOpensTheLogFileOfTheRunOnce) {
    QTemporaryDir dir;
    // The logger, the mark that the file was opened and the configuration are static and may hold
    // what earlier tests left. The mark matters most: still set, it would keep this link from
    // opening a file.
    km::Logging::resetForTests();
    JRPCClient::resetLogFileOpenedForTests();
    km::Configuration::resetForTests();
    km::Configuration::instance().enableLogging = true;
    // The log goes into a "cv" folder below this directory. The lambda refers to the local dir, so
    // the client must not ask for the path once the test body has ended.
    client->workDirectory = [&dir] { return dir.path().toStdString(); };
    client->currentTerminal = [] { return LoginIdentity{"34EF56", false}; };
    linkTo();
    EXPECT_TRUE(JRPCClient::logFileOpened());
    EXPECT_TRUE(km::Logging::logger().isActive());
    km::Logging::logger().flush();
    QFile file(dir.filePath("cv/cv_client.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_NE(file.readAll().toStdString().find("Client succesfully connected to server"), std::string::npos);
    // The static state is put back while the temporary folder still exists, so that later tests
    // neither log into it nor find logging switched on.
    km::Logging::resetForTests();
    km::Configuration::resetForTests();
    JRPCClient::resetLogFileOpenedForTests();
}
