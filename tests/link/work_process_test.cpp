// The application's state holders; the order submission against the loopback server over a real
// WebSocket, through outages of the server.

#include "link/state/work_process.h"

#include <gtest/gtest.h>

#include <QTest>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "client_fixture.h"
#include "foundation/json.h"
#include "link/json_rpc_error.h"
#include "link/reply_error.h"
#include "link/state/access_context_provider.h"
#include "link/state/authentication.h"
#include "link/state/operators.h"
#include "model/catalogue/item.h"

namespace json = km::json;
using namespace std::chrono_literals;
using km::Order;
using km::OrderRow;
using km::WorkProcess;
using km::test::LogCapture;
using km::test::LoopbackPosServer;
using km::test::PosAnswer;
using km::test::taskResult;
using km::test::waitFor;

namespace {

// Gives its tests a running loopback server and a link that has finished its init. The link
// pointer comes from `work`, which the fixture asks to set it up, so the tests do not delete it.
// Log, server and link live through a whole test, and a test that loops over several cases
// therefore measures differences or filters by connection.
class WorkProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The server has to listen first, because its port is read into the link below, and the
        // link's settings have to be in place before init uses them.
        ASSERT_TRUE(server.listen());
        // A short pause keeps the outage tests quick: ten attempts at 40 ms take about 0.4 s.
        work.resendPause = 40ms;
        link = work.setupJRPCClient("1");
        link->serverPort = server.port();
        link->discoveryPort = km::test::freeUdpPort();
        link->peerSetup = km::test::shortenTimings;
        link->currentTerminal = [] { return km::LoginIdentity{"34EF56", false}; };
        auto init = link->init("127.0.0.1");
        taskResult(init);
    }
    // Runs before the members are destroyed, so events still queued find the server and the link
    // alive.
    void TearDown() override { km::test::drainEvents(); }

    // The id is enough here: it travels as `_id`, by which sentOrderIds recognises the order.
    static Order order(const char* id) {
        Order o;
        o.id = id;
        return o;
    }
    // Returns once the client has noticed the closing. Without the wait, an order submitted next
    // could still be written to the dying connection instead of meeting a closed link.
    void goDown() {
        server.down();
        ASSERT_TRUE(waitFor([&] { return !link->peer()->isConnected(); }));
    }
    // The orders in the sequence in which the server received them, over all connections of the
    // test. An order sent twice appears twice.
    std::vector<std::string> sentOrderIds() const {
        std::vector<std::string> ids;
        for (const auto& frame : server.requests("addOrder"))
            ids.emplace_back(frame.params().at("order").at("_id").as_string());
        return ids;
    }

    // Members are destroyed in reverse: `work` goes first, while the server and the log it may
    // still reach exist.
    LogCapture log;
    LoopbackPosServer server;
    WorkProcess work;
    km::JRPCClient* link = nullptr;
};

}  // namespace

// The first case ends the outage during the resend pauses and expects one order sent; the second
// lets the attempts run out and expects none. Ten attempts at 500 ms cover about 5 s, so 2 s is
// survived and 8 s is not.
TEST_F(WorkProcessTest, AnOrderWaitsOutAShortOutageAndFailsInItalianAfterALongOne) {
    struct Case {
        const char* name;
        int outagePauses;  // pauses of the submission before the server is back; 0 for never
        std::size_t sent;
    };
    // With the pauses of 500 ms of the running monitor: an outage of 2 s, and one of 8 s.
    const Case cases[] = {{"2 s", 4, 1}, {"8 s", 0, 0}};
    for (const auto& c : cases) {
        // Requests and warnings add up over both cases, so each case compares with the counts at
        // its start.
        const auto before = server.requests("addOrder").size();
        const int warnings = log.count("Order not sent, the link is closed: attempt ");
        // The result with which the server answers the order; its billId shows below that the
        // submission got this reply.
        server.orderInformation = json::parse(R"({"information":{},"billId":"b-1"})");
        goDown();
        Order o = order(c.name);
        auto sending = work.addOrder(km::Terminal(), o);
        if (c.outagePauses > 0) {
            // One warning is logged per failed attempt. Four of them mean four pauses, which at
            // 500 ms would be the 2 s of the case's name.
            ASSERT_TRUE(waitFor([&] {
                return log.count("Order not sent, the link is closed: attempt ") - warnings == c.outagePauses;
            }));
            ASSERT_TRUE(server.up());
            EXPECT_EQ(taskResult(sending).billId, "b-1") << c.name;
        } else {
            // Caught by hand because the text shown to the operator is checked as well as the
            // type.
            try {
                taskResult(sending);
                ADD_FAILURE() << "no failure after " << c.name;
            } catch (const km::OrderSubmissionError& e) {
                EXPECT_STREQ(e.what(), "Errore nella tramissione dell'ordine. Riprova.");
            }
            // The attempts stop at ten, and the last one is logged too.
            EXPECT_EQ(log.count("Order not sent, the link is closed: attempt ") - warnings, 10);
            EXPECT_TRUE(log.contains("attempt 10 of 10"));
            // The server comes back after the failure was reported. Waiting for the link and
            // draining the events gives a late resend the chance to show up in the count below,
            // which must stay 0.
            ASSERT_TRUE(server.up());
            ASSERT_TRUE(waitFor([&] { return link->peer()->isConnected(); }));
            km::test::drainEvents();
        }
        EXPECT_EQ(server.requests("addOrder").size() - before, c.sent) << c.name;
    }
}

