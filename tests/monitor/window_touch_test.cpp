// The real kitchen monitor on a virtual X screen, touched as a cook touches it: one touch is one
// step on what the finger went down on, in both display modes, and every dish is legible and
// reachable at the sizes kitchens use.
#include <set>

#include "model/orders/order_information.h"
#include "monitor/app.h"
#include "monitor/monitor_fixtures.h"
#include "monitor/window_reading.h"

namespace {

// The sizes kitchens use; the screen of the test that tries them holds each.
constexpr QSize kKitchenScreens[] = {{1920, 1080}, {1366, 768}, {1280, 800}, {1024, 768}, {1080, 1920}};
const bool kKitchenScreenSet =
    (screenSizes()["EveryDishIsLegibleAndReachableAtTheSizesKitchensUse"] = {1920, 1920}, true);

bool sameColour(QRgb pixel, const QColor& colour) {
    return near(colour)(pixel);
}

}  // namespace

// Chinese: a tap on a card that an urgent arrival just moved there does nothing, and a moment later
// acts; a drag lasts while the tiles under the finger are built anew. Italian: two taps 180 ms apart
// on a pending dish take one step, a deliberate tap later the next; a tap on a dish that an urgent
// arrival just moved there does nothing, and a moment later acts; a drag from a column that just
// moved moves the strip. Chinese again: two taps 180 ms apart on a card send one order while the
// server answers and sends nothing back.
TEST_F(WindowRoad, OneTouchIsOneStepOnWhatTheFingerWentDownOnInBothModes) {
    pinAsked = false;
    auto home = toHome(4, 100);
    ASSERT_TRUE(home) << "the home screen";
    const auto addOrders = [&] { return server.requests("addOrder").size(); };
    // Waits until the server has received `count` orders, and a moment more for any that follows
    // (a bounce 180 ms after a touch would send its order at once).
    const auto received = [&](std::size_t count) {
        const bool came = QTest::qWaitFor([&] { return addOrders() >= count; }, 8000);
        QTest::qWait(400);
        return came;
    };
    const auto pixel = [&](QPoint at) { return screen.shot(QRect(at, QSize(1, 1))).pixel(0, 0); };
    // The button at the right end of the bottom edge switches the display mode.
    const auto switchMode = [&] {
        const QImage s = screen.shot();
        const auto swap =
            sized(patches(s, km::Theme::primary(), 20, QRect(kWidth - 120, kHeight - 120, 120, 120)),
                  {40, 40}, {64, 64});
        ASSERT_EQ(swap.size(), 1u);
        screen.tap(swap.front().center());
    };
    constexpr int kBand = 200;
    const auto chineseAtLeftEnd = [&] {
        return screen.waitFor([&](const QImage& s) {
            const auto bands = barsOf(s, kBand);
            return bands.size() >= 5 && std::abs(bands.front().left() - 25) <= 1;
        });
    };

    // Chinese, with one urgent order: its three dishes stand first. Another urgent order's dishes
    // arrive among them, and every tile after them moves three places on. A tap at once on a card of
    // a tile that moved there does nothing; a moment later it acts.
    switchMode();
    auto chinese = chineseAtLeftEnd();
    ASSERT_TRUE(chinese) << "the chinese mode at its left end";
    keep(*chinese, "touch-chinese");
    std::vector<QRect> bands = barsOf(*chinese, kBand);
    const QRect fifth = bands[4];
    const QPoint card(fifth.center().x(), fifth.bottom() + 60);
    const QRect cardArea(fifth.left(), fifth.bottom() + 8, fifth.width(), 120);
    const QImage unmoved = screen.shot(cardArea);
    shop.pushOrder(0, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shot(cardArea) != unmoved; }, 8000)) << "the tiles moved";
    screen.tap(card);
    QTest::qWait(700);
    EXPECT_EQ(addOrders(), 0u) << "a tap on what moved there does nothing";
    keep(screen.shot(), "touch-chinese-moved");
    const std::size_t before = addOrders();
    screen.tap(card);
    ASSERT_TRUE(received(before + 1));
    EXPECT_EQ(addOrders(), before + 1);
    EXPECT_EQ(correctionTypes(server.requests("addOrder")[before]),
              (std::vector<std::string>{"PartialEvasion", "StopWorkingOnRow"}));

    // A drag from a tile while every order comes again, so that the tiles under the finger are
    // built anew: the strip follows the finger to the end of the drag.
    auto settled = screen.waitFor([&](const QImage& s) { return barsOf(s, kBand).size() >= 5; });
    ASSERT_TRUE(settled);
    bands = barsOf(*settled, kBand);
    const QPoint from(bands[2].center().x(), bands[2].top() - 30);
    screen.down(from);
    screen.moveTo(from + QPoint(-40, 0));
    for (const km::KitchenOrder& k : shop.kitchenOrders())
        server.sendNotify(LoopbackPosServer::envelope("kitchenOrderReceived", k.toJson()));
    QTest::qWait(400);
    screen.moveTo(from + QPoint(-150, 0));
    screen.moveTo(from + QPoint(-300, 0));
    screen.up(from + QPoint(-300, 0));
    auto followed = screen.waitFor([&](const QImage& s) {
        const auto now = barsOf(s, kBand);
        return std::any_of(now.begin(), now.end(),
                           [&](const QRect& r) { return r.left() == bands[3].left() - 300; });
    });
    EXPECT_TRUE(followed) << "the strip followed the finger by 300";
    if (followed) keep(*followed, "touch-chinese-drag-redrawn");

    // Italian, at its right end where the two urgent orders stand.
    switchMode();
    auto italian = screen.waitFor([&](const QImage& s) {
        const auto bars = barsOf(s);
        return bars.size() >= 4 && std::abs(bars.back().right() - (kWidth - 9)) <= 1;
    });
    ASSERT_TRUE(italian) << "the italian mode at its right end";
    const QColor urgent = km::Theme::toQColor(km::Colors::deepOrange400);
    const auto firstPill = [](const QImage& s, const QRect& bar) {
        const auto pills =
            pendingPills(s, QRect(bar.left(), bar.bottom(), bar.width(), kHeight - bar.bottom()));
        return pills.empty() ? QRect() : pills.front();
    };
    // The column of the newest order shown whole that is not urgent: the next urgent order takes
    // its place.
    const auto nextToGo = [&](const QImage& s) {
        std::vector<QRect> bars = barsOf(s);
        std::erase_if(bars, [](const QRect& r) { return r.width() != 280; });
        for (auto it = bars.rbegin(); it != bars.rend(); ++it)
            if (!sameColour(s.pixel(it->center()), urgent)) return *it;
        return QRect();
    };

    // Two taps 180 ms apart on a pending dish: one step.
    const QRect one = nextToGo(*italian);
    const QRect bounced = firstPill(*italian, one);
    ASSERT_FALSE(bounced.isNull());
    const QPoint dish(bounced.left() - 60, bounced.center().y());
    std::size_t sent = addOrders();
    screen.doubleTap(dish, 180);
    ASSERT_TRUE(received(sent + 1));
    EXPECT_EQ(addOrders(), sent + 1) << "the bounce is the same touch";
    std::string started, stopped;
    EXPECT_EQ(correctionTypes(server.requests("addOrder")[sent], &started),
              (std::vector<std::string>{"PartialEvasion", "StartWorkingOnRow"}));
    // A deliberate touch after that takes the next step on the same dish.
    sent = addOrders();
    screen.tap(dish);
    ASSERT_TRUE(received(sent + 1));
    EXPECT_EQ(addOrders(), sent + 1);
    EXPECT_EQ(correctionTypes(server.requests("addOrder")[sent], &stopped),
              (std::vector<std::string>{"PartialEvasion", "StopWorkingOnRow"}));
    EXPECT_EQ(stopped, started);
    keep(screen.shot(), "touch-italian-one-step");

    // An urgent order arrives at the right end, and an urgent column moves to the place of that
    // one. A tap at once on its first pending dish does nothing.
    sent = addOrders();
    shop.pushOrder(0, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sameColour(pixel(one.center()), urgent); }, 8000))
        << "the urgent order moved the columns";
    const QRect reachedFor = firstPill(screen.shot(), one);
    ASSERT_FALSE(reachedFor.isNull());
    const QPoint reached(reachedFor.left() - 60, reachedFor.center().y());
    screen.tap(reached);
    QTest::qWait(700);
    EXPECT_EQ(addOrders(), sent) << "a tap on what moved there does nothing";
    keep(screen.shot(), "touch-italian-moved");
    // Touched again once the cook has seen the move: a dish of an urgent order.
    sent = addOrders();
    screen.tap(reached);
    ASSERT_TRUE(received(sent + 1));
    EXPECT_EQ(addOrders(), sent + 1);
    std::string urgentRow;
    correctionTypes(server.requests("addOrder")[sent], &urgentRow);
    std::set<std::string> urgentRows;
    for (const km::KitchenOrder& k : shop.kitchenOrders())
        if (std::any_of(k.order->child.begin(), k.order->child.end(),
                        [](const km::OrderRow& r) { return r.block == -1; }))
            for (const km::OrderRow& r : k.order->child) urgentRows.insert(r.id);
    EXPECT_TRUE(urgentRows.contains(urgentRow)) << "a dish of an urgent order";

    // Another urgent order moves the next column; a drag from it at once moves the strip with the
    // finger and touches nothing.
    auto shown = screen.waitFor([](const QImage&) { return true; });
    ASSERT_TRUE(shown);
    const QRect next = nextToGo(*shown);
    ASSERT_FALSE(next.isNull());
    sent = addOrders();
    shop.pushOrder(0, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sameColour(pixel(next.center()), urgent); }, 8000));
    screen.drag({next.center().x(), next.top() - 40}, {150, 0});
    auto dragged = screen.waitFor([&](const QImage& s) {
        const auto urgentBars = barsOf(s, 100, std::span<const QColor>(&urgent, 1));
        return std::any_of(urgentBars.begin(), urgentBars.end(),
                           [&](const QRect& r) { return r.left() == next.left() + 150 && r.width() == 280; });
    });
    EXPECT_TRUE(dragged) << "the drag moved the strip";
    EXPECT_EQ(addOrders(), sent) << "the drag touched nothing";
    if (dragged) keep(*dragged, "touch-italian-drag-after-move");

    // Chinese again, with a server that answers and sends nothing back: two taps 180 ms apart on a
    // card send one order; a deliberate tap later sends the next.
    server.answer("addOrder", km::test::PosAnswer::withResult(km::OrderInformation{}.toJson()));
    switchMode();
    chinese = screen.waitFor([&](const QImage& s) { return barsOf(s, kBand).size() >= 5; });
    ASSERT_TRUE(chinese);
    const QRect band = barsOf(*chinese, kBand)[1];
    const QPoint twice(band.center().x(), band.bottom() + 60);
    const std::size_t first = addOrders();
    screen.doubleTap(twice, 180);
    ASSERT_TRUE(received(first + 1));
    EXPECT_EQ(addOrders(), first + 1) << "the bounce is the same touch";
    screen.tap(twice);
    ASSERT_TRUE(received(first + 2));
    EXPECT_EQ(addOrders(), first + 2);
    keep(screen.shot(), "touch-chinese-one-step");
}

