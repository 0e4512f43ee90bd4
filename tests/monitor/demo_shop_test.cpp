// The demo as a newcomer meets it: the demonstration server calls "ping" on its monitors, its
// terminals between them reach the quantity keypad, the production-time keypad and "Consegnato"
// with its filter, and an order's next course is called a while after its first is done, so that
// its later dishes come back to the cooks instead of vanishing.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <boost/json.hpp>

#include "app_road_fixture.h"
#include "foundation/json.h"
#include "link/custom_jrpc_peer.h"
#include "link/json_rpc_error.h"
#include "link/link_test_support.h"
#include "link/state/work_process.h"
#include "link/web_socket_channel.h"
#include "model/orders/order.h"
#include "model/orders/order_row_correction.h"
#include "monitor/chinese/chinese_mode.h"
#include "monitor/chinese/chinese_tile.h"
#include "monitor/dialog_route.h"
#include "monitor/home/home_screen.h"
#include "monitor/italian/italian_mode.h"
#include "monitor/italian/italian_product_tile.h"
#include "monitor/widgets/calculator_widget.h"
#include "monitor/widgets/custom_text_button.h"
#include "monitor/widgets/modal_calculator.h"
#include "support/pos_server/demo_shop.h"

namespace demo_shop_test {

using km::test::DemoShop;

// Starts the demonstration server's own executable on a free port, on the last work area, which no
// test's monitor listens on, with no pushes of new orders; gives its port once it says it serves,
// none when it did not start.
std::optional<quint16> startDemoServer(QProcess& server) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return std::nullopt;
    const quint16 port = probe.serverPort();
    probe.close();
    server.start(QStringLiteral(KM_DEMO_SERVER_EXECUTABLE),
                 {QStringLiteral("--port"), QString::number(port), QStringLiteral("--area"),
                  QStringLiteral("215"), QStringLiteral("--push-seconds"), QStringLiteral("0")});
    if (!server.waitForStarted(5000)) return std::nullopt;
    QByteArray said;
    (void)QTest::qWaitFor(
        [&] {
            said += server.readAllStandardOutput();
            return said.contains("Demo server on") || server.state() == QProcess::NotRunning;
        },
        5000);
    EXPECT_TRUE(said.contains("Demo server on")) << said.toStdString();
    if (!said.contains("Demo server on")) return std::nullopt;
    return port;
}

QUrl demoServerUrl(quint16 port) {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port));
}

TEST(DemoServer, CallsPingOnAConnectedMonitorWithinFiveSeconds) {
    QProcess server;
    const std::optional<quint16> port = startDemoServer(server);
    ASSERT_TRUE(port);

    km::WebSocketChannel monitor;
    std::vector<boost::json::value> pings;
    QObject::connect(&monitor, &km::WebSocketChannel::textMessageReceived, [&](const std::string& text) {
        boost::json::value call = boost::json::parse(text);
        if (call.is_object() && call.as_object().if_contains("method") && call.at("method") == "ping")
            pings.push_back(std::move(call));
    });
    monitor.open(demoServerUrl(*port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.isOpen(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pings.empty(); }, 5000)) << "no ping within 5 s";
    const boost::json::value& counter = pings.front().at("params").at("c");
    ASSERT_TRUE(counter.is_int64());
    EXPECT_GE(counter.as_int64(), 1);
    monitor.close();
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(5000));
}

