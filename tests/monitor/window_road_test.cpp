// The real kitchen monitor on a virtual X screen: the set-up, the login with a PIN typed on the
// keypad, a drag from an order's header, a touch on a row that reaches the server as its
// corrections, and a dialog that dims the orders without hiding them.
#include "monitor/real_window.h"

namespace {

TEST_F(WindowRoad, SetUpLoginDragTouchAndDialog) {
    const QColor primary = km::Theme::primary();
    // The set-up screen, once the window covers the screen (the bare screen is black): "COLLEGA" is
    // the wide button in the primary colour.
    std::vector<QRect> connect;
    auto setup = screen.waitFor([&](const QImage& s) {
        return s.pixel(kWidth - 1, kHeight - 1) != qRgb(0, 0, 0) &&
               !(connect = patches(s, primary, 200)).empty();
    });
    ASSERT_TRUE(setup) << "the set-up screen";
    keep(*setup, "setup");
    screen.tap(connect.front().center());

    // The login screen once the monitor has registered: the operators' round avatars, one below the
    // other; the first is Anna Bianchi.
    std::vector<QRect> avatars;
    auto login = screen.waitFor([&](const QImage& s) {
        avatars = sized(patches(s, primary, 6), {40, 40}, {52, 52});
        return avatars.size() == 3;
    });
    ASSERT_TRUE(login) << "the login screen";
    EXPECT_EQ(server.requests("registerTerminalWithCloning").size(), 1u);
    keep(*login, "login");
    screen.tap(avatars.front().center() + QPoint(100, 0));

    // The PIN dialog over the login screen, which nothing moves.
    const auto pinDialog = dialogOver(*login, 200, 30, 0, "pin");
    ASSERT_TRUE(pinDialog) << "the PIN dialog";
    const auto& [pin, box] = *pinDialog;

    // A touch on the field, inside its frame (the two long lines across the panel), opens the
    // keypad; the keypad's last row is blue.
    const PixelTest onPanel = near(km::Theme::dialogSurface());
    const auto outline = sized(patches(
                                   pin, [&](QRgb p) { return !onPanel(p); }, 150, box.adjusted(8, 8, -8, -8)),
                               {150, 1}, {600, 3});
    ASSERT_GE(outline.size(), 2u) << "the field's frame";
    screen.tap({outline[0].center().x(), (outline[0].top() + outline[1].top()) / 2});
    const QColor blue = km::Theme::blue500();
    QRect keys;  // the last row, "C" and "OK"
    auto keypad =
        screen.waitFor([&](const QImage& s) { return !(keys = around(patches(s, blue, 100))).isNull(); });
    ASSERT_TRUE(keypad) << "the keypad";
    keep(*keypad, "keypad");
    // Four rows above the last, 1 apart and as high: "7 8 9", "4 5 6", "1 2 3", "0".
    const auto key = [&](int row, int column, int columns) {
        const int step = keys.height() + 1;
        return QPoint(keys.left() + keys.width() * (2 * column + 1) / (2 * columns),
                      keys.center().y() - (4 - row) * step);
    };
    const QPoint digits[] = {key(3, 0, 1), key(2, 0, 3), key(2, 1, 3), key(2, 2, 3), key(1, 0, 3),
                             key(1, 1, 3), key(1, 2, 3), key(0, 0, 3), key(0, 1, 3), key(0, 2, 3)};
    for (const char* c = kPin; *c; ++c) screen.tap(digits[*c - '0']);
    screen.tap(key(4, 1, 2));  // OK
    // Back on the PIN dialog: "Ok" is its filled button.
    std::vector<QRect> ok;
    auto typed = screen.waitFor([&](const QImage& s) {
        ok = sized(patches(s, primary, 20, box), {30, 24}, {200, 60});
        return patches(s, blue, 100).empty() && !ok.empty();
    });
    ASSERT_TRUE(typed) << "the keypad closed";
    keep(*typed, "pin-typed");
    screen.tap(ok.back().center());

    // The home screen: the orders' waiting-time bars, 24 high, across the columns.
    std::vector<QRect> before;
    auto home = screen.waitFor([&](const QImage& s) { return (before = barsOf(s)).size() >= 4; });
    ASSERT_TRUE(home) << "the home screen";
    keep(*home, "home");
    EXPECT_FALSE(server.requests("getKitchenOrders").empty());

    // A drag from an order's header, above its bar, moves the strip with the finger: the columns
    // of the newer orders come in from the left.
    const QRect header = before[before.size() - 2];
    screen.drag({header.center().x(), header.top() - 40}, {150, 0});
    std::vector<QRect> after;
    auto dragged = screen.waitFor(
        [&](const QImage& s) {
            after = barsOf(s);
            return std::any_of(after.begin(), after.end(), [&](const QRect& r) {
                return std::abs(r.left() - (header.left() + 150)) <= 2 && r.width() == header.width();
            });
        },
        5000);
    ASSERT_TRUE(dragged) << "the strip moved by the drag";
    keep(*dragged, "dragged");

    // A touch on a pending row of this monitor, left of its quantity pill: the server receives the
    // row's corrections, the pieces done and the start of the work.
    const QColor pill = km::Theme::toQColor(km::StatusColors::primaryContainer);
    auto pills = sized(patches(*dragged, pill, 6), {60, 26}, {84, 38});
    std::erase_if(pills, [](const QRect& r) { return r.left() < 300; });  // in a column shown whole
    ASSERT_FALSE(pills.empty());
    const QRect row = pills.front();
    screen.tap({row.left() - 60, row.center().y()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests("addOrder").empty(); }, 10000))
        << "the row's corrections reach the server";
    const km::Order sent = km::Order::fromJson(server.requests("addOrder").front().params().at("order"));
    ASSERT_EQ(sent.corrections.size(), 1u);
    const km::OrderRowCorrections& corrections = sent.corrections.begin()->second;
    ASSERT_EQ(corrections.size(), 2u);
    EXPECT_EQ(corrections[0]->type, km::OrderRowCorrection::kPartialEvasion);
    EXPECT_EQ(corrections[1]->type, km::OrderRowCorrection::kStartWorkingOnRow);

