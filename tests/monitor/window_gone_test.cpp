// The real kitchen monitor on a virtual X screen, its keypad open for an order that leaves the
// monitor when the server restarts with other orders: the keypad closes by itself and a notice
// takes its place, so that no key the cook presses afterwards is taken for the order that is gone.
#include "monitor/real_window.h"

namespace {

// The server's kitchen orders, the same for every printer of the monitor.
LoopbackPosServer::Script kitchenOrdersOf(std::vector<km::KitchenOrder> orders) {
    return [orders](const boost::json::value&) {
        boost::json::array list;
        for (const km::KitchenOrder& k : orders) list.push_back(k.toJson());
        return km::test::PosAnswer::withResult(std::move(list));
    };
}

}  // namespace

TEST_F(WindowRoad, AKeypadWhoseOrderLeavesTheMonitorClosesWithANotice) {
    // A terminal without start/stop: a dish of several pieces asks on the keypad how many are done.
    server.script("registerTerminalWithCloning", [](const boost::json::value& params) {
        const km::Terminal t = DemoShop::monitorTerminal(
            std::string(params.at("sn").as_string()),
            km::test::DemoTerminalSettings{.workFlow = km::KitchenWorkFlow::italian, .startStop = false});
        return km::test::PosAnswer::withResult(t.toJson());
    });
    // One order on the monitor; its first dish, a Margherita of four pieces, on top.
    const km::KitchenOrder& shown = shop.kitchenOrders().at(1);
    ASSERT_EQ(shown.order->child.front().quantity, 4);
    server.script("getKitchenOrders", kitchenOrdersOf({shown}));
    auto home = toHome(1, 100);
    ASSERT_TRUE(home) << "the home screen";

    // A touch on the dish, left of its quantity pill, opens the keypad; its last row is blue.
    const QColor pill = km::Theme::toQColor(km::StatusColors::primaryContainer);
    const auto pills = sized(patches(*home, pill, 6), {60, 26}, {130, 38});
    ASSERT_FALSE(pills.empty());
    screen.tap({pills.front().left() - 60, pills.front().center().y()});
    const QColor blue = km::Theme::blue500();
    auto keypad = screen.waitFor([&](const QImage& s) { return !patches(s, blue, 100).empty(); });
    ASSERT_TRUE(keypad) << "the keypad";
    keep(*keypad, "gone-keypad");

    // The server restarts with other orders; the monitor reconnects and loads them.
    server.down();
    server.script("getKitchenOrders", kitchenOrdersOf({shop.kitchenOrders().at(3)}));
    ASSERT_TRUE(server.up());

    // The keypad has gone: a notice stands in its place, with its one filled button.
    const QColor primary = km::Theme::primary();
    QRect ok;
    auto notice = screen.waitFor([&](const QImage& s) {
        const QRect panel = around(patches(s, km::Theme::dialogSurface(), 200));
        if (panel.isNull() || !patches(s, blue, 100).empty()) return false;
        const auto buttons = sized(patches(s, primary, 20, panel), {30, 24}, {200, 60});
        if (buttons.empty()) return false;
        ok = buttons.back();
        return true;
    });
    ASSERT_TRUE(notice) << "the notice in place of the keypad";
    keep(*notice, "gone-notice");
    EXPECT_GT(server.requests("getKitchenOrders").size(), 2u) << "the orders loaded again";

    // Its button closes it: the new order shows, and nothing was sent for the order that went.
    screen.tap(ok.center());
    auto closed = screen.waitFor([&](const QImage& s) {
        return around(patches(s, km::Theme::dialogSurface(), 200)).isNull() && !barsOf(s).empty();
    });
    ASSERT_TRUE(closed) << "the notice closed";
    keep(*closed, "gone-closed");
    EXPECT_TRUE(server.requests("addOrder").empty());
}
