// The whole road of the monitor against the demo shop on the loopback server, in one process:
// set-up, operator login, the kitchen orders on the home screen and a cook's touch that reaches
// the server as row corrections.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <boost/json.hpp>

#include "app_road_fixture.h"
#include "foundation/device_serial.h"
#include "foundation/memory_storage.h"
#include "foundation/shared_preferences_helper.h"
#include "link/custom_jrpc_peer.h"
#include "link/jrpc_client.h"
#include "model/config/configuration.h"
#include "model/orders/order_row_correction.h"
#include "model/shop/terminal.h"
#include "monitor/app.h"
#include "monitor/app_scope.h"
#include "monitor/authentication/login_screen.h"
#include "monitor/dialog_route.h"
#include "monitor/home/display_mode_views.h"
#include "monitor/home/home_screen.h"
#include "monitor/home/kitchen_orders_view.h"
#include "monitor/italian/italian_mode.h"
#include "monitor/italian/italian_product_tile.h"
#include "monitor/setup/server_login_screen.h"
#include "monitor/theme.h"
#include "monitor/widgets/status_shades.h"
#include "support/pos_server/demo_shop.h"
#include "support/pos_server/loopback_pos_server.h"

using km::SharedPreferencesHelper;
using km::test::DemoShop;
using km::test::LoopbackPosServer;

namespace {

using km::test::AppRoad;

// How the monitor finds the server: the saved address, or the announcement on the work area's group.
class AppRoadBy : public AppRoad, public ::testing::WithParamInterface<bool> {};

TEST_P(AppRoadBy, SetUpThenLogin) {
    const bool byAddress = GetParam();
    if (byAddress) SharedPreferencesHelper::setServerIP("127.0.0.1");
    app.start();
    connect();
    if (!byAddress) announceUntilLinked();
    login(QStringLiteral("Luca Verdi"));

    // The monitor registered as a kitchen monitor of the shop and took its terminal.
    const auto registrations = server.requests("registerTerminalWithCloning");
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(boost::json::serialize(registrations.back().params()),
              R"({"sn":"E2E-MONITOR","type":"KitchenMonitor"})");
    ASSERT_TRUE(km::Terminal::me()->kitchenMonitor);
    EXPECT_EQ(km::Terminal::me()->kitchenMonitor->virtualPrinterName, "Cucina,Pizzeria");
    const auto& chosen = km::AppScope::current().get<km::Authentication>().loggedOperator();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->firstName, "luca");
    EXPECT_EQ(km::AppScope::current().get<km::Authentication>().customerCode(), "DEMO");
}

// The demo shop applies the corrections of an "addOrder" to its kitchen order and pushes it back.
TEST_F(AppRoad, CorrectionsReachTheShopsKitchenOrder) {
    SharedPreferencesHelper::setServerIP("127.0.0.1");
    app.start();
    connect();
    login(QStringLiteral("Mario Rossi"));
    std::vector<std::string> corrected;
    QObject::connect(&shop, &DemoShop::orderCorrected,
                     [&](const std::string& id) { corrected.push_back(id); });

    const km::KitchenOrder before = shop.kitchenOrders().front();
    km::Order order = *before.order;
    const km::OrderRow row = order.child.front();
    order.setWorkQuantityAndStatus(row.quantity, row, km::OrderRowCorrection::kStopWorkingOnRow);
    QCoro::Task<km::OrderInformation> sent =
        km::AppScope::current().get<km::WorkProcess>().addOrder(*km::Terminal::me(), order);
    ASSERT_TRUE(waitFor([&] { return sent.isReady(); }));
    EXPECT_EQ(corrected, std::vector<std::string>{order.id});

    const km::KitchenOrder& after = shop.kitchenOrders().front();
    EXPECT_EQ(after.id, before.id);
    const km::OrderRow& done = after.order->child.front();
    EXPECT_EQ(done.id, row.id);
    EXPECT_EQ(done.kmWorkingStatus.workingStatus(), km::OrderRowWorkingStatus::kStopped);
    EXPECT_EQ(done.kmWorkingStatus.finishedQuantity, row.quantity);
    // The other rows stay as they were.
    EXPECT_EQ(after.order->child.back().kmWorkingStatus.workingStatus(), km::OrderRowWorkingStatus::kPending);
}

// The kitchen orders on the home screen, and a cook's touch on a row: it reaches the server as the
// row's corrections, and the corrected kitchen order that the server pushes back changes the screen.
TEST_F(AppRoad, KitchenOrdersShownAndACooksTouchReachesTheServer) {
    SharedPreferencesHelper::setServerIP("127.0.0.1");
    app.start();
    connect();
    login(QStringLiteral("Anna Bianchi"));
    auto* home = qobject_cast<km::HomeScreen*>(app.currentPage());
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitFor([&] { return home->ordersView() != nullptr; }));
    EXPECT_EQ(home->ordersView()->map().size(), shop.kitchenOrders().size());
    QCoreApplication::processEvents();
    app.grab().save(QStringLiteral("/tmp/shots/app-road-home.png"));
    // The strip opens at its right end; the cook's touch below must not move it.
    QScrollBar* strip = app.findChild<km::ItalianMode*>()->horizontalScrollBar();
    ASSERT_GT(strip->maximum(), 0);
    EXPECT_EQ(strip->value(), strip->maximum());

    // A row of this monitor, pending and on screen.
    const QColor started =
        km::Theme::toQColor(km::statusShades(km::OrderRowWorkingStatus::kStarted)->shade100);
    const auto tiles = [&] { return home->findChildren<km::ItalianProductTile*>(); };
    km::ItalianProductTile* tile = nullptr;
    for (auto* t : tiles())
        if (!tile && t->belongsToMonitor() && t->background().alpha() == 0 && !t->visibleRegion().isEmpty())
            tile = t;
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, 4));

    // One order, with the touched row's corrections: the done pieces, then the start of the work.
    ASSERT_TRUE(waitFor([&] { return server.requests("addOrder").size() == 1; }));
    const boost::json::value params = server.requests("addOrder").front().params();
    const km::Order sent = km::Order::fromJson(params.at("order"));
    ASSERT_EQ(sent.corrections.size(), 1u);
    const km::OrderRowCorrections& corrections = sent.corrections.begin()->second;
    ASSERT_EQ(corrections.size(), 2u);
    EXPECT_EQ(corrections[0]->type, km::OrderRowCorrection::kPartialEvasion);
    EXPECT_EQ(corrections[0]->integerEntity, corrections[0]->originalRow.quantity);
    EXPECT_EQ(corrections[1]->type, km::OrderRowCorrection::kStartWorkingOnRow);
    EXPECT_EQ(params.at("print"), true);
    EXPECT_EQ(params.at("fromTerminal").at("sn"), "E2E-MONITOR");

    // The screen shows the row started once the server has sent the corrected order back.
    ASSERT_TRUE(waitFor([&] {
        for (auto* t : tiles())
            if (t->background() == started) return true;
        return false;
    }));
    QCoreApplication::processEvents();  // the new column laid out
    app.grab().save(QStringLiteral("/tmp/shots/app-road-started.png"));
    // The column of the touched row was made again, and the view stayed where it was.
    EXPECT_EQ(strip->value(), strip->maximum());
}

INSTANTIATE_TEST_SUITE_P(Discovery, AppRoadBy, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "SavedAddress" : "Announcement"; });

}  // namespace