    // A touch on a course's title, right of its round lead, opens the status dialog over the
    // orders, which show through the barrier; the stopwatch of the started row goes on behind it.
    auto settled = screen.waitFor([&](const QImage& s) {
        return !sized(patches(s, km::Theme::grey300(), 6), {34, 34}, {44, 44}).empty();
    });
    ASSERT_TRUE(settled);
    const QRect lead = sized(patches(*settled, km::Theme::grey300(), 6), {34, 34}, {44, 44}).front();
    screen.tap({lead.right() + 40, lead.center().y()});
    EXPECT_TRUE(dialogOver(*settled, 120, 14, 20, "dialog")) << "the status dialog";
}

// The italian strip opens at its right end, where the oldest and the urgent orders arrive: while
// the view stands there, whatever arrives there shows at once, from a single order on show to a
// strip longer than the screen. A cook who dragged the view away from that end keeps the columns
// under the finger whatever arrives at either end, and a drag back to within a few pixels of the
// end stands at the end again.
TEST_F(WindowRoad, ItalianArrivalsAtTheRightEndShowAndAScrolledViewKeepsItsColumns) {
    pinAsked = false;
    // One order on show, the shop's newest.
    const boost::json::value newest = shop.kitchenOrders().back().toJson();
    server.script("getKitchenOrders", [newest](const boost::json::value&) {
        return km::test::PosAnswer::withResult(boost::json::array{newest});
    });
    ASSERT_TRUE(toHome(1, 100)) << "the home screen with one order";
    // At the right end the last column of the strip ends at the screen's edge, less its gap, and so
    // does the scroll bar's handle once the strip is longer than the screen.
    const auto atRightEnd = [](const QImage& s) {
        const std::vector<QRect> bars = barsOf(s);
        const QRect handle = handleOf(s);
        return !bars.empty() && std::abs(bars.back().right() - (kWidth - 9)) <= 1 &&
               bars.back().width() == 280 && (handle.isNull() || handle.right() >= kWidth - 2);
    };
    const QColor urgent[] = {km::Theme::toQColor(km::Colors::deepOrange400)};

    // Older orders, each the oldest: every one arrives at the right end, in view, and the view stays
    // there once the strip is longer than the screen.
    QRect handle;
    for (int n = 1; n <= 5; ++n) {
        shop.pushOrder(20 + 10 * n, false);
        auto shown = screen.waitFor(
            [&](const QImage& s) {
                const auto bars = barsOf(s);
                return atRightEnd(s) && bars.size() == std::size_t(std::min(n + 1, 5)) &&
                       (n < 4 || handleOf(s) != handle);
            },
            8000);
        ASSERT_TRUE(shown) << "older order " << n << " at the right end, in view";
        handle = handleOf(*shown);
        if (n == 5) keep(*shown, "italian-older");
    }
    ASSERT_FALSE(handle.isNull());
    // An urgent order counts as the oldest: it arrives at the right end, in view.
    shop.pushOrder(0, true);
    auto shown = afterPush(handle, [&](const QImage& s) {
        const auto bars = barsOf(s);
        const auto urgentBars = barsOf(s, 100, urgent);
        return atRightEnd(s) && urgentBars.size() == 1 && urgentBars.back() == bars.back();
    });
    ASSERT_TRUE(shown) << "the urgent order at the right end, in view";
    keep(*shown, "italian-urgent");

    // Dragged to the middle, the view keeps the columns under the finger when an urgent order
    // arrives at the right end and a new one at the left end, both out of view.
    const std::vector<QRect> atEnd = barsOf(*shown);
    const QRect header = atEnd[1];
    screen.drag({header.center().x(), header.top() - 40}, {300, 0});
    auto dragged = screen.waitFor([&](const QImage& s) {
        const auto bars = barsOf(s);
        return std::any_of(bars.begin(), bars.end(), [&](const QRect& r) {
            return r.left() == header.left() + 300 && r.width() == 280;
        });
    });
    ASSERT_TRUE(dragged) << "the strip moved by the drag";
    std::vector<QRect> columns = barsOf(*dragged);
    handle = handleOf(*dragged);
    for (const bool urgentOne : {true, false}) {
        shop.pushOrder(0, urgentOne);
        auto kept = afterPush(handle, [](const QImage&) { return true; });
        ASSERT_TRUE(kept) << (urgentOne ? "the urgent order came" : "the new order came");
        EXPECT_EQ(barsOf(*kept), columns) << (urgentOne ? "an urgent order" : "a new order")
                                          << ": the columns in view stay where they were";
        keep(*kept, urgentOne ? "italian-middle-urgent" : "italian-middle-new");
        handle = handleOf(*kept);
    }

    // Dragged back to a few pixels short of the right end (the drag's 300 and the urgent column that
    // came there), the view stands at the end: the next oldest order shows there at once.
    const QRect from = columns.back();
    screen.drag({from.center().x(), from.top() - 40}, {-(300 + 288 - 4), 0});
    auto back =
        screen.waitFor([&](const QImage& s) { return barsOf(s) != columns && handleOf(s) != handle; });
    ASSERT_TRUE(back) << "the strip moved back by the drag";
    handle = handleOf(*back);
    shop.pushOrder(90, false);
    EXPECT_TRUE(afterPush(handle, [&](const QImage& s) { return atRightEnd(s); }))
        << "the oldest order at the right end, in view";
}

