// The home screen against the loopback point-of-sale server over a real WebSocket.

#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "foundation/json.h"
#include "foundation/memory_storage.h"
#include "foundation/shared_preferences_helper.h"
#include "home_fixtures.h"
#include "link/custom_jrpc_peer.h"
#include "link/jrpc_client.h"
#include "link/link_test_support.h"
#include "link/state/work_process.h"
#include "model/config/configuration.h"
#include "model/orders/order_row_correction.h"
#include "model/shop/terminal.h"
#include "monitor/app_scope.h"
#include "monitor/chinese/chinese_mode.h"
#include "monitor/chinese/chinese_tile.h"
#include "monitor/dialog_route.h"
#include "monitor/home/home_screen.h"
#include "monitor/home/kitchen_orders_view.h"
#include "monitor/home/orders_container.h"
#include "monitor/italian/italian_mode.h"
#include "monitor/italian/italian_order_tile.h"
#include "monitor/italian/italian_product_tile.h"
#include "monitor/theme.h"
#include "monitor/widgets/generic_error.h"
#include "monitor/widgets/notice_strip.h"
#include "support/log_capture.h"
#include "support/pos_server/loopback_pos_server.h"

using km::HomeScreen;
using km::KitchenOrder;
using km::test::kitchenOrder;
using km::test::kitchenRow;
using km::test::LogCapture;
using km::test::LoopbackPosServer;
using km::test::PosAnswer;
using namespace std::chrono_literals;

namespace {

class HomeScreenTest : public km::test::TerminalTest {
  protected:
    void SetUp() override {
        TerminalTest::SetUp();
        km::AppScope::reset();
        useNames("Cucina,Pizzeria");
        km::Configuration::instance().printers = {printer("Bar"), printer("Pizzeria"), printer("Cucina")};
        ASSERT_TRUE(server.listen());
    }
    void TearDown() override {
        screen.reset();
        if (linked) {
            // The requests the server left unanswered end with their connection.
            server.down();
            EXPECT_TRUE(QTest::qWaitFor([] { return !linkOf().peer()->isConnected(); }, 5000));
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        }
        km::AppScope::reset();
        km::MemoryStorage::resetForTests();
        TerminalTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static km::Printer printer(const std::string& name) { return km::test::printerNamed(name); }
    static void useNames(std::optional<std::string> names) {
        km::Terminal t;
        if (names) {
            t.kitchenMonitor.emplace();
            t.kitchenMonitor->virtualPrinterName = std::move(names);
        }
        km::Terminal::setMe(std::move(t));
    }
    // The link of the shared scope, logged in on the loopback server.
    km::JRPCClient& link() {
        km::JRPCClient* client = km::AppScope::current().get<km::WorkProcess>().setupJRPCClient("1");
        km::test::useLoopbackServer(*client, server.port());
        auto init = client->init("127.0.0.1");
        EXPECT_TRUE(QTest::qWaitFor([&] { return init.isReady(); }, 5000));
        return *client;
    }
    static km::JRPCClient& linkOf() { return *km::AppScope::current().get<km::WorkProcess>().jrpcClient(); }
    // The screen, made once the link is up, with short timings; waits for its first load.
    HomeScreen& make(std::chrono::milliseconds loadTimeout = 5s) {
        if (!linked) link();
        linked = true;
        screen = std::make_unique<HomeScreen>();
        screen->firstRetryDelay = 20ms;
        screen->longestRetryDelay = 40ms;
        screen->loadTimeout = loadTimeout;
        screen->offlineDelay = 300ms;
        screen->resize(1024, 600);
        screen->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, 5000));
        return *screen;
    }
    // The orders sent since the last call. Submissions reach the server in the order of their
    // calls, so a marker order sent now arrives after every order sent before it.
    std::vector<km::Order> sentOrders() {
        km::Order marker = km::Order::create(std::nullopt);
        marker.id = "marker";
        auto sending = km::AppScope::current().get<km::WorkProcess>().addOrder(km::Terminal(), marker);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sending.isReady(); }, 5000));
        std::vector<km::Order> out;
        const auto requests = server.requests("addOrder");
        for (std::size_t i = seenOrders; i < requests.size(); ++i) {
            km::Order o = km::Order::fromJson(requests[i].params().at("order"));
            if (o.id != "marker") out.push_back(std::move(o));
        }
        seenOrders = requests.size();
        return out;
    }
    // The link goes down and comes back; waits for the reload that follows.
    void reconnect() {
        const std::size_t asked = askedPrinters().size();
        server.down();
        ASSERT_TRUE(server.up());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return askedPrinters().size() > asked && !screen->loading(); }, 5000));
    }
    static boost::json::value list(std::initializer_list<KitchenOrder> orders) {
        boost::json::array a;
        for (const KitchenOrder& k : orders) a.push_back(k.toJson());
        return a;
    }
    static KitchenOrder pizza(const char* id, const char* orderId, const std::string& printers = "Cucina") {
        return kitchenOrder(id, orderId,
                            {kitchenRow(std::string("r-") + orderId, orderId, 1, "pending", printers)});
    }
    static KitchenOrder related(const char* type, std::vector<std::string> ids) {
        KitchenOrder k = kitchenOrder("kr", "o-r", {}, type);
        k.order.reset();
        k.relatedOrderIds = std::move(ids);
        return k;
    }
    void push(const KitchenOrder& k) {
        server.sendNotify(LoopbackPosServer::envelope("kitchenOrderReceived", k.toJson()));
    }
    std::string keys() const {
        std::string text;
        if (!screen->ordersView()) return "no view";
        for (const auto& [id, k] : screen->ordersView()->map()) text += id + (k.isNew ? "! " : " ");
        return text;
    }
    std::vector<std::string> askedPrinters() const {
        std::vector<std::string> printers;
        for (const auto& f : server.requests("getKitchenOrders"))
            printers.push_back(km::json::serialize(f.params()));
        return printers;
    }
    // A picture of the screen once the loop has shown what was just added.
    void shot(const char* path) {
        QCoreApplication::processEvents();
        screen->grab().save(QString::fromUtf8(path));
    }
    QString headline() const {
        auto* label = screen->findChild<QLabel*>(QStringLiteral("headlineText"));
        return label ? label->text() : QString();
    }

    LoopbackPosServer server;
    std::unique_ptr<HomeScreen> screen;
    bool linked = false;
    std::size_t seenOrders = 0;
};

}  // namespace