// Stopped by SIGTERM or SIGINT, the demonstration server goes down as a server does: it closes
// every monitor's link with 1001 ("going away"), which the monitor's own channel reads as the
// server's close, and then ends.
TEST(DemoServer, StoppedByASignalItClosesEveryMonitorsLinkWith1001) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess server;
        const std::optional<quint16> port = startDemoServer(server);
        ASSERT_TRUE(port);
        std::vector<std::unique_ptr<km::WebSocketChannel>> monitors;
        int ended = 0;
        for (int i = 0; i < 2; ++i) {
            monitors.push_back(std::make_unique<km::WebSocketChannel>());
            QObject::connect(monitors.back().get(), &km::WebSocketChannel::ended, [&] { ++ended; });
            monitors.back()->open(demoServerUrl(*port));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitors[0]->isOpen() && monitors[1]->isOpen(); }, 5000));

        ASSERT_EQ(::kill(pid_t(server.processId()), signal), 0);
        // The loop serves the monitors while the server goes down.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return ended == 2 && server.state() == QProcess::NotRunning; }, 10000));
        for (const auto& monitor : monitors) {
            EXPECT_TRUE(monitor->closedByServer());
            EXPECT_FALSE(monitor->failed()) << monitor->errorString().toStdString();
            EXPECT_EQ(monitor->closeCode(), 1001);
        }
        EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(server.exitCode(), 0);
        const QByteArray said = server.readAllStandardOutput();
        EXPECT_TRUE(said.contains("Stopping: closing the monitors' links with 1001 (going away)."))
            << said.toStdString();
        EXPECT_TRUE(said.contains("Demo server stopped.")) << said.toStdString();
    }
}

// The rows done of one of the shop's first orders, the course the kitchen works on, and the
// course called next.
struct CourseCase {
    const char* what;
    std::size_t order;
    std::vector<std::int64_t> blocks;  // of its rows, as the shop makes them
    std::vector<std::size_t> done;
    std::optional<std::int64_t> working;
    std::optional<std::int64_t> next;
};

const CourseCase kCourseCases[] = {
    {"one course, all done", 0, {1, 1, 1}, {0, 1, 2}, std::nullopt, std::nullopt},
    {"course 1 done, course 2 waits", 1, {1, 1, 2}, {0, 1}, std::nullopt, 2},
    {"part of course 1 done", 1, {1, 1, 2}, {0}, std::nullopt, std::nullopt},
    {"course 2 called and not done", 1, {1, 1, 2}, {0, 1}, 2, std::nullopt},
    {"every course done", 1, {1, 1, 2}, {0, 1, 2}, std::nullopt, std::nullopt},
    {"the urgent course and course 1 done", 2, {-1, 1, 2}, {0, 1}, std::nullopt, 2},
    {"the urgent course alone done", 2, {-1, 1, 2}, {0}, std::nullopt, std::nullopt},
    {"course 1 done, course 3 waits", 3, {3, 1, 1}, {1, 2}, std::nullopt, 3},
};

TEST(DemoShopCourses, TheNextCourseIsCalledOnceTheCoursesWorkedOnAreDone) {
    km::test::LoopbackPosServer server;
    DemoShop shop{server};
    for (const CourseCase& c : kCourseCases) {
        km::KitchenOrder kitchen = shop.kitchenOrders().at(c.order);
        std::vector<std::int64_t> blocks;
        for (const km::OrderRow& row : kitchen.order->child) blocks.push_back(row.block);
        EXPECT_EQ(blocks, c.blocks) << c.what;
        for (std::size_t row : c.done)
            kitchen.order->child.at(row).kmWorkingStatus.setWorkingStatus(
                km::OrderRowWorkingStatus::kStopped);
        kitchen.kitchenWorkingBlock = c.working;
        EXPECT_EQ(DemoShop::nextCourse(kitchen), c.next) << c.what;
    }
}

