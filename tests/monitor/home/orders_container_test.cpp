/*
 * Checks how stored kitchen orders are reshaped for the italian and chinese display modes, and how
 * the container shows and switches the two. A typical test builds orders from the fixtures, puts
 * them into a map keyed by order id, and passes that map either to the shaping functions or to a
 * container. The shaping tests compare courses, sort times and row order, and also check that the
 * stored orders are left unchanged. The container tests drive real widgets. The monitor
 * configuration and the current set of view factories are shared state, so a test must set both
 * before it constructs its container.
 */
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/json.h"
#include "foundation/shared_preferences_helper.h"
#include "home_fixtures.h"
#include "model/catalogue/menu_texts.h"
#include "model/config/configuration.h"
#include "model/shop/terminal.h"
#include "monitor/chinese/chinese_mode.h"
#include "monitor/home/display_mode_views.h"
#include "monitor/home/orders_container.h"
#include "monitor/home/orders_shaping.h"
#include "monitor/home/swap_button.h"
#include "monitor/italian/italian_mode.h"

using km::DateTime;
using km::KitchenOrder;
using km::KitchenOrderMap;
using km::KitchenWorkFlow;
using km::OrderRow;
using km::test::kitchenOrder;
using km::test::kitchenRow;

namespace {

// Starts each test in the italian workflow; a test that needs the chinese one sets it again before
// building its container.
class OrdersContainerTest : public km::test::TerminalTest {
  protected:
    void SetUp() override {
        TerminalTest::SetUp();
        km::test::useKitchenMonitor(KitchenWorkFlow::italian);
    }
    void TearDown() override {
        // The factories may hold lambdas that point into a local object of the test just finished.
        // Without this reset, a later test that builds a container would call into that dead
        // object.
        km::DisplayModeViews::reset();
        TerminalTest::TearDown();
    }
    // Keys the map by the id of the order, not of the kitchen order: kitchenOrder("k1", "o1", ...)
    // is found under "o1". Every order passed in must have its order set, since the id is read
    // from it, and of two with the same order id both go to one key.
    static KitchenOrderMap mapOf(std::vector<KitchenOrder> orders) {
        KitchenOrderMap map;
        for (KitchenOrder& k : orders) {
            // The id is copied out first because the next line moves k away, and a reference into
            // k would then no longer be reliable.
            const std::string id = k.order->id;
            map.set(id, std::move(k));
        }
        return map;
    }
    // Joins the JSON of all entries in the map's own iteration order, which gives a snapshot:
    // equal text before and after a call shows that nothing that is serialized has changed.
    static std::string stored(const KitchenOrderMap& map) {
        std::string text;
        for (const auto& [id, k] : map) text += km::json::serialize(k.toJson());
        return text;
    }
};

// The courses as "number:status", blank-separated.
std::string coursesOf(const KitchenOrder& k) {
    // Each course also lists its rows in brackets, by id without the first letter. Rows r0 and r2
    // in a pending course 2 give "2:pending(02)", so the text shows the order of courses, their
    // status and which rows fell into each.
    std::string text;
    for (const km::KitchenBlock& b : k.blocks) {
        text += (text.empty() ? "" : " ") + std::to_string(b.block) + ":" + b.status + "(";
        for (const OrderRow& r : b.rows) text += r.id.substr(1);
        text += ")";
    }
    return text;
}

}  // namespace