TEST_F(HomeScreenTest, WithoutPrintersOfItsOwnTheMonitorAsksForNothing) {
    for (const std::optional<std::string>& names :
         {std::optional<std::string>(), std::optional<std::string>("Forno")}) {
        useNames(names);
        screen.reset();
        make();
        EXPECT_EQ(headline(), QStringLiteral("Nome Monitor cucina non trovato")) << names.value_or("none");
        EXPECT_EQ(screen->ordersView(), nullptr);
        shot("/tmp/shots/home-no-monitor-name.png");
    }
    QTest::qWait(20);
    EXPECT_TRUE(server.requests("getKitchenOrders").empty());
}

TEST_F(HomeScreenTest, LoadsEveryPrinterAtOnceKeepingTheFirstOfEachKitchenOrder) {
    KitchenOrder again = pizza("k1", "o9");
    server.kitchenOrders["Cucina"] = list({pizza("k1", "o1"), pizza("k2", "o2")});
    server.kitchenOrders["Pizzeria"] = list({again, pizza("k3", "o3", "Pizzeria")});
    make();
    // The requests go in the configuration's order. The replies are joined in the printers' order: k1 comes
    // first in the form Pizzeria gives.
    EXPECT_EQ(askedPrinters(),
              (std::vector<std::string>{R"({"printer":"Pizzeria"})", R"({"printer":"Cucina"})"}));
    EXPECT_EQ(keys(), "o9 o3 o2 ");
    ASSERT_NE(screen->ordersView()->container(), nullptr);
    // Two printers: nothing is cut down.
    EXPECT_FALSE(screen->ordersView()->singlePrinter().has_value());
}