// The login list and the italian columns at each size kitchens use: a list of 30 operators
// follows a finger, and a name too long for its entry ends in "…"; a long word and a note without
// blanks break across lines, every quantity pill stays inside its column, and a sideways drag on
// that column moves the strip.
TEST_F(WindowRoad, EveryDishIsLegibleAndReachableAtTheSizesKitchensUse) {
    pinAsked = false;
    // Thirty operators; the first, by name, has a name that no entry holds.
    auto& operators = server.operators.as_array();
    const std::string right = std::string("all/all@") + DemoShop::kShopCode;
    const auto addOperator = [&](const char* first, const char* last) {
        km::Operator op = km::Operator::create({.firstName = first, .lastName = last});
        op.userRights = std::vector<std::string>{right};
        operators.push_back(op.toJson());
    };
    addOperator("alessandramariagrazia", "bartolomeidellagherardesca");
    for (int i = 0; operators.size() < 30; ++i)
        addOperator(("operatore" + std::string(1, char('b' + i))).c_str(), "cuoco");
    // Nine orders, more than the widest screen holds. The oldest but the urgent one has a dish of
    // 120 pieces with a word too long for a line, and a note without blanks.
    for (const int minutesAgo : {1, 3, 4, 5}) shop.pushOrder(minutesAgo, false);
    std::vector<km::KitchenOrder> orders = shop.kitchenOrders();
    km::OrderRow& dish = orders[0].order->child[0];
    km::test::describe(*dish.item, "PRECIPITEVOLISSIMEVOLMENTE");
    dish.quantity = 120;
    km::OrderRow note = km::OrderRow::create(dish.block, 1, 1);
    note.productType = km::ProductTypes::Message;
    note.message = "ALLERGIA:arachidi,nocciole,mandorle,pistacchi,sesamo,soia";
    dish.child = std::vector<km::OrderRow>{note};
    km::test::describe(*orders[0].order->child[1].item, "QUATTROSTAGIONI");
    serveKitchenOrders(orders);

    std::vector<QRect> connect;
    auto setup = screen.waitFor([&](const QImage& s) {
        return s.pixel(screen.size.width() - 1, screen.size.height() - 1) != qRgb(0, 0, 0) &&
               !(connect = patches(s, km::Theme::primary(), 200)).empty();
    });
    ASSERT_TRUE(setup) << "the set-up screen";
    screen.tap(connect.front().center());
    const PixelTest white = near(QColor(Qt::white));
    const PixelTest ink = [](QRgb p) { return qGray(p) < 110; };

    for (const QSize size : kKitchenScreens) {
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        SCOPED_TRACE(at);
        screen.resizeWindow(km::App::kTitle, size);
        const QRect window(QPoint(), size);
        // The login card, centred, and its operators' round avatars one below the other.
        QRect card;
        std::vector<QRect> avatars;
        auto login = screen.waitFor([&](const QImage& s) {
            // Within the middle of the window, where it stands.
            const QRect middle(window.center() - QPoint(250, 250), QSize(500, 500));
            card = around(sized(patches(s, white, 300, middle), {300, 1}, {400, 400}));
            avatars = sized(patches(s, km::Theme::primary(), 6, card), {40, 40}, {52, 52});
            return std::abs(card.center().x() - window.center().x()) <= 1 && avatars.size() >= 4;
        });
        ASSERT_TRUE(login) << "the login screen";
        keep(login->copy(window), ("login-" + at).c_str());
        // The first entry's name ends in three dots within the entry, clear of the list's edge.
        const QRect first = avatars.front();
        const QRect name(first.right() + 8, first.top(), card.right() - first.right() - 8, first.height());
        std::vector<QRect> marks = sized(patches(*login, ink, 1, name), {1, 1}, {400, 60});
        std::sort(marks.begin(), marks.end(),
                  [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
        ASSERT_GE(marks.size(), 3u);
        const QRect* dots = &marks[marks.size() - 3];
        for (int i = 0; i < 3; ++i) {
            EXPECT_LE(dots[i].width(), 4) << "a dot";
            EXPECT_LE(dots[i].height(), 4) << "a dot";
            EXPECT_EQ(dots[i].bottom(), dots[0].bottom()) << "on one line";
        }
        EXPECT_LE(marks.back().right(), card.right() - 16 - 8) << "the name ends before the entry's edge";
        // A finger's drag up the list moves it by as much.
        screen.drag({card.center().x(), avatars[2].center().y()}, {0, -154});
        auto moved = screen.waitFor([&](const QImage& s) {
            const auto now = sized(patches(s, km::Theme::primary(), 6, card), {40, 40}, {52, 52});
            return std::any_of(now.begin(), now.end(),
                               [&](const QRect& r) { return r.top() == avatars[3].top() - 154; });
        });
        EXPECT_TRUE(moved) << "the list followed the finger";
        if (moved) keep(moved->copy(window), ("login-dragged-" + at).c_str());
        screen.drag({card.center().x(), avatars[2].center().y()}, {0, 600});
    }

    // The second operator, a name that fits, opens the home screen.
    auto back = screen.waitFor([&](const QImage& s) {
        return sized(patches(s, km::Theme::primary(), 6, QRect(QPoint(), kKitchenScreens[4])), {40, 40},
                     {52, 52})
                   .size() >= 4;
    });
    ASSERT_TRUE(back);
    const auto avatars = sized(patches(*back, km::Theme::primary(), 6), {40, 40}, {52, 52});
    screen.tap(avatars[1].center() + QPoint(100, 0));

    for (const QSize size : kKitchenScreens) {
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        SCOPED_TRACE(at);
        screen.resizeWindow(km::App::kTitle, size);
        const QRect window(QPoint(), size);
        // The waiting-time bars stand in the top rows, which are all that is looked at for them.
        const QRect top(QPoint(), QSize(size.width(), 300));
        // At the right end: the last column ends at the window's edge, less its gap.
        std::vector<QRect> bars;
        auto home = screen.waitFor([&](const QImage& s) {
            bars = barsOf(s.copy(top));
            return bars.size() >= 3 && std::abs(bars.back().right() - (size.width() - 9)) <= 1;
        });
        ASSERT_TRUE(home) << "the home screen at the right end";
        const QImage shown = home->copy(window);
        keep(shown, ("home-" + at).c_str());
        // Every pill of a column shown whole stands inside it; the long dish's column, the second
        // from the right, shows the pills of its three dishes.
        std::erase_if(bars, [](const QRect& r) { return r.width() != 280; });
        for (const QRect& pill : pendingPills(shown)) {
            if (pill.right() < bars.front().left()) continue;
            const bool inside = std::any_of(bars.begin(), bars.end(), [&](const QRect& bar) {
                return pill.left() >= bar.left() && pill.right() <= bar.right();
            });
            EXPECT_TRUE(inside) << "a pill at " << pill.left() << "," << pill.top();
        }
        const QRect column = bars[bars.size() - 2];
        const auto pills = pendingPills(
            shown, QRect(column.left(), column.bottom(), column.width(), size.height() - column.bottom()));
        ASSERT_EQ(pills.size(), 3u) << "the long dish's column";
        // Its first dish, the long word, takes more than one line between the lead and its pill.
        const QRect words(column.left() + 48, pills[0].top() - 8, pills[0].left() - column.left() - 56, 80);
        const auto lines = sized(patches(shown, ink, 1, words), {1, 1}, {300, 40});
        std::set<int> rows;
        for (const QRect& r : lines) rows.insert(r.bottom() / 8);
        EXPECT_GE(rows.size(), 2u) << "the long word breaks across lines";
        // A sideways drag on the long dish moves the strip, and back.
        const QPoint on(column.left() + 100, pills[0].center().y());
        screen.drag(on, {150, 0});
        auto dragged = screen.waitFor([&](const QImage& s) {
            const auto now = barsOf(s.copy(top));
            return std::any_of(now.begin(), now.end(),
                               [&](const QRect& r) { return r.left() == column.left() + 150; });
        });
        EXPECT_TRUE(dragged) << "the drag moved the strip";
        if (dragged) keep(dragged->copy(window), ("home-dragged-" + at).c_str());
        screen.drag(on + QPoint(150, 0), {-300, 0});
    }
}