// The chinese strip opens at its left end, where the oldest and the urgent dishes stand: while the
// view stands there, the dishes that arrive there show at once; a view dragged away keeps the
// tiles under the finger whatever arrives at either end.
TEST_F(WindowRoad, ChineseArrivalsAtTheLeftEndShowAndAScrolledViewKeepsItsTiles) {
    pinAsked = false;
    workFlow = km::KitchenWorkFlow::chinese;
    // Five orders of three dishes each: fifteen tiles, more than the screen holds; the shop's urgent
    // order stands first. At the left end the first header's band starts 25 from the screen's edge
    // and the scroll bar's handle at the edge.
    const QColor urgent[] = {km::Theme::toQColor(km::Colors::deepOrange400)};
    constexpr int kBand = 200;
    const auto atLeftEnd = [](const QImage& s) {
        const std::vector<QRect> bands = barsOf(s, kBand);
        return !bands.empty() && std::abs(bands.front().left() - 25) <= 1 && handleOf(s).left() <= 1;
    };
    auto shown = toHome(5, kBand);
    ASSERT_TRUE(shown) << "the home screen with its tiles";
    keep(*shown, "chinese-home");
    EXPECT_TRUE(atLeftEnd(*shown));
    EXPECT_EQ(barsOf(*shown, kBand, urgent).size(), 1u) << "the urgent dish at the left end";
    QRect handle = handleOf(*shown);
    ASSERT_FALSE(handle.isNull());

    // The dishes of an order older than all arrive at the left end, after the urgent ones: in view.
    shop.pushOrder(40, false);
    shown = afterPush(handle, [&](const QImage& s) { return atLeftEnd(s); });
    ASSERT_TRUE(shown) << "the older dishes at the left end, in view";
    keep(*shown, "chinese-older");
    handle = handleOf(*shown);
    // The dishes of a new urgent order arrive at the left end: in view.
    shop.pushOrder(0, true);
    shown = afterPush(handle,
                      [&](const QImage& s) { return atLeftEnd(s) && barsOf(s, kBand, urgent).size() == 2; });
    ASSERT_TRUE(shown) << "the urgent dishes at the left end, in view";
    keep(*shown, "chinese-urgent");

    // Dragged to the middle, past the six urgent dishes and the three older ones, the view keeps the
    // tiles under the finger when urgent dishes arrive at the left end and new ones at the right
    // end, both out of view.
    const QRect header = barsOf(*shown, kBand).back();
    for (int i = 0; i < 2; ++i) screen.drag({header.center().x(), header.top() - 40}, {-1000, 0});
    auto dragged = screen.waitFor([&](const QImage& s) {
        const QRect now = handleOf(s);
        return now.left() > handle.left() + 300 && !barsOf(s, kBand).empty();
    });
    ASSERT_TRUE(dragged) << "the strip moved by the drags";
    const std::vector<QRect> tiles = barsOf(*dragged, kBand);
    handle = handleOf(*dragged);
    for (const bool urgentOne : {true, false}) {
        shop.pushOrder(0, urgentOne);
        auto kept = afterPush(handle, [](const QImage&) { return true; });
        ASSERT_TRUE(kept) << (urgentOne ? "the urgent dishes came" : "the new dishes came");
        EXPECT_EQ(barsOf(*kept, kBand), tiles)
            << (urgentOne ? "urgent dishes" : "new dishes") << ": the tiles in view stay where they were";
        keep(*kept, urgentOne ? "chinese-middle-urgent" : "chinese-middle-new");
        handle = handleOf(*kept);
    }
}

}  // namespace