// The monitor against the demo shop, registered as one of the demonstration's terminals.
class DemoTerminals : public km::test::AppRoad {
  protected:
    void TearDown() override {
        // The last touch's order has its answer before the application closes: a touch still
        // waiting then would stay suspended for good.
        EXPECT_TRUE(waitFor([] {
            km::JRPCClient* link = km::AppScope::current().get<km::WorkProcess>().jrpcClient();
            return !link || !link->peer() || link->peer()->requestsInProgress() <= 0;
        }));
        AppRoad::TearDown();
    }
    // Up to the home screen, logged in, with the view of the terminal's display mode on show.
    template <class View>
    View* homeWith(const km::test::DemoTerminalSettings& terminal) {
        shop.registered = terminal;
        km::SharedPreferencesHelper::setServerIP("127.0.0.1");
        app.start();
        connect();
        login(QStringLiteral("Mario Rossi"));
        View* view = nullptr;
        EXPECT_TRUE(waitFor([&] { return (view = app.findChild<View*>()) != nullptr; }));
        return view;
    }
    // Up to the home screen with the italian columns on show.
    km::ItalianMode* toHome(const km::test::DemoTerminalSettings& terminal) {
        return homeWith<km::ItalianMode>(terminal);
    }
    km::ItalianMode* mode() const { return app.findChild<km::ItalianMode*>(); }
    bool shown(const km::KitchenOrder& order) const {
        const auto ids = mode()->shownOrderIds();
        return std::find(ids.begin(), ids.end(), order.id) != ids.end();
    }
    // The column of the order, by its counter in the header.
    QWidget* columnOf(const km::KitchenOrder& order) const {
        const QString counter =
            QStringLiteral("ORDINE ") + QString::fromStdString(*order.order->orderCounter);
        for (auto* column : mode()->findChildren<QWidget*>(QStringLiteral("orderColumn")))
            if (auto* label = column->findChild<QLabel*>(QStringLiteral("counter"));
                label && label->text() == counter)
                return column;
        return nullptr;
    }
    // The tile of the order's row, by its description (the tiles write it in capitals).
    km::ItalianProductTile* tileOf(const km::KitchenOrder& order, const QString& description) const {
        QWidget* column = columnOf(order);
        if (!column) return nullptr;
        for (auto* tile : column->findChildren<km::ItalianProductTile*>())
            for (auto* title : tile->findChildren<QLabel*>(QStringLiteral("title")))
                if (title->text().compare(description, Qt::CaseInsensitive) == 0) return tile;
        return nullptr;
    }
    // Touches the order's row, by its description.
    void touchRow(const km::KitchenOrder& order, const QString& description) {
        km::ItalianProductTile* tile = tileOf(order, description);
        ASSERT_NE(tile, nullptr) << description.toStdString();
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, 4));
    }
    // The title of the order's course.
    QWidget* courseTitleOf(const km::KitchenOrder& order, std::int64_t block) const {
        QWidget* column = columnOf(order);
        if (!column) return nullptr;
        for (auto* course : column->findChildren<QFrame*>(QStringLiteral("course")))
            if (course->property("block").toLongLong() == block)
                return course->findChild<QWidget*>(QStringLiteral("courseTitle"));
        return nullptr;
    }
    // The keypad that opened: its kind and what it shows (value and suffix), then the keys typed on
    // it; its picture is kept.
    void typeOnKeypad(km::CalculatorType type, const QString& shows, const QStringList& keys,
                      const char* picture) {
        km::ModalCalculator* modal = nullptr;
        ASSERT_TRUE(waitFor([&] {
            km::DialogRoute* route = km::DialogRoute::top();
            return route && (modal = route->findChild<km::ModalCalculator*>()) != nullptr;
        }));
        km::CalculatorWidget* pad = modal->calculator();
        EXPECT_EQ(pad->type(), type);
        EXPECT_EQ(pad->calculatorValue() + QLatin1Char(' ') + pad->suffixText(), shows);
        keep(picture);
        for (const QString& label : keys) {
            QPushButton* key = nullptr;
            for (auto* k : pad->findChildren<QPushButton*>(QStringLiteral("calculatorKey")))
                if (k->text() == label) key = k;
            ASSERT_NE(key, nullptr) << label.toStdString();
            QTest::mouseClick(key, Qt::LeftButton);
        }
    }
    // The labels of the status dialog that opened.
    QStringList statusOptions() const {
        QStringList labels;
        km::DialogRoute* route = nullptr;
        EXPECT_TRUE(
            waitFor([&] { return (route = km::DialogRoute::top(QStringLiteral("WorkingStatusAction"))); }));
        if (route)
            for (auto* entry : route->findChildren<QWidget*>(QStringLiteral("statusEntry")))
                labels << entry->accessibleName();
        return labels;
    }
    static void choose(const QString& label) {
        km::DialogRoute* route = km::DialogRoute::top(QStringLiteral("WorkingStatusAction"));
        ASSERT_NE(route, nullptr);
        for (auto* entry : route->findChildren<QWidget*>(QStringLiteral("statusEntry")))
            if (entry->accessibleName() == label) return QTest::mouseClick(entry, Qt::LeftButton);
        ADD_FAILURE() << "no option " << label.toStdString();
    }
    // The filter chip of the status, from the bottom bar.
    void showFilter(const char* status) {
        auto* chip = mode()->findChild<QAbstractButton*>(QStringLiteral("chip-") + QLatin1String(status));
        ASSERT_NE(chip, nullptr);
        if (!chip->isVisible())
            QTest::mouseClick(mode()->findChild<QAbstractButton*>(QStringLiteral("infoButton")),
                              Qt::LeftButton);
        QTest::mouseClick(chip, Qt::LeftButton);
        EXPECT_EQ(mode()->selectedFilter(), status);
    }
    // The corrections of the last order the server received.
    std::vector<std::string> lastCorrections(std::size_t orders) {
        std::vector<std::string> types;
        EXPECT_TRUE(waitFor([&] { return server.requests("addOrder").size() == orders; }));
        const auto sent = server.requests("addOrder");
        if (sent.size() != orders) return types;
        const km::Order order = km::Order::fromJson(sent.back().params().at("order"));
        for (const auto& [row, corrections] : order.corrections)
            for (const auto& c : corrections)
                types.push_back(c->type + " " + std::to_string(c->integerEntity.value_or(-1)));
        return types;
    }
    void keep(const char* name) {
        QCoreApplication::processEvents();
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        app.grab().save(QStringLiteral("/tmp/shots/demo-%1.png").arg(QLatin1String(name)));
    }
};