TEST_F(HomeScreenTest, AKitchenOrderThatDoesNotReadHidesNoneOfTheOthers) {
    boost::json::array reply = list({pizza("k1", "o1"), pizza("k3", "o3")}).as_array();
    reply.insert(reply.begin() + 1, km::json::parse(R"({"id":"k2","createdAt":"ieri"})"));
    server.kitchenOrders["Cucina"] = reply;
    make();
    EXPECT_EQ(screen->findChild<km::GenericError*>(), nullptr);
    EXPECT_EQ(keys(), "o1 o3 ");
}

TEST_F(HomeScreenTest, OnePrinterCutsEveryOrderDownToIt) {
    useNames("Cucina");
    KitchenOrder both = kitchenOrder(
        "k1", "o1",
        {kitchenRow("r1", "o1", 1, "pending", "Cucina"), kitchenRow("r2", "o1", 1, "pending", "Bar")});
    server.kitchenOrders["Cucina"] = list({both});
    make();
    ASSERT_NE(screen->ordersView(), nullptr);
    EXPECT_EQ(screen->ordersView()->singlePrinter()->name, "Cucina");
    EXPECT_EQ(km::test::mapText(screen->ordersView()->map()), "o1 0' [r1:pending]");
    // Later pushes are cut down too.
    push(kitchenOrder("k2", "o2", {kitchenRow("r3", "o2", 1, "pending", "Bar"), kitchenRow("r4", "o2")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->ordersView()->map().size() == 2; }, 5000));
    EXPECT_EQ(km::test::mapText(screen->ordersView()->map()), "o1 0' [r1:pending] | o2 0' [r4:pending]");
}

TEST_F(HomeScreenTest, AFailedRequestShowsTheErrorView) {
    server.kitchenOrders["Cucina"] = list({pizza("k1", "o1")});
    server.script("getKitchenOrders", [](const boost::json::value& params) {
        if (params.as_object().at("printer") == "Pizzeria") return PosAnswer::withError(-32000, "Errore");
        return PosAnswer::withResult(boost::json::array{});
    });
    make();
    auto* error = screen->findChild<km::GenericError*>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), QStringLiteral("Qualcosa è andato storto"));
    EXPECT_EQ(screen->ordersView(), nullptr);
    shot("/tmp/shots/home-error.png");
}

TEST_F(HomeScreenTest, PrintersGoneDuringTheLoadShowPrinterNotFound) {
    server.script("getKitchenOrders", [](const boost::json::value&) {
        useNames(std::nullopt);
        return PosAnswer::withResult(boost::json::array{});
    });
    make();
    EXPECT_EQ(headline(), QStringLiteral("Stampante non trovata"));
    shot("/tmp/shots/home-no-printer.png");
}

TEST_F(HomeScreenTest, KitchenOrdersPushedDuringTheLoadComeAfterTheLoadedOnes) {
    server.script("getKitchenOrders", [this](const boost::json::value& params) {
        if (params.as_object().at("printer") != "Cucina") return PosAnswer::withResult(boost::json::array{});
        // Pushed before the reply: a new order, and a newer form of the order being loaded.
        push(pizza("k2", "o2"));
        push(kitchenOrder("k1b", "o1", {kitchenRow("r-o1", "o1", 1, "started")}));
        return PosAnswer::withResult(list({pizza("k1", "o1")}));
    });
    make();
    EXPECT_EQ(km::test::mapText(screen->ordersView()->map()), "o1 0' [r-o1:started] | o2 0' [r-o2:pending]");
}