TEST_F(WorkProcessTest, QuickSubmissionsReachTheServerInTheirOrder) {
    // Side by side on an open link.
    Order a = order("a"), b = order("b");
    // Both calls are made before either is awaited, so the second cannot rely on the first being
    // finished.
    auto first = work.addOrder(km::Terminal(), a);
    auto second = work.addOrder(km::Terminal(), b);
    taskResult(first);
    taskResult(second);
    // The first waits out an outage; the link comes back before its pause ends and the second,
    // made then, still follows it.
    work.resendPause = 300ms;
    goDown();
    Order c = order("c"), d = order("d");
    // This submission meets the closed link and goes into its 300 ms pause.
    auto third = work.addOrder(km::Terminal(), c);
    ASSERT_TRUE(server.up());
    ASSERT_TRUE(waitFor([&] { return link->peer()->isConnected(); }));
    // The link is open again, so this order could go out at once and overtake "c", which is still
    // pausing. The expected sequence requires it to queue behind the earlier submission.
    auto fourth = work.addOrder(km::Terminal(), d);
    taskResult(third);
    taskResult(fourth);
    EXPECT_EQ(sentOrderIds(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// An open connection is not enough for sending: the order has to wait until the new connection's
// log-in was answered or has timed out. Both ways must end in a ready session, with the order sent
// once.
TEST_F(WorkProcessTest, AnOrderWaitingForTheLinkGoesOutAfterTheNewConnectionsLogin) {
    struct Case {
        const char* name;
        std::chrono::milliseconds loginTimeout;
        bool answered;  // the log-in is answered late; else never
    };
    // The limit of 10 s is far longer than the late answer takes; the one of 50 ms runs out by
    // itself.
    const Case cases[] = {{"a log-in answered late", 10s, true}, {"a log-in never answered", 50ms, false}};
    // 500 attempts at 10 ms allow about 5 s, so the submission does not give up while the log-in
    // is pending. The short pause makes many attempts fall into that time.
    work.resendAttempts = 500;
    work.resendPause = 10ms;
    for (const Case& c : cases) {
        link->loginTimeout = c.loginTimeout;
        goDown();
        Order o = order(c.name);
        auto sending = work.addOrder(km::Terminal(), o);
        // The new connection's log-in is answered only when the test says so.
        server.answer("login", PosAnswer::silent());
        // Connections are numbered from zero, so the count taken before the server returns is the
        // number of the next connection.
        const int connection = server.connectionCount();
        ASSERT_TRUE(server.up());
        // The log-ins of earlier connections are still recorded, so the last one must belong to
        // the new connection.
        ASSERT_TRUE(waitFor([&] {
            const auto logins = server.requests("login");
            return !logins.empty() && logins.back().connection == connection;
        })) << c.name;
        if (c.answered) {
            // Several resend pauses pass with the greeting answered and the log-in not.
            QTest::qWait(60);
            // Looks at the orders of the whole test, which works because this case comes first in
            // the table: no order has been sent before it.
            EXPECT_TRUE(server.requests("addOrder").empty());
            EXPECT_FALSE(link->isSessionReady());
            // The reply must carry the id of the pending log-in to be matched with it.
            const boost::json::value id = server.requests("login").back().json.at("id");
            server.sendText(json::serialize(boost::json::object{
                {"jsonrpc", "2.0"}, {"id", id}, {"result", boost::json::object{{"jwt", "t"}}}}));
        }
        taskResult(sending);
        // Holds for the unanswered log-in as well: once its 50 ms are over, the session counts as
        // ready.
        EXPECT_TRUE(link->isSessionReady());
        // Frames without a method are skipped, which leaves the calls the client made on this
        // connection. The order has to come after the greeting and the log-in.
        std::vector<std::string> methods;
        for (const auto& f : server.frames())
            if (f.connection == connection && !f.method().empty()) methods.push_back(f.method());
        EXPECT_EQ(methods, (std::vector<std::string>{"hello", "login", "addOrder"})) << c.name;
    }
    EXPECT_EQ(sentOrderIds(),
              (std::vector<std::string>{"a log-in answered late", "a log-in never answered"}));
    // The log-in left unanswered ends with its connection.
    goDown();
    km::test::drainEvents();
}

// An order on the wire when its link closes may have been taken by the server: it is not sent
// again, and the call says so, whether the server cut the link or fell silent and the link's
// silence limit closed it.
TEST_F(WorkProcessTest, AnOrderOnTheWireWhenTheLinkClosesIsNotSentAgain) {
    struct Case {
        const char* name;
        bool frozen;  // the server stops, as a process that is stopped; else it cuts the link
    };
    const Case cases[] = {{"cut", false}, {"frozen", true}};
    // Moved by hand, so the silence limit is passed without waiting for it in real time.
    km::test::ManualClock clock;
    link->peer()->clock = clock.function();
    for (const Case& c : cases) {
        // Counts by the case's name, so the "after" orders and the other case's order do not
        // disturb it.
        const auto sentOf = [&] {
            const auto ids = sentOrderIds();
            return std::count(ids.begin(), ids.end(), c.name);
        };
        server.answer("addOrder", PosAnswer::silent());
        // Frozen before the submission, so that the order leaves the client but stays unread at
        // the server.
        if (c.frozen) server.freeze();
        Order o = order(c.name);
        auto sending = work.addOrder(km::Terminal(), o);
        // Makes sure the order is on the wire before the link closes; otherwise it would be an
        // unsent order, which may be resent. A frozen server shows it as a waiting frame, a
        // running one as a received request.
        ASSERT_TRUE(waitFor([&] { return c.frozen ? server.waitingFrames() == 1 : sentOf() == 1; }))
            << c.name;
        // From now on the server answers at once: an order sent again would be taken again.
        server.answer("addOrder", PosAnswer::withResult(server.orderInformation));
        if (c.frozen) {
            // One second beyond the limit; pingCheck then finds the server silent for too long and
            // closes the link.
            clock.advance(std::chrono::seconds(link->peer()->longOperationTimeoutSeconds + 1));
            link->peer()->pingCheck();
        } else {
            server.abortClients();
        }
        try {
            taskResult(sending);
            ADD_FAILURE() << c.name << ": taken as answered";
        } catch (const std::exception& e) {
            // Both ways of closing give the same text, which tells the operator that the change
            // may already be registered and has to be checked.
            EXPECT_STREQ(
                e.what(),
                "Il server non ha risposto: la modifica potrebbe essere già registrata. Controllare il "
                "piatto quando torna il collegamento.")
                << c.name;
        }
        // The resumed server now reads the frame that was waiting, which is why the count below is
        // 1 for this case too.
        if (c.frozen) server.resume();
        ASSERT_TRUE(waitFor([&] { return link->isSessionReady(); })) << c.name;
        // Submissions reach the server in their order: anything sent again comes before this one.
        Order after = order("after");
        auto next = work.addOrder(km::Terminal(), after);
        taskResult(next);
        EXPECT_EQ(sentOf(), 1) << c.name;
    }
    // The manual clock is local to this test while the link lives on until the fixture is
    // destroyed, so the real clock is put back.
    link->peer()->clock = &km::CustomJRPCPeer::Clock::now;
}

// A refusal by the server and a reply of the wrong shape both show that the order arrived.
// Resending is meant for a closed link, so these errors go straight to the caller, with one
// request per call and no warning about an unsent order.
TEST_F(WorkProcessTest, OtherFailuresReachTheCallerAtOnce) {
    server.answer("addOrder", PosAnswer::withError(-32000, "Ordine rifiutato"));
    Order o = order("x");
    auto refused = work.addOrder(km::Terminal(), o);
    EXPECT_THROW(taskResult(refused), km::JsonRpcError);
    // An empty array stands where an object with the order's information is expected.
    server.answer("addOrder", PosAnswer::withResult(boost::json::array{}));
    auto unreadable = work.addOrder(km::Terminal(), o);
    EXPECT_THROW(taskResult(unreadable), km::ReplyError);
    EXPECT_EQ(server.requests("addOrder").size(), 2u);
    EXPECT_EQ(log.count("Order not sent"), 0);
}

// A row is removed when it has the placeholder item id and also refers to a composed item; one of
// the two is not enough. So p1 and p2 go, m1 stays because its item is "pasta", and v1 and p3 stay
// because they lack the reference. The rule applies to the top rows and to their children.
TEST(WorkProcessOrder, ThePlaceholderRowsOfComposedItemsAreRemovedInPlace) {
    const auto row = [](const char* id, const char* itemId, bool head, bool member) {
        OrderRow r;
        r.id = id;
        r.item.emplace();
        r.item->id = itemId;
        if (head) r.composedItem.emplace();
        if (member) r.composedItemReference.emplace();
        return r;
    };
    Order o;
    OrderRow head = row("head", "menu-pranzo", true, false);
    head.child =
        std::vector<OrderRow>{row("p1", "COMPOSEDBLOCKITEM", false, true), row("m1", "pasta", false, true),
                              row("v1", "COMPOSEDBLOCKITEM", false, false)};
    o.child = {head, row("p2", "COMPOSEDBLOCKITEM", false, true), row("plain", "acqua", false, false),
               row("p3", "COMPOSEDBLOCKITEM", false, false)};
    km::removeVirtualComposedItemRows(o);
    std::vector<std::string> top, children;
    for (const auto& r : o.child) top.push_back(r.id);
    for (const auto& r : *o.child[0].child) children.push_back(r.id);
    EXPECT_EQ(top, (std::vector<std::string>{"head", "plain", "p3"}));
    EXPECT_EQ(children, (std::vector<std::string>{"m1", "v1"}));
}

// A new status replaces the earlier one of the same printer, so Cucina leaves the offline list
// with its second status. Having 1 in "f" does not settle it: [1,5] counts as online, [1,3] as
// offline. The last push has no printer name and changes nothing.
TEST_F(WorkProcessTest, PrinterStatusesKeepTheLatestAndListTheOfflinePrinters) {
    struct Push {
        const char* status;
        std::vector<std::string> offline;
    };
    const Push pushes[] = {
        {R"({"p":"Cucina","f":[2],"w":"2024-03-05T18:30:01Z","r":[]})", {"Cucina"}},
        {R"({"p":"Bar","f":[1],"w":"2024-03-05T18:30:02Z","r":[]})", {"Cucina"}},
        {R"({"p":"Pizzeria","f":[1,3],"w":"2024-03-05T18:30:03Z","r":[]})", {"Cucina", "Pizzeria"}},
        {R"({"p":"Cucina","f":[1,5],"w":"2024-03-05T18:30:04Z","r":[]})", {"Pizzeria"}},
        {R"({"f":[2],"w":"2024-03-05T18:30:05Z","r":[]})", {"Pizzeria"}},
    };
    for (const auto& push : pushes) {
        const auto id =
            server.sendNotify(LoopbackPosServer::envelope("printerStatusUpdate", json::parse(push.status)));
        // The reply shows that the notification has been handled, so the state can be read.
        ASSERT_TRUE(waitFor([&] { return server.reply(id).has_value(); }));
        std::vector<std::string> offline;
        for (const auto& s : work.offlinePrinters()) offline.push_back(*s.printerName());
        EXPECT_EQ(offline, push.offline) << push.status;
    }
    // Five pushes leave three entries: Cucina was replaced and the nameless status was not stored.
    EXPECT_EQ(work.printerStatuses().size(), 3u);
    EXPECT_TRUE(work.printerStatuses().at("Cucina").isOnline());
}

// The totem order raises the change signal as well, giving three signals in all, but it does not
// take the place of the last take-away order.
TEST_F(WorkProcessTest, TheLastTakeAwayOrderIsKept) {
    int changes = 0;
    QObject::connect(&work, &WorkProcess::changed, [&] { ++changes; });
    for (const char* id : {"tad-1", "tad-2"}) {
        const auto reply =
            server.sendNotify(LoopbackPosServer::envelope("tadOrderRequestReceived", order(id).toJson()));
        ASSERT_TRUE(waitFor([&] { return server.reply(reply).has_value(); }));
    }
    const auto totem =
        server.sendNotify(LoopbackPosServer::envelope("totemOrderReceived", order("t-1").toJson()));
    ASSERT_TRUE(waitFor([&] { return server.reply(totem).has_value(); }));
    ASSERT_TRUE(work.tadOrder());
    EXPECT_EQ(work.tadOrder()->id, "tad-2");
    EXPECT_EQ(changes, 3);
}

// The whole text must be a number: "12a" is refused although it starts with one. A refused text
// leaves no link behind, since "7" then gets its own; after that a call returns the existing link,
// whatever area it names.
TEST(WorkProcessSetup, TheLinkIsMadeOnceForAWholeNumber) {
    WorkProcess work;
    for (const char* area : {"", "uno", "1.5", "12a"})
        EXPECT_THROW(work.setupJRPCClient(area), std::invalid_argument) << area;
    km::JRPCClient* link = work.setupJRPCClient("7");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->workArea, 7);
    EXPECT_EQ(work.setupJRPCClient("8"), link);
}

// Closing must not leave a caller waiting for ever: the pending init ends with CompleterAbandoned.
// The old pointer is not used after the close.
TEST(WorkProcessSetup, AClosedLinkFailsItsWaitAndTheNextOneIsNew) {
    WorkProcess work;
    km::JRPCClient* link = work.setupJRPCClient("7");
    link->discoveryPort = km::test::freeUdpPort();
    auto init = link->init();  // nobody announces a server
    km::test::drainEvents();
    ASSERT_FALSE(init.isReady());
    work.closeJRPCClient();
    EXPECT_EQ(work.jrpcClient(), nullptr);
    EXPECT_THROW(taskResult(init), km::CompleterAbandoned);
    // Area 8 shows a new link, where an open one would have been returned again.
    EXPECT_EQ(work.setupJRPCClient("8")->workArea, 8);
}

TEST(Authentication, RightsNeedAnOperatorAndTheShopCode) {
    km::Operator anna;
    // A right names the operation and, after the "@", the shop. Both must match: "reports" fails
    // on the operation, SHOP-8 on the shop.
    anna.userRights = std::vector<std::string>{"quilbrenta/kitchen@SHOP-7"};
    struct Case {
        bool loggedIn;
        std::optional<std::string> shop;
        const char* operation;
        bool allowed;
    };
    const Case cases[] = {
        {false, "SHOP-7", "kitchen", false}, {true, std::nullopt, "kitchen", false},
        {true, "SHOP-7", "kitchen", true},   {true, "SHOP-7", "reports", false},
        {true, "SHOP-8", "kitchen", false},
    };
    for (const auto& c : cases) {
        km::Authentication auth;
        int changes = 0;
        QObject::connect(&auth, &km::Authentication::changed, [&] { ++changes; });
        auth.setCustomerCode(c.shop);
        if (c.loggedIn) auth.setOperator(anna);
        EXPECT_EQ(auth.hasRightAtQuilbrentaFor(c.operation), c.allowed) << c.operation;
        // Setting the shop code signals once, even when it is set to none; the operator adds the
        // second signal.
        EXPECT_EQ(changes, c.loggedIn ? 2 : 1);
    }
}

TEST_F(WorkProcessTest, OperatorsAreSynchronisedAndCachedOrLeftAsTheyWere) {
    server.operators =
        json::parse(R"([{"uuid":"op-1","createdAt":"2024-01-01T08:00:00Z","firstName":"Anna"}])");
    km::Operators operators;
    std::vector<std::string> cached;
    // Stands in for the stored cache and appends, so a second write of the same operator would
    // show as a second entry.
    operators.writeCache = [&](const std::vector<km::Operator>& list) {
        for (const auto& o : list) cached.push_back(o.uuid);
        return true;
    };
    auto sync = operators.syncOperators(*link);
    taskResult(sync);
    ASSERT_EQ(operators.operators().size(), 1u);
    EXPECT_EQ(cached, std::vector<std::string>{"op-1"});

    // A failed synchronisation must leave the last good list and the cache untouched, so that the
    // operators stay known. The server's error reaches the caller as a ReplyError here.
    server.answer("getOperators", PosAnswer::withError(-32000, "Non disponibile"));
    auto failed = operators.syncOperators(*link);
    EXPECT_THROW(taskResult(failed), km::ReplyError);
    EXPECT_EQ(operators.operators().size(), 1u);
    EXPECT_EQ(cached.size(), 1u);

    km::AccessContextProvider provider;
    int notices = 0;
    QObject::connect(&provider, &km::AccessContextProvider::changed, [&] { ++notices; });
    provider.setAccessContext({link});
    EXPECT_EQ(notices, 1);
}