TEST_F(DemoTerminals, WithoutStartStopARowOfSeveralPiecesAsksOnTheKeypadHowManyAreDone) {
    ASSERT_TRUE(toHome(DemoShop::demoTerminal(km::KitchenWorkFlow::italian, false)));
    const km::KitchenOrder& first = shop.kitchenOrders().front();
    ASSERT_EQ(first.order->child.at(2).quantity, 3);
    touchRow(first, QStringLiteral("Lasagne al forno"));
    typeOnKeypad(km::CalculatorType::quantity, QStringLiteral("3 Pz"),
                 {QStringLiteral("2"), QStringLiteral("OK")}, "quantity-keypad");
    EXPECT_EQ(lastCorrections(1), (std::vector<std::string>{"PartialEvasion 2", "NotWorkingOnRow -1"}));
}

TEST_F(DemoTerminals, WithStartStopAStartedRowsStopwatchTakesItsProductionTimeOnTheKeypad) {
    ASSERT_TRUE(toHome(DemoShop::demoTerminal(km::KitchenWorkFlow::italian, true)));
    const km::KitchenOrder& first = shop.kitchenOrders().front();
    touchRow(first, QStringLiteral("Lasagne al forno"));
    EXPECT_EQ(lastCorrections(1), (std::vector<std::string>{"PartialEvasion 3", "StartWorkingOnRow -1"}));

    // Once the server has sent the started row back, its pill is the stopwatch.
    km::ItalianOrderTileTrailing* pill = nullptr;
    ASSERT_TRUE(waitFor([&] {
        km::ItalianProductTile* now = tileOf(first, QStringLiteral("Lasagne al forno"));
        pill = now ? now->findChild<km::ItalianOrderTileTrailing*>(QStringLiteral("pill")) : nullptr;
        return pill && pill->isWorking();
    }));
    keep("stopwatch");
    QTest::mouseClick(pill, Qt::LeftButton);
    typeOnKeypad(km::CalculatorType::time, QStringLiteral("10 Min"),
                 {QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("OK")}, "production-time-keypad");
    EXPECT_EQ(lastCorrections(2), (std::vector<std::string>{"ChangeProductTime 15"}));
}

// Both terminals of the demonstration record delivery.
class DemoTerminalsBy : public DemoTerminals, public ::testing::WithParamInterface<bool> {};