TEST_F(OrdersContainerTest, OrdersAreDividedIntoTheCoursesTheirRowsName) {
    struct Case {
        const char* name;
        std::vector<std::tuple<std::int64_t, const char*, const char*>> rows;  // block, status, printers
        std::string courses;                                                   // none: the order is not shown
    };
    // The first case traced: r0 and r2 name course 2, r1 names course 0. Course 0 holds r1 alone
    // and takes its "started"; course 2 holds a pending and a stopped row and is pending. Course 1
    // is named by no row and does not appear.
    const std::vector<Case> cases = {
        {"courses 0 and 2 without an empty 1",
         {{2, "pending", "Cucina"}, {0, "started", "Cucina"}, {2, "stopped", "Cucina"}},
         "0:started(1) 2:pending(02)"},
        {"one course 3", {{3, "stopped", "Cucina"}, {3, "delivered", "Cucina"}}, "3:stopped(01)"},
        {"the urgent course first",
         {{1, "pending", "Cucina"}, {-1, "delivered", "Cucina"}},
         "-1:delivered(1) 1:pending(0)"},
        {"rows below -1 belong to no course",
         {{-2, "pending", "Cucina"}, {1, "stopped", "Cucina"}},
         "1:stopped(1)"},
        {"an order of such rows alone is not shown",
         {{-2, "pending", "Cucina"}, {-7, "pending", "Cucina"}},
         ""},
        {"a course without rows of this monitor is pending",
         {{1, "stopped", "Bar"}, {1, "delivered", "Cucina,Bar"}},
         "1:pending(01)"},
        {"the monitor's rows decide", {{1, "pending", "Bar"}, {1, "delivered", "Cucina"}}, "1:delivered(01)"},
        {"a course number far away costs nothing more",
         {{1, "pending", "Cucina"}, {4'000'000'000'000, "pending", "Cucina"}},
         "1:pending(0) 4000000000000:pending(1)"},
    };
    for (const Case& c : cases) {
        std::vector<OrderRow> rows;
        // The row id is built from the size before the row is appended, so the first row is "r0"
        // and the digits in the expected text are indexes into the case's list.
        for (const auto& [block, status, printers] : c.rows)
            rows.push_back(kitchenRow("r" + std::to_string(rows.size()), "o1", block, status, printers));
        const KitchenOrderMap map = mapOf({kitchenOrder("k1", "o1", rows)});
        const std::vector<KitchenOrder> shown = km::_divideInBlocks(map);
        // An order with no course left must be missing from the result altogether, not present
        // with an empty list of blocks.
        if (c.courses.empty()) {
            EXPECT_TRUE(shown.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(coursesOf(shown[0]), c.courses) << c.name;
    }
}

TEST_F(OrdersContainerTest, UrgentOrdersTakeATimeNextToTheOthersAndTheStoredOrdersStayAsReceived) {
    // The last argument is the minute after 12:00 at which the order was created: 12:00 for this
    // one, 12:10 for the urgent one. The urgent order is thus the younger by its own time and can
    // come first only through the time it is sorted under.
    KitchenOrder plain = kitchenOrder("k1", "o1", {kitchenRow("a", "o1", 1)}, "order", 0);
    KitchenOrder urgent =
        kitchenOrder("k2", "o2", {kitchenRow("b", "o2", -1), kitchenRow("c", "o2", 2)}, "order", 10);
    // The row's time differs from its order's 12:10 on purpose, so that the checks below can tell
    // whether a group took its time from the kitchen order or from the row.
    urgent.order->child[1].createdAt = DateTime::utc(2024, 3, 5, 9, 0);
    urgent.order->child[1].kmWorkingStatus.finishedQuantity = 1;
    urgent.order->child[1].kmWorkingStatus.isNew = true;
    plain.order->location.emplace().virtualId = "tavolo-1";
    urgent.order->location.emplace().virtualId = "tavolo-2";
    KitchenOrder none = kitchenOrder("k3", "o3", {}, "order", 5);
    // An entry without an order must be passed over by both shapes: two orders and three groups
    // are expected below, although the map has three entries.
    none.order.reset();
    KitchenOrderMap map = mapOf({plain, urgent});
    // Set directly, because mapOf reads the id through the order, which this entry does not have.
    map.set("o3", none);
    const std::string before = stored(map);

    // An urgent order gets the time one minute before the one passed in: 12:00 gives 11:59, in
    // either workflow.
    EXPECT_EQ(
        km::_checkIfNeedsNewCreatedAt(DateTime::utc(2024, 3, 5, 12, 0), urgent, KitchenWorkFlow::italian),
        DateTime::utc(2024, 3, 5, 11, 59));
    EXPECT_EQ(
        km::_checkIfNeedsNewCreatedAt(DateTime::utc(2024, 3, 5, 12, 0), urgent, KitchenWorkFlow::chinese),
        DateTime::utc(2024, 3, 5, 11, 59));
    // An order that is not urgent keeps its own 12:00, even when the time passed in, 8:00, is
    // earlier.
    EXPECT_EQ(km::_checkIfNeedsNewCreatedAt(DateTime::utc(2024, 3, 5, 8, 0), plain, KitchenWorkFlow::italian),
              plain.createdAt);

    // Italian: the urgent order is sorted under that time and keeps its own.
    const std::vector<KitchenOrder> italian = km::_divideInBlocks(map);
    ASSERT_EQ(italian.size(), 2u);
    EXPECT_EQ(italian[0].createdAt, DateTime::utc(2024, 3, 5, 12, 0));
    EXPECT_FALSE(italian[0].sortedAt);
    EXPECT_EQ(italian[1].createdAt, DateTime::utc(2024, 3, 5, 12, 10));
    EXPECT_EQ(italian[1].sortedAt, DateTime::utc(2024, 3, 5, 11, 59));
    EXPECT_TRUE(italian[1].orderUrgent());

    // Chinese: the urgent order counts as older than every other there too, so that its dishes stand
    // at the left end, where the strip opens; every item row is shown under its kitchen order's own
    // time, sorted under the urgent one where it has one, and keeps its own.
    const std::vector<km::KitchenOrderGroup> groups = km::_makeAsOrderRowList(map);
    // One group for each row: one from the plain order and two from the urgent one.
    ASSERT_EQ(groups.size(), 3u);
    const std::vector<DateTime> times = {DateTime::utc(2024, 3, 5, 12, 0), DateTime::utc(2024, 3, 5, 12, 10),
                                         DateTime::utc(2024, 3, 5, 12, 10)};
    // The urgent time applies to the whole order: row c is in course 2, yet it is sorted under
    // 11:59 like row b in course -1.
    const std::vector<std::optional<DateTime>> sortedAt = {std::nullopt, DateTime::utc(2024, 3, 5, 11, 59),
                                                           DateTime::utc(2024, 3, 5, 11, 59)};
    const std::vector<OrderRow> received = {plain.order->child[0], urgent.order->child[0],
                                            urgent.order->child[1]};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const km::KitchenOrderGroup& g = groups[i];
        ASSERT_EQ(g.rows.size(), 1u);
        EXPECT_EQ(g.createdAt, times[i]) << i;
        EXPECT_EQ(g.sortedAt, sortedAt[i]) << i;
        EXPECT_EQ(g.rows[0].createdAt, received[i].createdAt) << i;
        ASSERT_TRUE(g.rows[0].parentLocation.has_value()) << i;
        EXPECT_EQ(g.rows[0].parentLocation->virtualId, i == 0 ? "tavolo-1" : "tavolo-2");
        EXPECT_EQ(g.quantity, 2);
        EXPECT_EQ(g.description, km::Functions::getMenuDescription(&*g.rows[0].item));
        EXPECT_EQ(g.variants, km::Functions::getVariantDescriptionList(g.rows[0]));
        EXPECT_EQ(g.id.size(), 36u);
    }
    EXPECT_EQ(groups[2].finishedQuantity, 1);
    EXPECT_TRUE(groups[2].isNew);
    EXPECT_FALSE(groups[1].isNew);
    EXPECT_NE(groups[0].id, groups[1].id);
    // The stored kitchen orders and rows keep what the server sent: these go back in corrections.
    EXPECT_EQ(stored(map), before);
    // The location is put on the rows of the shape alone; the stored row must still be without it.
    EXPECT_FALSE(map.get("o2")->order->child[0].parentLocation.has_value());
}

// The urgent orders share one time to be sorted under: among them the one that has waited longest
// by its own time stands nearest the end where each mode opens, the right end in the italian mode
// and the left end in the chinese mode, whatever the order they came in.
TEST_F(OrdersContainerTest, UrgentOrdersStandOldestFirstAtTheOpeningEndOfBothModes) {
    std::vector<KitchenOrder> orders;
    for (const auto& [id, minute, urgent] :
         {std::tuple{"o1", 0, false}, std::tuple{"u1", 30, true}, std::tuple{"u2", 10, true},
          std::tuple{"u3", 20, true}, std::tuple{"o2", 40, false}})
        orders.push_back(
            kitchenOrder(id, id, {kitchenRow(std::string(id) + "a", id, urgent ? -1 : 1)}, "order", minute));
    const KitchenOrderMap map = mapOf(orders);
    km::OrdersShaping shaping;
    const km::ItalianMode italian(shaping.italian(map));
    // Listed from left to right. The urgent orders were made at 12:10 (u2), 12:20 (u3) and 12:30
    // (u1), so u2 stands last, at the right end. The others follow the same rule to their left: o1
    // of 12:00 is nearer that end than o2 of 12:40.
    EXPECT_EQ(italian.shownOrderIds(), (std::vector<std::string>{"o2", "o1", "u1", "u3", "u2"}));

    std::vector<km::KitchenOrderGroup> given;
    for (const auto& g : shaping.chinese(map)) given.push_back(*g);
    std::vector<std::string> rows;
    for (const auto& g : km::ChineseMode::shownGroups(given, "pending", std::nullopt, {"Cucina"}))
        rows.push_back(g.rows.front().id);
    // The exact mirror of the italian order above, by row id instead of order id.
    EXPECT_EQ(rows, (std::vector<std::string>{"u2a", "u3a", "u1a", "o1a", "o2a"}));
}

// The shapes share the stored order instead of copying it; a later change of the stored order
// (a correction) gives it its own copy and leaves the shape as it was made.
TEST_F(OrdersContainerTest, ShapesShareTheStoredOrderUntilItChanges) {
    KitchenOrderMap map = mapOf({kitchenOrder("k1", "o1", {kitchenRow("a", "o1", 1)})});
    km::OrdersShaping shaping;
    const auto italian = shaping.italian(map);
    ASSERT_EQ(italian.size(), 1u);
    EXPECT_TRUE(italian[0]->order.sharesWith(map.get("o1")->order));

    // This reference into the map is used just to build the correction; after the update the tests
    // below fetch the entry again, since the update may replace what it refers to.
    const km::KitchenOrder& k = *map.get("o1");
    km::KitchenOrder change = kitchenOrder("kc", "o-corr", {});
    // The correction travels in an order of its own, "o-corr", which has no rows, and is keyed by
    // the id of the row it changes.
    change.order->corrections["a"] = {km::test::correction(k.order->child[0], "started")};
    km::_addToListAndUpdate(map, change, nullptr);
    EXPECT_EQ(map.get("o1")->order->child[0].kmWorkingStatus.workingStatus(), "started");
    EXPECT_FALSE(italian[0]->order.sharesWith(map.get("o1")->order));
    EXPECT_EQ(italian[0]->order->child[0].kmWorkingStatus.workingStatus(), "pending");
    // The rows in the blocks are checked as well as those in the order, since a column could
    // otherwise show the new status while its order still holds the old one.
    EXPECT_EQ(italian[0]->blocks[0].rows[0].kmWorkingStatus.workingStatus(), "pending");
    // Shaped again for the new revision, the order is shared once more.
    EXPECT_TRUE(shaping.italian(map)[0]->order.sharesWith(map.get("o1")->order));
}

namespace {

// Views that count how they are made and refreshed.
struct CountingViews {
    int madeItalian = 0, madeChinese = 0, refreshedItalian = 0, refreshedChinese = 0;
    // The number of orders (italian) or groups (chinese) in the latest call, whichever of the four
    // functions that was.
    std::size_t lastCount = 0;
    // Must run before the container is built, and this object must outlive the container and stay
    // in place, because the lambdas keep its address.
    void install() {
        km::DisplayModeViews& v = km::DisplayModeViews::current();
        v.makeItalian = [this](km::DisplayModeViews::Orders orders, QWidget* parent) {
            ++madeItalian;
            lastCount = orders.size();
            return new QWidget(parent);
        };
        v.setOrders = [this](QWidget*, km::DisplayModeViews::Orders orders) {
            ++refreshedItalian;
            lastCount = orders.size();
        };
        v.makeChinese = [this](km::DisplayModeViews::Groups groups, QWidget* parent) {
            ++madeChinese;
            lastCount = groups.size();
            return new QWidget(parent);
        };
        v.setGroups = [this](QWidget*, km::DisplayModeViews::Groups groups) {
            ++refreshedChinese;
            lastCount = groups.size();
        };
    }
};

}  // namespace

TEST_F(OrdersContainerTest, TheButtonSwitchesModesAndEachModeViewLastsAcrossRebuilds) {
    CountingViews counts;
    counts.install();
    km::test::useKitchenMonitor(KitchenWorkFlow::chinese);
    KitchenOrderMap map = mapOf({kitchenOrder("k1", "o1", {kitchenRow("a", "o1"), kitchenRow("b", "o1")})});
    km::OrdersContainer container(map);
    container.resize(800, 600);
    container.show();
    EXPECT_EQ(container.mode(), KitchenWorkFlow::chinese);
    EXPECT_EQ(container.swapButton()->iconName(), QStringLiteral("swap_horiz"));
    // The single order has two rows, which makes two groups here but one order after the switch to
    // italian below.
    EXPECT_EQ(counts.lastCount, 2u);
    QWidget* chinese = container.modeView();
    // The result of save is not checked, so a folder that does not exist leaves the picture
    // unwritten without failing the test.
    container.grab().save(QStringLiteral("/tmp/shots/home-container-chinese.png"));

    QTest::mouseClick(container.swapButton(), Qt::LeftButton);
    EXPECT_EQ(container.mode(), KitchenWorkFlow::italian);
    EXPECT_EQ(container.swapButton()->iconName(), QStringLiteral("swap_vert"));
    EXPECT_EQ(counts.lastCount, 1u);
    QWidget* italian = container.modeView();
    EXPECT_NE(italian, chinese);
    EXPECT_TRUE(italian->isVisible());
    EXPECT_FALSE(chinese->isVisible());
    container.grab().save(QStringLiteral("/tmp/shots/home-container-italian.png"));

    map.set("o2", kitchenOrder("k2", "o2", {kitchenRow("c", "o2")}));
    // New orders refresh the view on show and keep its widget. The hidden chinese view gets them
    // when it is shown again: the switch back gives it three groups, one for each row of both
    // orders.
    container.setMap(map);
    EXPECT_EQ(container.modeView(), italian);
    EXPECT_EQ(counts.lastCount, 2u);
    QTest::mouseClick(container.swapButton(), Qt::LeftButton);
    EXPECT_EQ(container.modeView(), chinese);
    EXPECT_EQ(counts.lastCount, 3u);
    // Each view is made once, at its first showing. The italian one is refreshed by setMap and the
    // chinese one by the second click, which gives one refresh each.
    EXPECT_EQ((std::vector<int>{counts.madeItalian, counts.madeChinese, counts.refreshedItalian,
                                counts.refreshedChinese}),
              (std::vector<int>{1, 1, 1, 1}));
    // The button stays over the mode, at the bottom right.
    const QRect button = container.swapButton()->geometry();
    // QRect::right() is left plus width minus one, hence the extra 1: a margin of 16 in a width of
    // 800 puts the last column of the button at 783, and its last row at 583 of 600.
    EXPECT_EQ(button.right(), 800 - 16 - 1);
    EXPECT_EQ(button.bottom(), 600 - 16 - 1);
}

// Each mode shown again opens at the end where its strip opens, where the oldest and the urgent
// orders stand (italian: right; chinese: left), wherever the cook had left it.
TEST_F(OrdersContainerTest, AModeShownAgainOpensAtItsEnd) {
    std::vector<KitchenOrder> orders;
    // Twelve orders of two rows, one minute apart, make both strips much wider than the container,
    // so there is something to scroll.
    for (int n = 0; n < 12; ++n) {
        const std::string id = "o" + std::to_string(n);
        orders.push_back(kitchenOrder("k" + std::to_string(n), id,
                                      {kitchenRow(id + "a", id), kitchenRow(id + "b", id)}, "order", n));
    }
    const KitchenOrderMap map = mapOf(orders);
    km::OrdersContainer container(map);
    container.resize(1000, 600);
    container.show();
    QCoreApplication::processEvents();
    // Looks the scroll bar up anew at each call, because the current view changes with the mode
    // and each view names its strip differently.
    const auto bar = [&container] {
        auto* strip = container.modeView()->findChild<QScrollArea*>(
            container.mode() == KitchenWorkFlow::italian ? "strip" : "chineseStrip");
        return strip->horizontalScrollBar();
    };
    // Guards the checks below: with little or no range, the middle and both ends would nearly
    // coincide and the test would pass without proving anything.
    ASSERT_GT(bar()->maximum(), 1000);
    // The first round shows the chinese view for the first time; the second returns to a view that
    // was left in the middle, which is the case that matters.
    for (int round = 0; round < 2; ++round) {
        bar()->setValue(bar()->maximum() / 2);  // the italian view in the middle
        container.switchMode();
        // Lets the pending layout and scroll events run before the position is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(bar()->value(), 0) << "the chinese view at its left end, round " << round;
        ASSERT_GT(bar()->maximum(), 1000);
        bar()->setValue(bar()->maximum() / 2);
        container.switchMode();
        QCoreApplication::processEvents();
        EXPECT_EQ(bar()->value(), bar()->maximum()) << "the italian view at its right end, round " << round;
    }
}