TEST_F(HomeScreenTest, PushesAreMergedAndAnEmptyMapShowsTheMonitorsNames) {
    const KitchenOrder first = pizza("k1", "o1");
    server.kitchenOrders["Cucina"] = list({first});
    make();
    EXPECT_EQ(keys(), "o1 ");
    shot("/tmp/shots/home-orders.png");
    // The cook's filter lasts through a push: the same mode view is refreshed.
    auto* italian = qobject_cast<km::ItalianMode*>(screen->ordersView()->container()->modeView());
    ASSERT_NE(italian, nullptr);
    italian->selectFilter("stopped");
    push(pizza("k5", "o5"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys() == "o1 o5 "; }, 5000));
    EXPECT_EQ(screen->ordersView()->container()->modeView(), italian);
    EXPECT_EQ(italian->selectedFilter(), "stopped");
    push(related("tableClear", {"o5"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys() == "o1 "; }, 5000));
    // The last row removed: the map empties and the names show.
    KitchenOrder removal = kitchenOrder("k2", "o-x", {});
    auto c = std::make_shared<km::OrderRowCorrection>();
    c->originalRow = first.order->child[0];
    c->type = "Remove";
    removal.order->corrections["r-o1"] = {c};
    push(removal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->ordersView()->map().empty(); }, 5000));
    EXPECT_EQ(screen->ordersView()->container(), nullptr);
    EXPECT_EQ(headline(), QStringLiteral("MONITOR {Cucina, Pizzeria}"));
    shot("/tmp/shots/home-empty.png");
    push(pizza("k3", "o3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys() == "o3 "; }, 5000));
    EXPECT_NE(screen->ordersView()->container(), nullptr);
}

TEST_F(HomeScreenTest, AfterAReconnectTheOrdersAreLoadedAgainAndReplaceTheMap) {
    server.kitchenOrders["Cucina"] = list({pizza("k1", "o1"), pizza("k2", "o2")});
    make();
    EXPECT_EQ(keys(), "o1 o2 ");
    km::OrdersContainer* container = screen->ordersView()->container();
    // While the link is down, o1 is cleared and o3 is ordered.
    server.down();
    server.kitchenOrders["Cucina"] = list({pizza("k2", "o2"), pizza("k3", "o3")});
    // The new connection's log-in is answered late: the reload waits for it.
    server.answer("login", PosAnswer::silent());
    const int connection = server.connectionCount();
    ASSERT_TRUE(server.up());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !server.requests("login").empty() &&
                   server.requests("login").back().connection == connection;
        },
        5000));
    QTest::qWait(50);
    EXPECT_EQ(askedPrinters().size(), 2u);
    server.sendText(
        km::json::serialize(boost::json::object{{"jsonrpc", "2.0"},
                                                {"id", server.requests("login").back().json.at("id")},
                                                {"result", boost::json::object{}}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return askedPrinters().size() == 4 && !screen->loading(); }, 5000));
    EXPECT_EQ(keys(), "o2 o3 ");
    // The same container, so the chosen mode and the cook's filter stay.
    EXPECT_EQ(screen->ordersView()->container(), container);
    // The greeting, the log-in, then the reload.
    std::vector<std::string> methods;
    for (const auto& f : server.frames())
        if (!f.method().empty() && f.connection == connection) methods.push_back(f.method());
    EXPECT_EQ(methods, (std::vector<std::string>{"hello", "login", "getKitchenOrders", "getKitchenOrders"}));
}

// A server that calls "ping" and closes with 1001 in the same segment, as one that shuts down or
// restarts right after its ping, five times in a row: each time the monitor reconnects and shows
// the orders of that moment.
TEST_F(HomeScreenTest, AServerThatPingsAndGoesAwayAtOnceIsReconnectedToAndItsOrdersShownEachTime) {
    server.kitchenOrders["Cucina"] = list({pizza("k0", "o0")});
    make();
    ASSERT_EQ(keys(), "o0 ");
    km::CustomJRPCPeer* peer = linkOf().peer();
    peer->reconnectBaseDelayMs = 5;
    peer->reconnectStepMs = 2;
    peer->reconnectMaxDelayMs = 20;
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        server.kitchenOrders["Cucina"] = list({pizza(("k" + n).c_str(), ("o" + n).c_str())});
        const int connections = server.connectionCount();
        server.pingAndGoAway(i);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return server.connectionCount() > connections && peer->isConnected() && !screen->loading() &&
                       keys() == "o" + n + " ";
            },
            5000))
            << "time " << i << ": " << keys();
    }
}