TEST_P(DemoTerminalsBy, AReadyOrderOffersConsegnatoAndItsFilterShowsItDelivered) {
    ASSERT_TRUE(toHome(DemoShop::demoTerminal(km::KitchenWorkFlow::italian, GetParam())));
    const km::KitchenOrder& first = shop.kitchenOrders().front();  // of one course
    ASSERT_TRUE(shown(first));

    // Its course done under "Ordinato": it goes to "Pronto".
    QWidget* title = courseTitleOf(first, 1);
    ASSERT_NE(title, nullptr);
    QTest::mouseClick(title, Qt::LeftButton);
    EXPECT_TRUE(statusOptions().contains(QStringLiteral("Concluso")));
    choose(QStringLiteral("Concluso"));
    ASSERT_TRUE(waitFor([&] { return !shown(first); }));
    showFilter("stopped");
    ASSERT_TRUE(waitFor([&] { return shown(first); }));

    // There its course offers "Consegnato", which takes it to its own filter.
    ASSERT_NE(title = courseTitleOf(first, 1), nullptr);
    QTest::mouseClick(title, Qt::LeftButton);
    EXPECT_EQ(statusOptions(), (QStringList{QStringLiteral("Non lavorato"), QStringLiteral("Consegnato")}));
    if (GetParam()) keep("consegnato-offered");
    choose(QStringLiteral("Consegnato"));
    ASSERT_TRUE(waitFor([&] { return !shown(first); }));
    showFilter("delivered");
    ASSERT_TRUE(waitFor([&] { return shown(first); }));
    if (GetParam()) keep("consegnato-filter");
}

INSTANTIATE_TEST_SUITE_P(StartStop, DemoTerminalsBy, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST_F(DemoTerminals, AnOrdersNextCourseComesBackUnderOrdinatoAWhileAfterItsFirstIsDone) {
    shop.callNextCourseAfter(500);
    ASSERT_TRUE(toHome(DemoShop::demoTerminal(km::KitchenWorkFlow::italian, false)));
    const km::KitchenOrder& second = shop.kitchenOrders().at(1);  // courses 1, 1 and 2
    const km::KitchenOrder& fourth = shop.kitchenOrders().at(3);  // courses 3, 1 and 1

    // A course of one order done and one of its rows taken back before the call: its next course
    // waits. Its call would have come before the other order's. The server takes the three
    // changes in one go, so that however slow the machine the row is back before the call is due.
    km::WorkProcess& work = km::AppScope::current().get<km::WorkProcess>();
    std::vector<QCoro::Task<km::OrderInformation>> sending;
    const auto send = [&](std::int64_t finished, std::size_t row, std::string_view type) {
        km::Order order = km::Order::create(fourth.order->location);
        order.setWorkQuantityAndStatus(finished, fourth.order->child.at(row), type);
        sending.push_back(work.addOrder(*km::Terminal::me(), order));
    };
    server.freeze();
    send(2, 1, km::OrderRowCorrection::kStopWorkingOnRow);
    send(1, 2, km::OrderRowCorrection::kStopWorkingOnRow);
    send(0, 1, km::OrderRowCorrection::kNotWorkingOnRow);
    ASSERT_TRUE(waitFor([&] { return server.waitingFrames() == 3; }));
    server.resume();
    for (auto& task : sending) EXPECT_TRUE(waitFor([&] { return task.isReady(); }));

    // The other's first course done on the screen: it leaves "Ordinato", and comes back with its
    // second course called.
    std::vector<std::int64_t> called;
    QObject::connect(&shop, &DemoShop::courseCalled,
                     [&](const std::string&, std::int64_t course) { called.push_back(course); });
    ASSERT_TRUE(shown(second));
    QWidget* title = courseTitleOf(second, 1);
    ASSERT_NE(title, nullptr);
    QTest::mouseClick(title, Qt::LeftButton);
    choose(QStringLiteral("Concluso"));
    ASSERT_TRUE(waitFor([&] { return !shown(second); })) << "the order with its first course done";
    ASSERT_TRUE(waitFor([&] { return shown(second); })) << "the order with its second course called";
    EXPECT_EQ(called, std::vector<std::int64_t>{2});
    EXPECT_EQ(second.kitchenWorkingBlock, 2);
    EXPECT_EQ(fourth.kitchenWorkingBlock, std::nullopt);
    EXPECT_NE(courseTitleOf(second, 2), nullptr);
    keep("next-course");
}

// The demo server frozen, resumed and restarted while the cook works: the monitor tells the cook
// what happened to the change and to the dialog on screen.
class DemoOutages : public DemoTerminals {
  protected:
    km::JRPCClient* link() const { return km::AppScope::current().get<km::WorkProcess>().jrpcClient(); }
    // The server as it comes back after a restart: the same shop, with new orders and none of the
    // cooks' changes.
    void restartServer() {
        server.down();
        ASSERT_TRUE(waitFor([&] { return !link()->peer()->isConnected(); }));
        restarted.emplace(server, shop.registered);
        ASSERT_TRUE(server.up());
    }
    // The open dialog's text, once an alert is on top.
    static QString alertText() {
        km::DialogRoute* route = km::DialogRoute::top();
        auto* text = route ? route->findChild<QLabel*>(QStringLiteral("dialogText")) : nullptr;
        return text ? text->text() : QString();
    }
    static bool keypadOpen() {
        km::DialogRoute* route = km::DialogRoute::top();
        return route && route->findChild<km::ModalCalculator*>();
    }
    static void pressOk() {
        km::DialogRoute* route = km::DialogRoute::top();
        auto* ok = route ? route->findChild<km::CustomTextButton*>() : nullptr;
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    }
    // Whether the row of the order shows done: its checkbox is checked.
    bool shownDone(const km::KitchenOrder& order, const QString& description) const {
        km::ItalianProductTile* tile = tileOf(order, description);
        auto* lead = tile ? tile->findChild<km::LeadButton*>() : nullptr;
        return lead && lead->shownChecked();
    }

    std::optional<DemoShop> restarted;
};

// The server freezes; the cook's change reaches it and the link closes before the answer. The
// change may have been taken: the cook is told so, not asked to try again, and it is not sent
// again. Once the server runs again the screen shows what the server holds.
TEST_F(DemoOutages, AChangeLeftUnansweredIsNotSentAgainAndTheScreenShowsWhatTheServerHolds) {
    ASSERT_TRUE(toHome(DemoShop::demoTerminal(km::KitchenWorkFlow::italian, false)));
    km::WorkProcess& work = km::AppScope::current().get<km::WorkProcess>();
    // A change sent again would go out over the link as soon as it is back.
    work.resendPause = std::chrono::milliseconds(300);
    km::CustomJRPCPeer* peer = link()->peer();
    peer->helloTimeoutMs = 300;
    peer->reconnectBaseDelayMs = peer->reconnectStepMs = peer->reconnectMaxDelayMs = 20;
    auto now = std::make_shared<km::CustomJRPCPeer::Clock::time_point>(km::CustomJRPCPeer::Clock::now());
    peer->clock = [now] { return *now; };
    const km::KitchenOrder& first = shop.kitchenOrders().front();
    const QString risotto = QStringLiteral("Risotto ai funghi porcini");  // of one piece
    ASSERT_FALSE(shownDone(first, risotto));

    server.freeze();
    touchRow(first, risotto);
    ASSERT_TRUE(waitFor([&] { return server.waitingFrames() == 1; })) << "the change reached the server";
    // The server says nothing for longer than a long request may wait: the link closes.
    *now += std::chrono::seconds(peer->longOperationTimeoutSeconds + 1);
    peer->pingCheck();
    ASSERT_TRUE(waitFor([&] { return !peer->isConnected(); }));
    server.resume();

    ASSERT_TRUE(waitFor([] { return !alertText().isEmpty(); }));
    EXPECT_EQ(alertText(), QStringLiteral("Il server non ha risposto: la modifica potrebbe essere già "
                                          "registrata. Controllare il piatto quando torna il collegamento."));
    keep("unanswered-change");
    // Behind the alert the link comes back and the dish shows as the server took it.
    EXPECT_TRUE(waitFor([&] { return shownDone(first, risotto); }));
    keep("unanswered-change-reloaded");
    pressOk();
    ASSERT_TRUE(waitFor([] { return km::DialogRoute::top() == nullptr; }));
    EXPECT_TRUE(shownDone(first, risotto));
    EXPECT_EQ(server.requests("addOrder").size(), 1u) << "the change was sent once";
    peer->clock = &km::CustomJRPCPeer::Clock::now;
}

// A correction of an order that a restarted server no longer holds is refused with an error, as
// the server refuses an order it cannot find, and changes nothing there.
TEST_F(DemoOutages, TheRestartedServerRefusesACorrectionOfAnOrderItDoesNotHold) {
    ASSERT_TRUE(toHome(DemoShop::demoTerminal(km::KitchenWorkFlow::italian, false)));
    const km::KitchenOrder first = shop.kitchenOrders().front();
    restartServer();
    ASSERT_TRUE(waitFor([&] { return link()->isSessionReady(); }));
    std::vector<std::string> held;
    for (const km::KitchenOrder& k : restarted->kitchenOrders())
        held.push_back(km::json::serialize(k.toJson()));
    km::Order order = km::Order::create(first.order->location);
    order.setWorkQuantityAndStatus(1, first.order->child.at(1), km::OrderRowCorrection::kStopWorkingOnRow);
    auto sending = km::AppScope::current().get<km::WorkProcess>().addOrder(*km::Terminal::me(), order);
    try {
        km::test::taskResult(sending);
        ADD_FAILURE() << "the correction was taken";
    } catch (const km::JsonRpcError& e) {
        EXPECT_EQ(e.code(), DemoShop::kUnknownOrderCode);
    }
    std::vector<std::string> after;
    for (const km::KitchenOrder& k : restarted->kitchenOrders())
        after.push_back(km::json::serialize(k.toJson()));
    EXPECT_EQ(after, held);
}

// What a dialog or keypad is open for when its order, or its dish alone, leaves the monitor.
enum class Opened { piecesKeypad, courseDialog, timeKeypad, chineseDialog };
struct LeavingCase {
    const char* name;
    Opened opened;
    bool restart;  // the server restarts with new orders; else the dish alone is taken off its order
    const char* notice;
};

// The case by its name in the test's listing.
void PrintTo(const LeavingCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr const char* kOrderGone = "L'ordine non è più sul monitor: nessuna modifica inviata.";
constexpr const char* kDishGone = "Il piatto non è più sul monitor: nessuna modifica inviata.";

const LeavingCase kLeavingCases[] = {
    {"PiecesKeypadServerRestarted", Opened::piecesKeypad, true, kOrderGone},
    {"PiecesKeypadDishTakenOff", Opened::piecesKeypad, false, kDishGone},
    {"CourseDialogServerRestarted", Opened::courseDialog, true, kOrderGone},
    {"TimeKeypadServerRestarted", Opened::timeKeypad, true, kOrderGone},
    {"ChineseDialogServerRestarted", Opened::chineseDialog, true, kOrderGone},
    {"ChineseDialogDishTakenOff", Opened::chineseDialog, false, kDishGone},
};

class DemoDialogsLeaving : public DemoOutages, public ::testing::WithParamInterface<LeavingCase> {
  protected:
    // The dish done on the server, then shown under "Pronto", where a touch on it asks its next
    // status.
    void openChineseDialog(const km::KitchenOrder& order, const km::OrderRow& row) {
        km::ChineseMode* chinese =
            homeWith<km::ChineseMode>(DemoShop::demoTerminal(km::KitchenWorkFlow::chinese, false));
        ASSERT_NE(chinese, nullptr);
        km::Order done = km::Order::create(order.order->location);
        done.setWorkQuantityAndStatus(row.quantity, row, km::OrderRowCorrection::kStopWorkingOnRow);
        auto sending = km::AppScope::current().get<km::WorkProcess>().addOrder(*km::Terminal::me(), done);
        ASSERT_TRUE(waitFor([&] { return sending.isReady(); }));
        QTest::mouseClick(chinese->actionBar()->chip(QStringLiteral("Pronto")), Qt::LeftButton);
        km::ChineseTile* tile = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (km::ChineseTile* t : chinese->tiles())
                if (t->isBuilt() && !t->group().rows.empty() && t->group().rows.front().id == row.id)
                    tile = t;
            return tile != nullptr;
        }));
        QTest::mouseClick(tile->body()->cards().front(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([] { return km::DialogRoute::top(QStringLiteral("WorkingStatusAction")); }));
    }
    // A waiter takes the dish off its order: the server pushes the order's correction.
    void takeOff(const km::KitchenOrder& order, const km::OrderRow& row) {
        km::Order removal = km::Order::create(order.order->location);
        removal.addCorrection(km::OrderRowCorrection::create(row, km::OrderRowCorrection::kRemove));
        km::KitchenOrder pushed = km::KitchenOrder::create();
        pushed.order = std::move(removal);
        server.sendNotify(km::test::LoopbackPosServer::envelope("kitchenOrderReceived", pushed.toJson()));
    }
};