TEST_F(HomeScreenTest, AFailedOrUnansweredLoadIsTriedAgainUntilItSucceeds) {
    struct Case {
        const char* name;
        PosAnswer failure;
        std::chrono::milliseconds loadTimeout;
        const char* logged;
    };
    const Case cases[] = {
        {"an error reply", PosAnswer::withError(-32000, "Errore"), 5s, "Kitchen orders not loaded: "},
        {"no reply", PosAnswer::silent(), 200ms, "Kitchen orders not loaded: no reply in time"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // Three loads fail; the fourth is answered.
        int loads = 0;
        server.script("getKitchenOrders", [&](const boost::json::value& params) {
            if (params.as_object().at("printer") == "Pizzeria") ++loads;
            if (loads <= 3) return c.failure;
            return PosAnswer::withResult(params.as_object().at("printer") == "Cucina"
                                             ? list({pizza("k1", "o1")})
                                             : boost::json::array{});
        });
        screen.reset();
        make(c.loadTimeout);
        // The first failure shows the error view, and the screen tries again behind it.
        ASSERT_NE(screen->findChild<km::GenericError*>(), nullptr) << c.name;
        EXPECT_TRUE(screen->retryPending()) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return keys() == "o1 "; }, 5000)) << c.name;
        EXPECT_EQ(loads, 4) << c.name;
        EXPECT_FALSE(screen->retryPending());
        EXPECT_TRUE(log.contains(c.logged)) << c.name;
        // Each pause doubles, up to the longest.
        EXPECT_TRUE(log.contains("Kitchen orders loaded again in 20 ms")) << c.name;
        EXPECT_EQ(log.count("Kitchen orders loaded again in 40 ms"), 2) << c.name;
    }
}

TEST_F(HomeScreenTest, APushDuringAnUnansweredReloadIsShownAtOnceAndTheReloadTriedAgain) {
    server.kitchenOrders["Cucina"] = list({pizza("k1", "o1")});
    make();
    EXPECT_EQ(keys(), "o1 ");
    // Long enough for the push to come while the reload waits.
    screen->loadTimeout = 1s;
    server.answer("getKitchenOrders", PosAnswer::silent());
    const std::size_t asked = askedPrinters().size();
    server.down();
    ASSERT_TRUE(server.up());
    ASSERT_TRUE(QTest::qWaitFor([&] { return askedPrinters().size() == asked + 2; }, 5000));
    EXPECT_TRUE(screen->loading());
    push(pizza("k2", "o2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys() == "o1 o2 "; }, 5000));
    EXPECT_TRUE(screen->loading());
    // The server answers again: the reload, tried again after its time limit, holds both orders.
    server.kitchenOrders["Cucina"] = list({pizza("k1", "o1"), pizza("k2", "o2")});
    server.script("getKitchenOrders", [this](const boost::json::value& params) {
        const auto it = server.kitchenOrders.find(std::string(params.as_object().at("printer").as_string()));
        return PosAnswer::withResult(
            it == server.kitchenOrders.end() ? boost::json::value(boost::json::array{}) : it->second);
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !screen->loading() && !screen->retryPending() && keys() == "o1 o2 "; }, 5000));
    EXPECT_GE(askedPrinters().size(), asked + 4);
}

TEST_F(HomeScreenTest, ALinkDownForAWhileShowsTheBannerUntilTheOrdersAreLoadedAgain) {
    server.kitchenOrders["Cucina"] = list({pizza("k1", "o1")});
    make();
    QLabel* banner = screen->offlineBanner();
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());
    // The order's header, the first thing below the banner's place, where it stands without it (a
    // reload draws it anew).
    const auto headerAt = [&] {
        QLabel* elapsed = screen->findChild<QLabel*>(QStringLiteral("elapsed"));
        return elapsed ? elapsed->mapTo(screen.get(), QPoint(0, 0)) : QPoint(-1, -1);
    };
    const QPoint header = headerAt();
    ASSERT_NE(header, QPoint(-1, -1));
    server.down();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !linkOf().peer()->isConnected(); }, 5000));
    // A short break says nothing; one that lasts shows the banner across the top, over the strip kept
    // for it: it moves nothing and hides no order's header.
    EXPECT_FALSE(banner->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, 5000));
    EXPECT_EQ(banner->text(), QString::fromUtf8(HomeScreen::kOfflineText));
    EXPECT_EQ(banner->textFormat(), Qt::PlainText);
    EXPECT_EQ(banner->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(banner->width(), screen->width());
    EXPECT_LE(banner->height(), km::kNoticeStripHeight);
    QCoreApplication::processEvents();
    EXPECT_EQ(headerAt(), header) << "the orders stay where they stood";
    EXPECT_GE(header.y(), banner->geometry().bottom() + 1);
    // One line, in the banner's font, which the screen's width holds.
    EXPECT_EQ(banner->font().pixelSize(), km::Theme::titleMedium().pixelSize());
    EXPECT_LE(banner->fontMetrics().horizontalAdvance(banner->text()), banner->contentsRect().width());
    EXPECT_EQ(keys(), "o1 ");
    shot("/tmp/shots/home-offline.png");
    const std::size_t asked = askedPrinters().size();
    ASSERT_TRUE(server.up());
    ASSERT_TRUE(QTest::qWaitFor([&] { return askedPrinters().size() > asked && !screen->loading(); }, 5000));
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(headerAt(), header);
}

// A server that stops answering while a cook's change waits for its answer: the link stays open
// for the answer, the banner shows as soon as the server has been silent past the link's ordinary
// limit and goes once it is heard again; the changed dish shows that its change waits until the
// answer comes. In both display modes.
TEST_F(HomeScreenTest, WhileAChangeWaitsASilentServerShowsTheBannerAtOnceUntilItIsHeard) {
    const QColor primary = km::Theme::primary();
    const auto signPixels = [&](QWidget* view) {
        const QImage image = view->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == primary) ++count;
        return count;
    };
    std::int64_t pings = 0;
    for (const km::KitchenWorkFlow mode : {km::KitchenWorkFlow::italian, km::KitchenWorkFlow::chinese}) {
        const bool italian = mode == km::KitchenWorkFlow::italian;
        SCOPED_TRACE(italian ? "italian" : "chinese");
        km::Terminal t;
        t.kitchenMonitor.emplace();
        t.kitchenMonitor->virtualPrinterName = "Cucina";
        t.kitchenMonitor->workFlow = mode;
        km::Terminal::setMe(std::move(t));
        server.kitchenOrders["Cucina"] = list({pizza("k1", "o1")});
        screen.reset();
        make();
        km::CustomJRPCPeer* peer = linkOf().peer();
        km::test::ManualClock clock;
        peer->clock = clock.function();
        const auto ping = [&] {
            const std::int64_t id = server.sendPing(++pings);
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.reply(id).has_value(); }, 5000));
        };
        ping();
        QLabel* banner = screen->offlineBanner();
        // The view that shows the dish's wait: its lead, or its card's quantity.
        QWidget* sign = nullptr;
        QWidget* touched = nullptr;
        if (italian) {
            touched = screen->findChild<km::ItalianProductTile*>();
            ASSERT_NE(touched, nullptr);
            sign = touched->findChild<km::LeadButton*>(QStringLiteral("lead"));
        } else {
            auto* mode = screen->findChild<km::ChineseMode*>();
            ASSERT_NE(mode, nullptr);
            ASSERT_FALSE(mode->tiles().empty());
            touched = mode->tiles().front()->body()->cards().front();
            sign = touched->findChild<QWidget*>(QStringLiteral("rowQuantity"));
        }
        ASSERT_NE(sign, nullptr);
        EXPECT_EQ(signPixels(sign), 0);

        const QPoint dishAt = touched->mapTo(screen.get(), QPoint(0, 0));
        server.freeze();
        QTest::mouseClick(touched, Qt::LeftButton, {}, QPoint(touched->width() / 2, 4));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFrames() == 1; }, 5000));
        EXPECT_GT(signPixels(sign), 20) << "the dish shows that its change waits";
        EXPECT_FALSE(banner->isVisible());

        // Past the ordinary limit the banner shows at once, the link kept open for the answer.
        clock.advance(11s);
        peer->pingCheck();
        EXPECT_TRUE(banner->isVisible());
        EXPECT_TRUE(peer->isConnected());
        EXPECT_EQ(banner->text(), QString::fromUtf8(HomeScreen::kOfflineText));
        QCoreApplication::processEvents();
        EXPECT_EQ(touched->mapTo(screen.get(), QPoint(0, 0)), dishAt) << "the banner moves no dish";
        shot(italian ? "/tmp/shots/home-silent-italian.png" : "/tmp/shots/home-silent-chinese.png");

        // The answer ends the wait; the server heard again ends the banner.
        server.resume();
        ASSERT_TRUE(QTest::qWaitFor([&] { return signPixels(sign) == 0; }, 5000)) << "the answer came";
        EXPECT_TRUE(banner->isVisible()) << "an answer is not the server's own word";
        ping();
        EXPECT_FALSE(banner->isVisible());
        EXPECT_EQ(server.connectionCount(), 1);
        peer->clock = &km::CustomJRPCPeer::Clock::now;
    }
}