// The dialog or keypad closes by itself with a short notice: the cook's next touches cannot be
// taken as a change of an order that is not there, and nothing is sent.
TEST_P(DemoDialogsLeaving, ADialogWhoseOrderLeavesTheMonitorClosesAndSaysSo) {
    const LeavingCase& c = GetParam();
    const km::KitchenOrder& first = shop.kitchenOrders().front();
    const km::OrderRow lasagne = first.order->child.at(2);  // of three pieces
    const QString description = QStringLiteral("Lasagne al forno");
    switch (c.opened) {
        case Opened::piecesKeypad:
            ASSERT_TRUE(toHome(DemoShop::demoTerminal(km::KitchenWorkFlow::italian, false)));
            touchRow(first, description);
            ASSERT_TRUE(waitFor(keypadOpen));
            break;
        case Opened::courseDialog: {
            ASSERT_TRUE(toHome(DemoShop::demoTerminal(km::KitchenWorkFlow::italian, false)));
            QWidget* title = courseTitleOf(first, 1);
            ASSERT_NE(title, nullptr);
            QTest::mouseClick(title, Qt::LeftButton);
            ASSERT_TRUE(waitFor([] { return km::DialogRoute::top(QStringLiteral("WorkingStatusAction")); }));
            break;
        }
        case Opened::timeKeypad: {
            ASSERT_TRUE(toHome(DemoShop::demoTerminal(km::KitchenWorkFlow::italian, true)));
            touchRow(first, description);
            km::ItalianOrderTileTrailing* pill = nullptr;
            ASSERT_TRUE(waitFor([&] {
                km::ItalianProductTile* tile = tileOf(first, description);
                pill =
                    tile ? tile->findChild<km::ItalianOrderTileTrailing*>(QStringLiteral("pill")) : nullptr;
                return pill && pill->isWorking();
            }));
            QTest::mouseClick(pill, Qt::LeftButton);
            ASSERT_TRUE(waitFor(keypadOpen));
            break;
        }
        case Opened::chineseDialog:
            openChineseDialog(first, lasagne);
            if (HasFatalFailure()) return;
            break;
    }
    const std::size_t sent = server.requests("addOrder").size();
    if (c.restart)
        restartServer();
    else
        takeOff(first, lasagne);
    ASSERT_TRUE(waitFor([&] { return alertText() == QString::fromUtf8(c.notice); }))
        << alertText().toStdString();
    EXPECT_FALSE(keypadOpen());
    EXPECT_EQ(km::DialogRoute::top(QStringLiteral("WorkingStatusAction")), nullptr);
    if (c.opened == Opened::piecesKeypad) keep(c.restart ? "order-gone-notice" : "dish-gone-notice");
    pressOk();
    ASSERT_TRUE(waitFor([] { return km::DialogRoute::top() == nullptr; }));
    EXPECT_EQ(server.requests("addOrder").size(), sent) << "nothing sent";
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DemoDialogsLeaving, ::testing::ValuesIn(kLeavingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace demo_shop_test