namespace {

// The corrections of an order as sent: "type(pieces,change)" for a partial evasion, the type alone
// for the others.
std::string correctionsOf(const km::Order& order) {
    std::string text;
    for (const auto& [rowId, list] : order.corrections)
        for (const auto& c : list) {
            if (!text.empty()) text += ' ';
            text += c->type;
            if (c->type == km::OrderRowCorrection::kPartialEvasion)
                text += "(" + std::to_string(c->integerEntity.value_or(-99)) + "," +
                        std::to_string(c->deltaIntegerEntity.value_or(-99)) + ")";
        }
    return text;
}

}  // namespace

TEST_F(HomeScreenTest, ACooksAnswerAfterItsColumnWasBuiltAgainIsSentOnce) {
    KitchenOrder five = kitchenOrder("k1", "o1", {kitchenRow("r1", "o1", 1, "pending", "Cucina")});
    five.order->child[0].quantity = 5;
    enum class Rebuild { push, reload };
    struct Case {
        const char* name;
        Rebuild rebuild;
        // Opens the dialog from the column, and answers it once the column is gone.
        const char* touched;  // "course" or "row"
        std::function<void(km::DialogRoute*)> answer;
        const char* sent;  // empty: nothing sent
    };
    const auto choose = [](const char* label) {
        return [label](km::DialogRoute* route) {
            for (auto* entry : route->findChildren<QWidget*>(QStringLiteral("statusEntry")))
                if (entry->accessibleName() == QString::fromUtf8(label))
                    QTest::mouseClick(entry, Qt::LeftButton);
        };
    };
    const auto keys = [](std::vector<QString> labels) {
        return [labels](km::DialogRoute* route) {
            for (const QString& label : labels)
                for (auto* key : route->findChildren<QPushButton*>(QStringLiteral("calculatorKey")))
                    if (key->text() == label) {
                        QTest::mouseClick(key, Qt::LeftButton);
                        break;
                    }
        };
    };
    const auto touchOutside = [](km::DialogRoute* route) {
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
    };
    const Case cases[] = {
        {"Concluso after a push", Rebuild::push, "course", choose("Concluso"),
         "PartialEvasion(5,0) StopWorkingOnRow"},
        {"Concluso after a reload", Rebuild::reload, "course", choose("Concluso"),
         "PartialEvasion(5,0) StopWorkingOnRow"},
        {"2 pieces after a push", Rebuild::push, "row", keys({"2", "OK"}),
         "PartialEvasion(2,-3) NotWorkingOnRow"},
        {"2 pieces after a reload", Rebuild::reload, "row", keys({"2", "OK"}),
         "PartialEvasion(2,-3) NotWorkingOnRow"},
        // A keypad closed with a touch outside it is no answer: nothing is sent.
        {"keypad dismissed after a push", Rebuild::push, "row", touchOutside, ""},
    };
    for (const Case& c : cases) {
        server.kitchenOrders["Cucina"] = list({five});
        screen.reset();
        make();
        sentOrders();
        QPointer<km::ItalianOrderBody> body = screen->findChild<km::ItalianOrderBody*>();
        ASSERT_NE(body, nullptr) << c.name;
        if (std::string(c.touched) == "course") {
            QTest::mouseClick(body->findChild<QLabel*>("courseTitle"), Qt::LeftButton);
        } else {
            auto* tile = body->findChild<km::ItalianProductTile*>();
            QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, 4));
        }
        ASSERT_TRUE(QTest::qWaitFor([] { return km::DialogRoute::top() != nullptr; }, 5000)) << c.name;
        km::DialogRoute* route = km::DialogRoute::top();
        if (c.rebuild == Rebuild::push)
            push(five);
        else
            reconnect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return body.isNull(); }, 5000)) << c.name;
        ASSERT_EQ(km::DialogRoute::top(), route) << c.name;
        c.answer(route);
        ASSERT_TRUE(QTest::qWaitFor([] { return km::DialogRoute::top() == nullptr; }, 5000)) << c.name;
        const auto sent = sentOrders();
        if (*c.sent == '\0') {
            EXPECT_TRUE(sent.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(correctionsOf(sent[0]), c.sent) << c.name;
    }
}

namespace {

// One order with two equal rows of one dish, r1 and r2, of one piece each: a ticket of the
// printer packs them into one row.
KitchenOrder twoEqualRows() {
    km::OrderRow r1 = kitchenRow("r1", "o1");
    r1.quantity = 1;
    km::OrderRow r2 = r1;
    r2.id = "r2";
    return kitchenOrder("k1", "o1", {r1, r2});
}

// Each order sent as "row: its corrections".
std::string rowsSent(const std::vector<km::Order>& orders) {
    std::string text;
    for (const km::Order& o : orders) {
        if (!text.empty()) text += " | ";
        for (const auto& [rowId, list] : o.corrections) text += rowId + ": ";
        text += correctionsOf(o);
    }
    return text;
}

}  // namespace

TEST_F(HomeScreenTest, ATouchOnEachOfTwoEqualRowsSendsThatRow) {
    useNames("Cucina");
    server.kitchenOrders["Cucina"] = list({twoEqualRows()});
    make();
    sentOrders();
    std::vector<km::ItalianProductTile*> tiles;
    for (auto* tile : screen->findChildren<km::ItalianProductTile*>()) tiles.push_back(tile);
    std::sort(tiles.begin(), tiles.end(), [](QWidget* a, QWidget* b) {
        return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
    });
    ASSERT_EQ(tiles.size(), 2u) << "a row on screen for each";
    std::vector<std::string> sent;
    for (auto* tile : tiles) {
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, 4));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests("addOrder").size() > seenOrders; }, 5000));
        sent.push_back(rowsSent(sentOrders()));
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"r1: PartialEvasion(1,0) StopWorkingOnRow",
                                              "r2: PartialEvasion(1,0) StopWorkingOnRow"}));
}

// In the chinese mode the two rows are a tile each, or one tile of both under "Accorpa": a touch
// on a row card sends that row, a touch on the merged tile's header each row in turn.
TEST_F(HomeScreenTest, ChineseTilesOfTwoEqualRowsSendEachRow) {
    km::Terminal t;
    t.kitchenMonitor.emplace();
    t.kitchenMonitor->virtualPrinterName = "Cucina";
    t.kitchenMonitor->workFlow = km::KitchenWorkFlow::chinese;
    km::Terminal::setMe(std::move(t));
    server.kitchenOrders["Cucina"] = list({twoEqualRows()});
    make();
    sentOrders();
    auto* mode = screen->findChild<km::ChineseMode*>();
    ASSERT_NE(mode, nullptr);
    const std::vector<km::ChineseTile*> tiles = mode->tiles();
    ASSERT_EQ(tiles.size(), 2u) << "a tile for each row";
    std::vector<std::string> sent;
    for (km::ChineseTile* tile : tiles) {
        ASSERT_EQ(tile->body()->cards().size(), 1u);
        QTest::mouseClick(tile->body()->cards().front(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests("addOrder").size() > seenOrders; }, 5000));
        sent.push_back(rowsSent(sentOrders()));
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"r1: PartialEvasion(1,0) StopWorkingOnRow",
                                              "r2: PartialEvasion(1,0) StopWorkingOnRow"}));

    QTest::mouseClick(mode->actionBar()->chip(QStringLiteral("Accorpa")), Qt::LeftButton);
    ASSERT_EQ(mode->tiles().size(), 1u) << "one tile of both";
    km::ChineseTile* merged = mode->tiles().front();
    EXPECT_EQ(merged->body()->cards().size(), 2u);
    QTest::mouseClick(merged->header(), Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests("addOrder").size() >= seenOrders + 2; }, 5000));
    EXPECT_EQ(rowsSent(sentOrders()),
              "r1: PartialEvasion(1,0) StopWorkingOnRow | r2: PartialEvasion(1,0) StopWorkingOnRow");
}
