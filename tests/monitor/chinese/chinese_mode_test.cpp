// The chinese mode: its filters and the merging of equal dishes, the dish tile's texts and colours,
// and the cooks' touches sent to the loopback point-of-sale server.

#include "monitor/chinese/chinese_mode.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <set>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <boost/json.hpp>

#include "foundation/memory_storage.h"
#include "link/custom_jrpc_peer.h"
#include "link/jrpc_client.h"
#include "link/link_test_support.h"
#include "link/state/work_process.h"
#include "model/catalogue/menu_texts.h"
#include "model/shop/terminal.h"
#include "monitor/app_scope.h"
#include "monitor/chinese/chinese_tile.h"
#include "monitor/dialog_fixture.h"
#include "monitor/dialog_route.h"
#include "monitor/event_watch.h"
#include "monitor/italian/pos_link_fixture.h"
#include "monitor/theme.h"
#include "monitor/widgets/elided_line.h"
#include "monitor/widgets/target_title.h"
#include "support/time_zone.h"

using km::ChineseMode;
using km::ChineseTile;
using km::ChineseTileBody;
using km::ChineseTileHeader;
using km::DateTime;
using km::DialogRoute;
using km::KitchenOrderGroup;
using km::OrderRow;
using km::Terminal;
using km::test::waitFor;
using namespace std::chrono_literals;

namespace {

// A dish row of the printers, in the status, created at the time.
OrderRow dishRow(const char* id, std::int64_t quantity, const char* status = "pending",
                 std::vector<std::string> printers = {"CUCINA"},
                 DateTime createdAt = DateTime::local(2024, 3, 1, 10, 0)) {
    // The row starts as a bare order row and gets just the fields the mode's filters and tiles
    // read here. An empty printer list is allowed and means the dish belongs to no monitor: the
    // filter test's row "n1" is built that way and must not show.
    OrderRow row = OrderRow::create(0, 0, quantity);
    row.id = id;
    row.productType = km::ProductTypes::Product;
    row.item = km::Item{};
    row.item->stampante = std::move(printers);
    row.kmWorkingStatus = km::OrderRowWorkingStatus(status, 0, DateTime::local(2024, 3, 1, 11, 0));
    // The default of 10:00 doubles as a marker. The filter test checks that no shown row still
    // bears it, which proves the row took its group's time, and the timer test counts its minutes
    // from it. Changing the default changes what both of them prove.
    row.createdAt = createdAt;
    return row;
}

// A group as the orders container hands it over: one row, shown under `shownAt`.
KitchenOrderGroup group(const char* description, OrderRow row, DateTime shownAt,
                        std::vector<std::string> variants = {}) {
    // The totals and the new mark are taken from the one row, and the id is "g-" plus the row's
    // id, which the merge test relies on to tell whose group a tile came from. A test that adds
    // rows afterwards must set the totals itself if it reads them, since nothing here sums them
    // again.
    KitchenOrderGroup g;
    g.id = std::string("g-") + row.id;
    g.description = description;
    g.variants = std::move(variants);
    g.quantity = row.quantity;
    g.finishedQuantity = row.kmWorkingStatus.finishedQuantity;
    g.isNew = row.kmWorkingStatus.isNew;
    g.createdAt = shownAt;
    // This must stay the last use of the row: it is moved from here, so its id, quantity and
    // status have to be read before.
    g.rows = {std::move(row)};
    return g;
}

// All times built here lie on the same local day, so hour and minute alone order them. Loops that
// pass a counter as the minute must stay below 60, which is why the longest strip has 60 dishes,
// at 11:00 to 11:59.
DateTime at(int hour, int minute) {
    return DateTime::local(2024, 3, 1, hour, minute);
}

// The terminal is set through a static call, so it outlives the test that sets it. The view
// fixture therefore resets it both before and after each of its tests; a test that calls this from
// elsewhere has to think of what it leaves behind.
void setMonitor(const char* printers, bool deliveredEnabled = true) {
    Terminal t;
    t.kitchenMonitor = km::KitchenMonitorConfigSection{.virtualPrinterName = printers};
    t.deliveredEnabled = deliveredEnabled;
    Terminal::setMe(t);
}

// Keeps the order of the rows, so comparing with this list checks not just which rows share a tile
// but also which came first.
std::vector<std::string> rowIds(const KitchenOrderGroup& g) {
    std::vector<std::string> ids;
    for (const auto& r : g.rows) ids.push_back(r.id);
    return ids;
}

// Calls the merging step alone, with no status or printer filter and no sorting expected, so the
// groups of each case are written in the order in which their tiles should come out.
TEST(ChineseMerge, EqualDishesOrderedBeforeTheGroupingTimeShareATile) {
    // Gives the row the same time that the case then passes to its group, so these cases do not
    // tell whether the row's or the group's time decides. The urgent dish test is where the
    // sorting time and the shown time part.
    auto row = [](const char* id, std::int64_t q, std::int64_t finished, DateTime t, bool isNew = false) {
        OrderRow r = dishRow(id, q, "pending", {"CUCINA"}, t);
        r.kmWorkingStatus.finishedQuantity = finished;
        r.kmWorkingStatus.isNew = isNew;
        return r;
    };
    struct Expected {
        std::string description;
        std::int64_t quantity, finished;
        DateTime createdAt;
        bool isNew;
        std::vector<std::string> rows;
    };
    struct Case {
        const char* name;
        std::optional<DateTime> groupingTime;
        std::vector<KitchenOrderGroup> groups;
        std::vector<Expected> tiles;
    };
    // In the first case "a" (2 ordered, 0 done, 11:50) and "b" (1 ordered, 1 done, 11:55) both
    // precede 12:00 and become one tile of 2 + 1 = 3 with 0 + 1 = 1 done, dated 11:50, the earlier
    // of the two. "c" at 12:01 stays alone. The second case puts the limit itself outside: 12:00
    // is not before 12:00. In the fourth, "d" joins "a" although "b" and "c" stand between them,
    // so merging is not limited to neighbours.
    const Case cases[] = {
        {"before noon merged, after noon alone",
         at(12, 0),
         {group("RISO", row("a", 2, 0, at(11, 50)), at(11, 50)),
          group("RISO", row("b", 1, 1, at(11, 55)), at(11, 55)),
          group("RISO", row("c", 1, 0, at(12, 1)), at(12, 1))},
         {{"RISO", 3, 1, at(11, 50), false, {"a", "b"}}, {"RISO", 1, 0, at(12, 1), false, {"c"}}}},
        {"a row made at the grouping time stays alone",
         at(12, 0),
         {group("RISO", row("a", 2, 0, at(11, 50)), at(11, 50)),
          group("RISO", row("b", 1, 0, at(12, 0)), at(12, 0))},
         {{"RISO", 2, 0, at(11, 50), false, {"a"}}, {"RISO", 1, 0, at(12, 0), false, {"b"}}}},
        {"merging off",
         std::nullopt,
         {group("RISO", row("a", 2, 0, at(11, 50)), at(11, 50)),
          group("RISO", row("b", 1, 0, at(11, 55)), at(11, 55))},
         {{"RISO", 2, 0, at(11, 50), false, {"a"}}, {"RISO", 1, 0, at(11, 55), false, {"b"}}}},
        {"other variants, other dish, other tile",
         at(12, 0),
         {group("RISO", row("a", 1, 0, at(11, 0)), at(11, 0), {"+ UOVO"}),
          group("RISO", row("b", 1, 0, at(11, 1)), at(11, 1), {"- UOVO"}),
          group("PANE", row("c", 1, 0, at(11, 2)), at(11, 2), {"+ UOVO"}),
          group("RISO", row("d", 1, 0, at(11, 3)), at(11, 3), {"+ UOVO"})},
         {{"RISO", 2, 0, at(11, 0), false, {"a", "d"}},
          {"RISO", 1, 0, at(11, 1), false, {"b"}},
          {"PANE", 1, 0, at(11, 2), false, {"c"}}}},
        {"a variant holding a comma is not two variants",
         at(12, 0),
         {group("RISO", row("a", 1, 0, at(11, 0)), at(11, 0), {"+ SALE, PEPE"}),
          group("RISO", row("b", 1, 0, at(11, 1)), at(11, 1), {"+ SALE", " PEPE"})},
         {{"RISO", 1, 0, at(11, 0), false, {"a"}}, {"RISO", 1, 0, at(11, 1), false, {"b"}}}},
        {"new marks: kept alone, spread on a merge",
         at(12, 0),
         {group("RISO", row("a", 1, 0, at(11, 0)), at(11, 0)),
          group("RISO", row("b", 1, 0, at(11, 1), true), at(11, 1)),
          group("PANE", row("c", 1, 0, at(12, 5), true), at(12, 5))},
         {{"RISO", 2, 0, at(11, 0), true, {"a", "b"}}, {"PANE", 1, 0, at(12, 5), true, {"c"}}}},
    };
    for (const auto& c : cases) {
        const auto before = c.groups;
        const auto tiles = ChineseMode::_aggregateKitchenOrders(c.groupingTime, c.groups);
        // Stops the test on a wrong count, because the loop below indexes the expected tiles with
        // the positions of the real ones.
        ASSERT_EQ(tiles.size(), c.tiles.size()) << c.name;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const auto& e = c.tiles[i];
            EXPECT_EQ(tiles[i].description, e.description) << c.name << " tile " << i;
            EXPECT_EQ(tiles[i].quantity, e.quantity) << c.name << " tile " << i;
            EXPECT_EQ(tiles[i].finishedQuantity, e.finished) << c.name << " tile " << i;
            // Compares the instants alone, as numbers: a merged tile must carry the earliest time
            // of its dishes, whichever of them was ordered first in the list.
            EXPECT_EQ(tiles[i].createdAt.microsecondsSinceEpoch(), e.createdAt.microsecondsSinceEpoch())
                << c.name << " tile " << i;
            EXPECT_EQ(tiles[i].isNew, e.isNew) << c.name << " tile " << i;
            EXPECT_EQ(rowIds(tiles[i]), e.rows) << c.name << " tile " << i;
            // A merged tile keeps the id of the first group that went into it, here "g-" and the
            // first row's id, rather than getting one of its own.
            EXPECT_EQ(tiles[i].id, "g-" + e.rows.front()) << c.name << " tile " << i;
        }
        // The groups given stay as they were.
        ASSERT_EQ(c.groups.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(c.groups[i].quantity, before[i].quantity);
    }
}

TEST(ChineseFilter, ShowsTheMonitorsRowsOfTheStatusOldestFirstMergedOnlyWhenOrdered) {
    // Two printers, so that one in common is enough to show a row: "p1" goes to BAR and CUCINA and
    // shows through CUCINA, "p2" shows through GRILL, while "x1", for BAR alone, and "n1", with no
    // printer, are left out.
    const std::set<std::string> monitor{"CUCINA", "GRILL"};
    // The rows' own times are earlier than the times they are shown under.
    const std::vector<KitchenOrderGroup> groups = {
        group("A", dishRow("p2", 1, "pending", {"GRILL"}), at(11, 20)),
        group("A", dishRow("p1", 2, "pending", {"BAR", "CUCINA"}), at(11, 10)),
        group("B", dishRow("s1", 1, "started"), at(11, 0)),
        group("C", dishRow("x1", 1, "pending", {"BAR"}), at(11, 0)),
        group("A", dishRow("d1", 1, "stopped"), at(11, 30)),
        group("A", dishRow("d2", 1, "stopped"), at(11, 25)),
        group("D", dishRow("v1", 1, "delivered"), at(11, 0)),
        group("E", dishRow("n1", 1, "pending", {}), at(11, 0)),
    };
    struct Case {
        const char* filter;
        std::optional<DateTime> groupingTime;
        std::set<std::string> printers;
        std::vector<std::vector<std::string>> tiles;
    };
    // "p2" is given before "p1" but shown under 11:20 against 11:10, so the first case expects
    // them turned round. With merging on they share one tile. The two stopped dishes are equal and
    // both earlier than 12:00, yet stay apart, since merging applies to pending dishes only. With
    // no printers at all nothing shows, not everything.
    const Case cases[] = {
        {"pending", std::nullopt, monitor, {{"p1"}, {"p2"}}},
        {"pending", at(12, 0), monitor, {{"p1", "p2"}}},
        {"stopped", at(12, 0), monitor, {{"d2"}, {"d1"}}},
        {"delivered", std::nullopt, monitor, {{"v1"}}},
        {"pending", std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        // The whole path is run here: the status and printer filter, the order by time and then
        // the merging.
        const auto shown = ChineseMode::shownGroups(groups, c.filter, c.groupingTime, c.printers);
        std::vector<std::vector<std::string>> tiles;
        for (const auto& g : shown) tiles.push_back(rowIds(g));
        EXPECT_EQ(tiles, c.tiles) << c.filter << " merging " << c.groupingTime.has_value();
        // A row shows the time of its group, not its own.
        for (const auto& g : shown)
            for (const auto& r : g.rows) EXPECT_NE(r.createdAt, DateTime::local(2024, 3, 1, 10, 0)) << r.id;
    }
    // "started" shows under none of the mode's filters.
    for (const char* filter : {"pending", "stopped", "delivered"})
        for (const auto& g : ChineseMode::shownGroups(groups, filter, std::nullopt, monitor))
            EXPECT_NE(g.rows.front().id, "s1") << filter;
}

// The dishes of an urgent order are sorted under the time that places them with the oldest ones;
// they show their own time, and that time alone says whether they were ordered before "Accorpa":
// one ordered since stays on a tile of its own and takes in none of the older dishes after it.
TEST(ChineseFilter, AnUrgentDishStandsWithTheOldestYetShowsAndMergesByItsOwnTime) {
    // A block of -1 is what makes the row urgent. The sorting time of 10:59 lies one minute before
    // the oldest ordinary dish, at 11:00, so urgent dishes come first although their own times,
    // 11:40 and 12:05, are later than every ordinary one.
    const auto urgent = [](const char* description, const char* id, DateTime createdAt) {
        KitchenOrderGroup g = group(description, dishRow(id, 1), createdAt);
        g.rows.front().block = -1;
        g.sortedAt = at(10, 59);
        return g;
    };
    const std::vector<KitchenOrderGroup> groups = {
        urgent("PANE", "e", at(11, 40)),
        urgent("RISO", "u", at(12, 5)),
        group("RISO", dishRow("a", 1), at(11, 0)),
        group("RISO", dishRow("b", 1), at(11, 10)),
        group("PANE", dishRow("p", 1), at(11, 20)),
    };
    struct Tile {
        std::vector<std::string> rows;
        DateTime createdAt;
        std::vector<DateTime> rowTimes;
    };
    // With merging at 12:00, "e" (11:40) is early enough and takes in "p" (11:20). The tile keeps
    // the place of "e" at the front but is dated 11:20, the earlier time, and each row keeps its
    // own. "u" (12:05) came after the limit, so it stands alone and "a" and "b" merge with each
    // other behind it, dated 11:00.
    const std::pair<std::optional<DateTime>, std::vector<Tile>> cases[] = {
        {std::nullopt,
         {{{"e"}, at(11, 40), {at(11, 40)}},
          {{"u"}, at(12, 5), {at(12, 5)}},
          {{"a"}, at(11, 0), {at(11, 0)}},
          {{"b"}, at(11, 10), {at(11, 10)}},
          {{"p"}, at(11, 20), {at(11, 20)}}}},
        {at(12, 0),
         {{{"e", "p"}, at(11, 20), {at(11, 40), at(11, 20)}},
          {{"u"}, at(12, 5), {at(12, 5)}},
          {{"a", "b"}, at(11, 0), {at(11, 0), at(11, 10)}}}},
    };
    for (const auto& [groupingTime, expected] : cases) {
        const auto shown = ChineseMode::shownGroups(groups, "pending", groupingTime, {"CUCINA"});
        ASSERT_EQ(shown.size(), expected.size()) << groupingTime.has_value();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(rowIds(shown[i]), expected[i].rows) << i;
            EXPECT_EQ(shown[i].createdAt.microsecondsSinceEpoch(),
                      expected[i].createdAt.microsecondsSinceEpoch())
                << i;
            // Checks the rows one by one, since a merge that wrote the tile's time into its rows
            // would make a dish look older than it is: "e" must still read 11:40 inside a tile
            // dated 11:20.
            for (std::size_t r = 0; r < shown[i].rows.size(); ++r)
                EXPECT_EQ(shown[i].rows[r].createdAt, expected[i].rowTimes[r]) << i << " row " << r;
        }
    }
}

TEST(ChineseTileTexts, VariantsMinutesBannersAndColours) {
    auto withVariants = [](std::vector<std::string> v) {
        KitchenOrderGroup g = group("RISO", dishRow("a", 1), at(11, 0), std::move(v));
        return g;
    };
    struct VariantCase {
        std::vector<std::string> variants;
        QString summary;
    };
    // Up to three variants show whole, one per line. From the fourth on the first three are kept
    // and the third line gets the dots, so "+ D" is not named at all and the cook has to open the
    // full list.
    const VariantCase variantCases[] = {
        {{}, QString()},
        {{"+ A", "+ B", "+ C"}, QStringLiteral("+ A\n+ B\n+ C")},
        {{"+ A", "+ B", "+ C", "+ D"}, QStringLiteral("+ A\n+ B\n+ C...")},
        // A note's own line breaks keep it on its line.
        {{"NOCI\nSALE", "+ B"}, QStringLiteral("NOCI SALE\n+ B")},
    };
    for (const auto& c : variantCases) {
        const auto g = withVariants(c.variants);
        EXPECT_EQ(ChineseTileHeader::_getVariantDescription(g.variants.size() > 3, g), c.summary);
        // Built without being shown: the check needs just the child button, which exists from the
        // fourth variant on. With short variants like these a list of three has none.
        ChineseTileHeader header("pending", g, {});
        EXPECT_EQ(header.findChild<QPushButton*>(QStringLiteral("allVariants")) != nullptr,
                  g.variants.size() > 3);
    }

    const DateTime now = at(12, 0);
    // Minutes are whole and rounded down, and do not go below zero. From 11:45:00 to 12:00:00 is
    // 15; one second later, at 11:45:01, 14 minutes and 59 seconds have passed and count as 14; a
    // time half an hour ahead gives 0 rather than -30.
    EXPECT_EQ(ChineseTileHeader::_getMinutes(at(11, 45), now), 15);
    EXPECT_EQ(ChineseTileHeader::_getMinutes(DateTime::local(2024, 3, 1, 11, 45, 1), now), 14);
    EXPECT_EQ(ChineseTileHeader::_getMinutes(at(12, 30), now), 0);
    OrderRow future = dishRow("f", 1);
    future.createdAt = at(12, 30);
    EXPECT_EQ(ChineseTileBody::minutesText(future, now), QStringLiteral("0 MINUTI FA"));
    {
        // A zone of one hour ahead of UTC without summer time, so that 08:05 UTC reads 09:05 on
        // whatever machine the test runs. The braces limit the zone to this check; the other times
        // of the test are local ones.
        km::test::ScopedTimeZone zone("CET-1");
        OrderRow utc = dishRow("u", 1);
        utc.createdAt = DateTime::utc(2024, 3, 1, 8, 5);
        EXPECT_EQ(ChineseTileBody::timeText(utc), QStringLiteral("09:05"));
    }

    // One group is taken through the three banners: nothing while it is not new, NUOVO when new
    // with a single row, CAMBIATO when new with a second row added. The number of rows, not a mark
    // on them, makes the difference between the last two.
    KitchenOrderGroup one = group("RISO", dishRow("a", 1), at(11, 0));
    EXPECT_EQ(ChineseTileHeader::bannerText(one), QString());
    one.isNew = true;
    EXPECT_EQ(ChineseTileHeader::bannerText(one), QStringLiteral("NUOVO"));
    one.rows.push_back(dishRow("b", 1));
    EXPECT_EQ(ChineseTileHeader::bannerText(one), QStringLiteral("CAMBIATO"));

    // Status colours of the band and the cards outside "Ordinato".
    struct ColourCase {
        const char* status;
        QColor band;
        std::optional<QColor> card;
    };
    // The filter passed is "stopped" in each case while the row's status varies, so the band's
    // colour follows the row. The card follows it too, except for a pending row, which gets no
    // colour of its own here.
    const ColourCase colours[] = {
        {"stopped", QColor(0x4CAF50), QColor(0x4CAF50)},
        {"delivered", QColor(0x673AB7), QColor(0x673AB7)},
        {"pending", QColor(0x42A5F5), std::nullopt},
    };
    for (const auto& c : colours) {
        const KitchenOrderGroup g = group("RISO", dishRow("a", 1, c.status), at(11, 0));
        EXPECT_EQ(ChineseTileHeader::bandColor("stopped", g, now), c.band) << c.status;
        EXPECT_EQ(ChineseTileBody::cardColor("stopped", g, g.rows.front(), now), c.card) << c.status;
    }
    // The waiting time under "Ordinato": blue, amber, red, urgent deep orange, done green.
    struct WaitCase {
        DateTime shownAt;
        std::int64_t block, finished;
        QColor colour;
    };
    // Against a clock of 12:00 the first three dishes have waited 2, 10 and 20 minutes. The fourth
    // has waited 2 as well, but its block of -1 wins over the blue of its age. The last has waited
    // 20, yet with 2 of 2 done it is green, so being done wins over the red.
    const WaitCase waits[] = {{at(11, 58), 0, 0, QColor(0x42A5F5)},
                              {at(11, 50), 0, 0, QColor(0xFFCA28)},
                              {at(11, 40), 0, 0, QColor(0xEF5350)},
                              {at(11, 58), -1, 0, QColor(0xFF7043)},
                              {at(11, 40), 0, 2, QColor(0x66BB6A)}};
    for (const auto& w : waits) {
        OrderRow r = dishRow("a", 2);
        r.block = w.block;
        r.createdAt = w.shownAt;
        // The block and the time must be set before this call, as the group takes a copy of the
        // row. The finished quantity goes on the group alone afterwards: the card's colour is
        // expected to turn green from the group's total, with the row's own count untouched.
        KitchenOrderGroup g = group("RISO", r, w.shownAt);
        g.finishedQuantity = w.finished;
        EXPECT_EQ(ChineseTileHeader::bandColor("pending", g, now), w.colour);
        EXPECT_EQ(ChineseTileBody::cardColor("pending", g, g.rows.front(), now), w.colour);
    }
}

// The touches against the loopback point-of-sale server, over the monitor's own link, with a
// window for the dialogs to open over.
class ChineseTouch : public km::test::PosLinkTileTest {
  protected:
    void SetUp() override {
        // The base comes first, so that the monitor's terminal set on the next line is the one in
        // force when the tests build their tiles.
        PosLinkTileTest::SetUp();
        setMonitor("CUCINA", true);
        window.resize(800, 600);
        window.show();
    }
    void TearDown() override {
        // The tile goes before the link it sends through is torn down by the base. With it gone no
        // dialog may still be open; one left over would stand in the way of the next test, which
        // looks for the topmost dialog.
        tile.reset();
        EXPECT_EQ(DialogRoute::top(), nullptr);
        PosLinkTileTest::TearDown();
    }

    // A row of table "T4" received at 10:00 (UTC) and shown under 11:00.
    static OrderRow tableRow(const char* id, std::int64_t quantity, const char* status) {
        // The time is given in UTC, so the text the server receives, "2024-03-01T10:00:00.000Z",
        // does not depend on the machine's zone. It also differs from the 11:00 the tile shows,
        // which lets the tests see which of the two was sent.
        OrderRow row = dishRow(id, quantity, status, {"CUCINA"}, DateTime::utc(2024, 3, 1, 10, 0));
        km::OrderLocation location;
        location.table = km::Table{};
        location.table->descrizione = "T4";
        row.parentLocation = location;
        return row;
    }

    // Makes the tile with two versions of the same dish: the rows as shown, dated 11:00, and the
    // rows as received, with their own time and place, from which a touch must build what it
    // sends. The list must not be empty, since the group is made from its first row; its totals
    // stay those of that row.
    ChineseTile& show(const char* filter, std::vector<OrderRow> rows) {
        KitchenOrderGroup g = group("RISO", rows.front(), at(11, 0));
        g.rows = rows;
        auto received = std::make_shared<km::ReceivedRows>();
        // Copies the group while its rows still have their own times. Moved below the next line,
        // the received rows would carry 11:00 too, and the check on what the server gets would
        // fail.
        received->groups.push_back(std::make_shared<const KitchenOrderGroup>(g));
        for (auto& r : g.rows) r.createdAt = at(11, 0);  // as shown
        tile = std::make_unique<ChineseTile>(filter, g, received, &window);
        tile->resize(224, 560);
        tile->show();
        return *tile;
    }

    // The corrections of the orders sent since the last call, in order.
    struct Sent {
        std::string rowId, type;
        std::optional<std::int64_t> finished, delta;
        // Compares all four fields, so an absent quantity is not equal to a quantity of 0. The
        // status corrections rely on this: they must come without any quantity.
        friend bool operator==(const Sent&, const Sent&) = default;
        friend void PrintTo(const Sent& s, std::ostream* os) {
            *os << s.rowId << " " << s.type << " " << s.finished.value_or(-1) << " " << s.delta.value_or(-1);
        }
    };
    // Flattens the orders sent into one list: orders as they were sent, and within each the
    // corrections in their own order. The expected lists can then check at once that a row's
    // quantity goes before its status and that rows go one after the other.
    std::vector<Sent> sent() {
        std::vector<Sent> result;
        for (const km::Order& order : sentOrders())
            for (const auto& [rowId, list] : order.corrections)
                for (const auto& c : list)
                    result.push_back({rowId, c->type, c->integerEntity, c->deltaIntegerEntity});
        return result;
    }
    // The expected correction of a quantity: the finished total it leaves and the change it makes.
    // A row of 3 done in full is 3 and 0; one set back to not worked is 0 and -3.
    static Sent evasion(const char* row, std::int64_t finished, std::int64_t delta) {
        return {row, "PartialEvasion", finished, delta};
    }
    static Sent status(const char* row, const char* type) { return {row, type, std::nullopt, std::nullopt}; }
    // Waits for the dialog, since a touch on a tile need not open it at once, then picks the entry
    // by the name it gives to accessibility. The assertions here return from this function only: a
    // test goes on after a failure inside it, though it is marked as failed.
    void choose(const QString& label) {
        ASSERT_TRUE(
            waitFor([] { return DialogRoute::top(QStringLiteral("WorkingStatusAction")) != nullptr; }));
        auto* route = DialogRoute::top(QStringLiteral("WorkingStatusAction"));
        for (auto* w : route->findChildren<QWidget*>(QStringLiteral("statusEntry")))
            if (w->accessibleName() == label) {
                QTest::mouseClick(w, Qt::LeftButton);
                return;
            }
        FAIL() << "no option " << label.toStdString();
    }

    // Declared before the tile so that it is destroyed after it. The tile is a Qt child of the
    // window and is also owned by the pointer below; a window destroyed first would delete the
    // tile, and the pointer would delete it a second time.
    QWidget window;
    std::unique_ptr<ChineseTile> tile;
};

TEST_F(ChineseTouch, APendingRowCardSendsItsFullQuantityAsReceived) {
    ChineseTile& t = show("pending", {tableRow("r1", 3, "pending")});
    ASSERT_EQ(t.body()->cards().size(), 1u);
    QTest::mouseClick(t.body()->cards().front(), Qt::LeftButton);
    // One touch makes one request that carries both corrections, the quantity and then the status.
    // Waiting for the request is needed because the touch returns before the server has seen
    // anything.
    ASSERT_TRUE(waitFor([&] { return server.requests("addOrder").size() == 1; }));
    EXPECT_EQ(sent(), (std::vector<Sent>{evasion("r1", 3, 0), status("r1", "StopWorkingOnRow")}));
    const auto order = server.requests("addOrder").front().params().at("order");
    // The order is the table's; the row goes with its own time and without the location.
    EXPECT_EQ(order.at("location").at("table").at("descrizione"), "T4");
    // Takes the first correction of the first row in the order. The row it holds is the one
    // received, not the one on the tile: its time is 10:00 UTC, where the tile shows 11:00 local.
    const auto& original =
        order.at("corrections").as_object().begin()->value().as_array()[0].at("originalRow");
    EXPECT_EQ(original.at("createdAt"), "2024-03-01T10:00:00.000Z");
    EXPECT_TRUE(!original.as_object().contains("parentLocation") || original.at("parentLocation").is_null());
    // The tile itself changes nothing.
    EXPECT_EQ(t.group().rows.size(), 1u);
}

TEST_F(ChineseTouch, AHeaderTouchSendsEachRowInTurn) {
    ChineseTile& t = show("pending", {tableRow("r1", 2, "pending"), tableRow("r2", 1, "pending"),
                                      tableRow("r3", 4, "pending")});
    // Touches near the header's top left corner instead of its centre. The rows leave the tile as
    // the loop takes them, so right after the touch fewer than three are left although no answer
    // can have been waited for.
    QTest::mouseClick(t.header(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(t.group().rows.size() < 3u);  // taken at once
    ASSERT_TRUE(waitFor([&] { return server.requests("addOrder").size() == 3; }));
    // Quantity and status of a row stay together and the rows follow the tile's order. Three
    // requests in all: the loop sends one order for each row rather than one for the tile.
    EXPECT_EQ(sent(), (std::vector<Sent>{evasion("r1", 2, 0), status("r1", "StopWorkingOnRow"),
                                         evasion("r2", 1, 0), status("r2", "StopWorkingOnRow"),
                                         evasion("r3", 4, 0), status("r3", "StopWorkingOnRow")}));
    EXPECT_TRUE(t.group().rows.empty());
    // Redrawing with no rows left must leave the tile without cards, not with those it had before
    // the touch.
    tile->redraw();
    EXPECT_TRUE(t.body()->cards().empty());
}

TEST_F(ChineseTouch, UnderProntoTheDialogChoosesAndClosingItSendsNothing) {
    struct Case {
        const char* name;
        bool header;
        QString choice;  // empty: closed without a choice
        std::vector<Sent> sent;
        std::size_t rowsLeft;
    };
    // Both choices send the quantity before the status. Non lavorato takes the row of 3 back to 0,
    // a change of -3; Consegnato leaves it at 3 with no change. A touched card keeps its row on
    // the tile whatever is chosen, so one row is left in the first three cases.
    const Case cases[] = {
        {"Non lavorato",
         false,
         QStringLiteral("Non lavorato"),
         {evasion("r1", 0, -3), status("r1", "NotWorkingOnRow")},
         1},
        {"Consegnato",
         false,
         QStringLiteral("Consegnato"),
         {evasion("r1", 3, 0), status("r1", "Delivered")},
         1},
        {"card, closed", false, QString(), {}, 1},
        // The header loop has taken its row all the same.
        {"header, closed", true, QString(), {}, 0},
    };
    for (const auto& c : cases) {
        // The server keeps its requests from one case to the next, so the wait below looks for a
        // count above this one instead of a fixed number.
        const auto before = server.requests("addOrder").size();
        ChineseTile& t = show("stopped", {tableRow("r1", 3, "stopped")});
        if (c.header)
            QTest::mouseClick(t.header(), Qt::LeftButton, {}, QPoint(20, 10));
        else
            QTest::mouseClick(t.body()->cards().front(), Qt::LeftButton);
        if (c.choice.isEmpty()) {
            ASSERT_TRUE(
                waitFor([] { return DialogRoute::top(QStringLiteral("WorkingStatusAction")) != nullptr; }));
            // A point in the corner of the route falls outside the dialog's panel, which closes it
            // without a choice.
            QTest::mouseClick(DialogRoute::top(), Qt::LeftButton, {}, QPoint(3, 3));
            ASSERT_TRUE(waitFor([] { return DialogRoute::top() == nullptr; }));
            // Lets whatever follows the closing run to its end first. Checked earlier, the empty
            // list would prove little, as a correction sent on closing might still be on its way.
            km::test::drainEvents();
        } else {
            choose(c.choice);
            ASSERT_TRUE(waitFor([&] { return server.requests("addOrder").size() > before; })) << c.name;
        }
        EXPECT_EQ(sent(), c.sent) << c.name;
        EXPECT_EQ(t.group().rows.size(), c.rowsLeft) << c.name;
        // Each case gets a tile of its own: the header case has emptied this one.
        tile.reset();
    }
}

// Under "Pronto" the header asks for each row in turn: each dialog names that row's table and the
// dish (the order's number comes from the monitor's map, which a tile alone has not).
TEST_F(ChineseTouch, EachDialogNamesTheTableAndTheDishOfItsRow) {
    // The second table is written in mixed case on purpose: the title is expected to read TERRAZZA
    // 5, so the capitals come from the dialog and not from the data.
    OrderRow second = tableRow("r2", 1, "stopped");
    second.parentLocation->table->descrizione = "Terrazza 5";
    ChineseTile& t = show("stopped", {tableRow("r1", 3, "stopped"), second});
    QTest::mouseClick(t.header(), Qt::LeftButton, {}, QPoint(20, 10));
    QStringList titles;
    // First pass: the touch made above opens the dialog of "r1", which is read and closed. Since
    // "r1" has already left the tile, the touch at the end of that pass brings up "r2". No touch
    // follows the second pass, so nothing is open when the test ends.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(
            waitFor([] { return DialogRoute::top(QStringLiteral("WorkingStatusAction")) != nullptr; }));
        auto* title = DialogRoute::top()->findChild<km::TargetTitle*>();
        ASSERT_NE(title, nullptr);
        titles << title->text();
        QTest::mouseClick(DialogRoute::top(), Qt::LeftButton, {}, QPoint(3, 3));
        ASSERT_TRUE(waitFor([] { return DialogRoute::top() == nullptr; }));
        // The header's loop has to finish after the dialog closes; the next touch is meant to
        // start a new loop on the rows that remain.
        km::test::drainEvents();
        // A dialog closed without a choice ends the header's loop: touched again for the next row.
        if (i == 0) QTest::mouseClick(t.header(), Qt::LeftButton, {}, QPoint(20, 10));
    }
    EXPECT_EQ(titles, (QStringList{"T4 · RISO", "TERRAZZA 5 · RISO"}));
    EXPECT_TRUE(server.requests("addOrder").empty());
}

TEST_F(ChineseTouch, AFailedSubmissionTellsTheCookAndGivesTheRowsBack) {
    ChineseTile& t = show("pending", {tableRow("r1", 1, "pending"), tableRow("r2", 1, "pending")});
    server.down();
    // Waits until the client itself has noticed the lost connection. Touched sooner, the tile
    // could still write to a link that looks open, and the failure would come at another moment or
    // not in time for the test.
    ASSERT_TRUE(waitFor(
        [] { return !km::AppScope::current().get<km::WorkProcess>().jrpcClient()->peer()->isConnected(); }));
    QTest::mouseClick(t.header(), Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(waitFor([] { return DialogRoute::top() != nullptr; }));
    auto* alert = DialogRoute::top();
    auto* text = alert->findChild<QLabel*>(QStringLiteral("dialogText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Errore nella tramissione dell'ordine. Riprova."));
    // The loop stops at the failure, and the row not sent is back on the tile.
    EXPECT_EQ(rowIds(t.group()), (std::vector<std::string>{"r1", "r2"}));
    alert->pop();
    ASSERT_TRUE(waitFor([] { return DialogRoute::top() == nullptr; }));
    ASSERT_TRUE(server.up());
    EXPECT_TRUE(sent().empty());
}

TEST_F(ChineseTouch, AHeaderTouchGoesOnWhenTheModeShowsNewGroups) {
    std::vector<KitchenOrderGroup> groups;
    for (const char* id : {"r1", "r2", "r3"})
        groups.push_back(group("RISO", tableRow(id, 1, "pending"), at(11, 0)));
    ChineseMode mode(groups, &window);
    // Set before Accorpa is touched, because the touch takes this clock's time as the grouping
    // time. With 12:00 the three dishes of 11:00 all come before it and form the single tile that
    // the test needs.
    mode.clock = [] { return at(12, 0); };
    mode.resize(800, 600);
    mode.show();
    QTest::mouseClick(mode.actionBar()->chip(QStringLiteral("Accorpa")), Qt::LeftButton);
    ASSERT_EQ(mode.tiles().size(), 1u);
    // Starts the loop over three rows and returns with the first on its way, so the new groups on
    // the next lines reach the mode while the loop is still running.
    QTest::mouseClick(mode.tiles().front()->header(), Qt::LeftButton, {}, QPoint(20, 10));
    // A kitchen order comes in while the first row is on its way: the tiles are made again.
    mode.setGroups(groups);
    ASSERT_TRUE(waitFor([&] { return server.requests("addOrder").size() == 3; }));
    std::vector<std::string> rows;
    for (const auto& s : sent()) rows.push_back(s.rowId);
    // Each row is named twice because each sends a quantity and a status. The loop must outlive
    // the tile it was started from: with the tiles made again, "r2" and "r3" still go out, once
    // each and in order.
    EXPECT_EQ(rows, (std::vector<std::string>{"r1", "r1", "r2", "r2", "r3", "r3"}));
}

// The mode's tiles show a row without its nested rows and make what they show only when it is
// needed; a touch sends the row as given, nested rows and own time included, also after the tile
// took the dish at another display time (an urgent order's follows the oldest order).
TEST_F(ChineseTouch, AModeCardSendsTheRowAsGivenAfterTheTileTookANewTime) {
    OrderRow row = tableRow("r1", 2, "pending");
    OrderRow variant = dishRow("v1", 1);
    variant.level = 1;
    variant.productType = km::ProductTypes::Variant;
    // The nested variant serves as the witness: the tile's own row must not have it, while the row
    // sent to the server must.
    row.child = std::vector<OrderRow>{variant};
    const KitchenOrderGroup given = group("RISO", row, at(11, 0));
    ChineseMode mode(ChineseMode::SharedGroups{std::make_shared<const KitchenOrderGroup>(given)}, &window);
    mode.resize(800, 600);
    mode.show();
    ASSERT_EQ(mode.tiles().size(), 1u);
    ChineseTile* tile = mode.tiles().front();
    // Copied from the group given, so everything but the display time, revision included, is the
    // same dish. The mode is expected to keep the tile and move it to the new time.
    KitchenOrderGroup later = given;
    later.createdAt = at(11, 30);
    mode.setGroups(ChineseMode::SharedGroups{std::make_shared<const KitchenOrderGroup>(later)});
    // The next group drops the one before: only the tile's own holding keeps what it shows.
    mode.setGroups(ChineseMode::SharedGroups{std::make_shared<const KitchenOrderGroup>(later)});
    ASSERT_EQ(mode.tiles(), std::vector<ChineseTile*>{tile});
    ASSERT_TRUE(tile->isBuilt());
    // The tile shows the group's new time on its row, 11:30, although the row itself was received
    // with 10:00 UTC. The touch at the end of the test must send the latter.
    EXPECT_EQ(tile->group().rows.front().createdAt, at(11, 30));
    EXPECT_FALSE(tile->group().rows.front().child.has_value());
    // Shaped again at the same time (another menu language), the dish shows its new text.
    KitchenOrderGroup reshaped = later;
    // Only the text changes, neither the revision nor the time. The same tile must stay and still
    // take the new description, so the mode cannot rely on those two alone to decide that there is
    // nothing to show.
    reshaped.description = "RICE";
    mode.setGroups(ChineseMode::SharedGroups{std::make_shared<const KitchenOrderGroup>(reshaped)});
    ASSERT_EQ(mode.tiles(), std::vector<ChineseTile*>{tile});
    EXPECT_EQ(tile->group().description, "RICE");
    QTest::mouseClick(tile->body()->cards().front(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return server.requests("addOrder").size() == 1; }));
    const auto order = server.requests("addOrder").front().params().at("order");
    const auto& original =
        order.at("corrections").as_object().begin()->value().as_array()[0].at("originalRow");
    // After three new sets of groups the touch still sends the row as it was first given: its own
    // time, its nested variant and the table it belongs to.
    EXPECT_EQ(original.at("createdAt"), "2024-03-01T10:00:00.000Z");
    ASSERT_EQ(original.at("child").as_array().size(), 1u);
    EXPECT_EQ(original.at("child").as_array()[0].at("id"), "v1");
    EXPECT_EQ(order.at("location").at("table").at("descrizione"), "T4");
    EXPECT_EQ(sent(), (std::vector<Sent>{evasion("r1", 2, 0), status("r1", "StopWorkingOnRow")}));
}

// The mode's bar: the filters, "Accorpa" enabled only under "Ordinato", state kept across new groups.
class ChineseModeView : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // Clears the terminal before setting it, so that nothing an earlier test stored can show
        // through in the fields that the next line leaves alone.
        Terminal::resetForTests();
        setMonitor("CUCINA");
    }
    void TearDown() override {
        // The terminal and the memory storage are static and would carry over to the next test.
        // They are put back before the base closes the window.
        Terminal::resetForTests();
        km::MemoryStorage::resetForTests();
        DialogFixture::TearDown();
    }
    // Runs through the tiles from left to right and lists all their rows in one line. It does not
    // show where one tile ends, so a test about merging has to count the tiles as well: "a" and
    // "b" read the same merged or apart.
    static std::vector<std::string> shownRows(const ChineseMode& mode) {
        std::vector<std::string> ids;
        for (const auto* t : mode.tiles())
            for (const auto& r : t->group().rows) ids.push_back(r.id);
        return ids;
    }
    static QPushButton* chip(ChineseMode& mode, const char* label) {
        return mode.actionBar()->chip(QString::fromUtf8(label));
    }
};

TEST_F(ChineseModeView, FiltersAndMergingKeptAcrossNewGroups) {
    std::vector<KitchenOrderGroup> groups = {group("RISO", dishRow("a", 1), at(11, 0)),
                                             group("RISO", dishRow("b", 1), at(11, 5)),
                                             group("PANE", dishRow("c", 1, "stopped"), at(11, 0))};
    ChineseMode mode(groups, &window);
    mode.resize(800, 600);
    mode.show();
    mode.clock = [] { return at(12, 0); };
    EXPECT_EQ(mode.filterStatus(), "pending");
    EXPECT_EQ(shownRows(mode), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(mode.tiles().size(), 2u);

    QTest::mouseClick(chip(mode, "Accorpa"), Qt::LeftButton);
    // The grouping time is the clock's time at the moment of the touch. The clock may thus be set
    // after the mode is shown, as long as it is set before this touch.
    EXPECT_EQ(mode.groupingTime(), at(12, 0));
    EXPECT_EQ(mode.tiles().size(), 1u);
    EXPECT_TRUE(chip(mode, "Accorpa")->isChecked());

    QTest::mouseClick(chip(mode, "Pronto"), Qt::LeftButton);
    EXPECT_EQ(mode.filterStatus(), "stopped");
    EXPECT_EQ(shownRows(mode), (std::vector<std::string>{"c"}));
    // Under another filter the chip is disabled but stays checked: merging is suspended there, not
    // forgotten, and applies again when Ordinato is chosen.
    EXPECT_FALSE(chip(mode, "Accorpa")->isEnabled());
    EXPECT_TRUE(chip(mode, "Accorpa")->isChecked());
    QTest::mouseClick(chip(mode, "Pronto"), Qt::LeftButton);  // the selected chip stays
    EXPECT_TRUE(chip(mode, "Pronto")->isChecked());

    QTest::mouseClick(chip(mode, "Consegnato"), Qt::LeftButton);
    // No dish here is delivered, so the strip is empty, yet the bar must remain: without it the
    // cook could not leave the filter.
    EXPECT_TRUE(mode.tiles().empty());
    EXPECT_NE(mode.findChild<km::ChineseActionBar*>(), nullptr);

    // New groups keep the filter and the grouping time.
    QTest::mouseClick(chip(mode, "Ordinato"), Qt::LeftButton);
    // Ordered at 12:30, after the kept grouping time of 12:00, so the equal dish gets a tile of
    // its own beside the merged "a" and "b": two tiles. With merging switched off below, the three
    // pending rows stand apart and "c" is still hidden as stopped.
    groups.push_back(group("RISO", dishRow("d", 1), at(12, 30)));
    mode.setGroups(groups);
    EXPECT_EQ(mode.groupingTime(), at(12, 0));
    ASSERT_EQ(mode.tiles().size(), 2u);
    EXPECT_EQ(rowIds(mode.tiles()[0]->group()), (std::vector<std::string>{"a", "b"}));

    QTest::mouseClick(chip(mode, "Accorpa"), Qt::LeftButton);
    EXPECT_FALSE(mode.groupingTime());
    EXPECT_EQ(mode.tiles().size(), 3u);
}

// "Accorpa" switched either way shows other tiles on a strip of another length: the view opens at
// its left end, where the oldest and the urgent dishes stand.
TEST_F(ChineseModeView, AccorpaOpensTheStripAtItsLeftEnd) {
    std::vector<KitchenOrderGroup> groups;
    // Twelve names for 24 dishes, so each name comes twice, twelve minutes apart: "DISH 0" at
    // 11:00 and 11:12. Merged that gives 12 tiles and unmerged 24, two strips of different lengths
    // that are both wider than the view.
    for (int n = 0; n < 24; ++n) {
        const std::string id = "r" + std::to_string(n);
        groups.push_back(
            group(("DISH " + std::to_string(n % 12)).c_str(), dishRow(id.c_str(), 1), at(11, n)));
    }
    window.resize(1200, 700);
    ChineseMode mode(groups, &window);
    mode.setGeometry(0, 0, 4 * ChineseTile::kWidth + 100, 600);
    mode.show();
    mode.clock = [] { return at(12, 0); };
    QScrollBar* bar = mode.findChild<QScrollArea*>("chineseStrip")->horizontalScrollBar();
    // The first touch switches merging on and leaves 12 tiles, the second switches it off and
    // brings back 24, so the order of the two numbers matters.
    for (const std::size_t tiles : {12u, 24u}) {
        QCoreApplication::processEvents();
        bar->setValue(bar->maximum() / 2);
        // Makes sure the view really stood well to the right before the touch. Without it, a bar
        // that never moved would pass the check for 0 below.
        ASSERT_GT(bar->value(), 2 * ChineseTile::kWidth);
        QTest::mouseClick(chip(mode, "Accorpa"), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(mode.tiles().size(), tiles);
        EXPECT_EQ(bar->value(), 0) << tiles << " tiles";
    }
}

// The timer writes the minutes again in the views the tile has: a finger on them keeps what it holds.
TEST_F(ChineseModeView, TheTileRefreshesOnItsTimerWhileShownInPlaceKeepingItsScroll) {
    KitchenOrderGroup g = group("RISO", dishRow("a", 1), at(11, 0));
    // Six rows in a tile 400 high give a list longer than its view, which the test needs to have
    // something to scroll. These rows keep the default time of 10:00, as the tile gets them
    // without a mode in between.
    for (const char* id : {"b", "c", "d", "e", "f"}) g.rows.push_back(dishRow(id, 1));
    ChineseTile t("pending", g, nullptr, &window);
    t.resize(224, 400);
    // Must be set before the tile is shown, since showing it starts the timer. The short interval
    // keeps the wait for a refresh short.
    t.refreshInterval = 5ms;
    EXPECT_FALSE(t.refreshTimer().isActive());
    t.show();
    EXPECT_TRUE(t.refreshTimer().isActive());
    km::test::drainEvents();
    ASSERT_GT(t.body()->scrollBar()->maximum(), 100);
    t.body()->scrollBar()->setValue(100);
    // The header, body, cards and minutes label are remembered as pointers, so the checks after
    // the refresh can tell a text written into the same views from views made anew with the same
    // text.
    const auto* header = t.header();
    const auto* body = t.body();
    const auto cards = body->cards();
    const auto* minutes = cards.back()->findChild<QLabel*>(QStringLiteral("minutes"));
    ASSERT_NE(minutes, nullptr);
    // The last row is dated 10:00, so at 11:20 it reads 80 minutes. The check on the next line
    // makes sure the label does not say so already, or the wait for the refresh would prove
    // nothing.
    const QString later = km::ChineseTileBody::minutesText(g.rows.back(), at(11, 20));
    EXPECT_NE(minutes->text(), later);
    // The clock moves: the next refresh writes the minutes it reads.
    t.clock = [] { return at(11, 20); };
    ASSERT_TRUE(waitFor([&] { return minutes->text() == later; }));
    EXPECT_EQ(t.header(), header);
    EXPECT_EQ(t.body(), body);
    EXPECT_EQ(t.body()->cards(), cards);
    km::test::drainEvents();
    // The position is read after the pending events have run, because a list laid out again could
    // move its scroll bar after the text was written.
    EXPECT_EQ(t.body()->scrollBar()->value(), 100);
    // Hiding must stop the timer: a tile that is not shown has no reason to keep writing its
    // minutes.
    t.hide();
    EXPECT_FALSE(t.refreshTimer().isActive());
}

TEST_F(ChineseModeView, TheEyeShowsEveryVariant) {
    ChineseTile t("pending", group("RISO", dishRow("a", 1), at(11, 0), {"+ A", "+ B", "+ C", "+ D"}), nullptr,
                  &window);
    t.show();
    auto* eye = t.header()->findChild<QPushButton*>(QStringLiteral("allVariants"));
    ASSERT_NE(eye, nullptr);
    QTest::mouseClick(eye, Qt::LeftButton);
    auto* alert = DialogRoute::top();
    ASSERT_NE(alert, nullptr);
    // The dialog lists all four variants with an empty line between them, where the header shows
    // three and dots. It is open as soon as the touch returns, so no wait is needed here.
    EXPECT_EQ(alert->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
              QStringLiteral("+ A\n\n+ B\n\n+ C\n\n+ D"));
    EXPECT_NE(alert->findChild<QLabel*>(QStringLiteral("dialogTitle")), nullptr);
    EXPECT_EQ(alert->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Varianti"));
    alert->pop();
    km::test::drainEvents();
    // The header touch did not run: the row is still there.
    EXPECT_EQ(t.group().rows.size(), 1u);
}

// Leaves two pictures for a person to look at. They are not compared with anything; the test
// itself checks just that they could be written, the number of tiles and one banner.
TEST_F(ChineseModeView, Pictures) {
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    const DateTime now = DateTime::nowLocal();
    // Counts back in microseconds, 60 million to the minute, from the one time read above, so all
    // the dishes and the mode's clock share the same present.
    auto minutesAgo = [&](int m) {
        return DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() - m * 60'000'000LL, false);
    };
    auto row = [&](const char* id, std::int64_t q, int minutes, bool isNew = false,
                   const char* table = "Tavolo 4") {
        OrderRow r = dishRow(id, q, "pending", {"CUCINA"}, minutesAgo(minutes));
        r.kmWorkingStatus.isNew = isNew;
        km::OrderLocation location;
        location.table = km::Table{};
        location.table->descrizione = table;
        r.parentLocation = location;
        return r;
    };
    OrderRow weighed = row("w", 1, 3);
    weighed.weight = km::OrderRowWeight{km::Decimal::parse("0.350"), "Kg"};
    std::vector<KitchenOrderGroup> groups = {
        group("RISO ALLA CANTONESE", row("a", 2, 18), minutesAgo(18), {"+ UOVO", "- PISELLI"}),
        group("RISO ALLA CANTONESE", row("b", 1, 12, true, "Tavolo 9"), minutesAgo(12),
              {"+ UOVO", "- PISELLI"}),
        group("INVOLTINI PRIMAVERA", row("c", 3, 7, true), minutesAgo(7)),
        group("SPAGHETTI DI SOIA CON VERDURE E GAMBERI", row("d", 1, 2), minutesAgo(2),
              {"+ GAMBERI", "- CAROTE", "+ PICCANTE", "SENZA GLUTINE"}),
        group("ANATRA LACCATA", weighed, minutesAgo(3)),
    };
    {
        ChineseTile t("pending", groups[2], nullptr, &window);
        t.resize(224, 560);
        t.show();
        EXPECT_TRUE(t.grab().save(QStringLiteral("/tmp/shots/chinese-tile.png")));
    }
    ChineseMode mode(groups, &window);
    mode.clock = [&] { return now; };
    mode.resize(1280, 640);
    mode.show();
    QTest::mouseClick(chip(mode, "Accorpa"), Qt::LeftButton);
    // Five groups make four tiles: the two RISO ALLA CANTONESE have the same variants and merge.
    // The oldest dish, 18 minutes, stands first, and as one of its two rows is new the merged tile
    // is marked new and reads CAMBIATO.
    ASSERT_EQ(mode.tiles().size(), 4u);
    EXPECT_EQ(ChineseTileHeader::bannerText(mode.tiles()[0]->group()), QStringLiteral("CAMBIATO"));
    km::test::drainEvents();
    EXPECT_TRUE(mode.grab().save(QStringLiteral("/tmp/shots/chinese-mode.png")));
}

}  // namespace

namespace {

TEST_F(ChineseModeView, KeepsTheTilesOfUnchangedDishesAndBuildsOnlyThoseNearTheView) {
    std::vector<KitchenOrderGroup> groups;
    for (int n = 0; n < 60; ++n) {
        const std::string id = "r" + std::to_string(n);
        groups.push_back(group("RISO", dishRow(id.c_str(), 1), at(11, n)));
    }
    ChineseMode mode(groups, &window);
    // Four tiles wide against a strip of 60, so the last tile is far outside what the mode builds
    // in advance.
    mode.resize(4 * km::ChineseTile::kWidth, 600);
    mode.show();
    QCoreApplication::processEvents();
    const std::vector<km::ChineseTile*> first = mode.tiles();
    ASSERT_EQ(first.size(), 60u);
    // The view opens at the left, on the oldest dishes: those within a few screens are built.
    EXPECT_TRUE(first.front()->isBuilt());
    EXPECT_NE(first.front()->header(), nullptr);
    EXPECT_FALSE(first.back()->isBuilt());
    QScrollBar* bar = mode.findChild<QScrollArea*>("chineseStrip")->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    // Scrolling to the end builds the tile there and takes down the contents of the first one. The
    // tile objects themselves stay, which is why the pointers taken earlier can still be asked.
    EXPECT_TRUE(first.back()->isBuilt());
    EXPECT_FALSE(first.front()->isBuilt());
    // The strip has a margin of 16 and the tiles follow without a gap, each at its place even when
    // it is not built: 59 tiles stand before the last one.
    EXPECT_EQ(first.back()->x(), 16 + 59 * km::ChineseTile::kWidth);

    // New groups keep the tiles of the dishes they hold unchanged; a changed dish is made anew.
    std::vector<KitchenOrderGroup> next = groups;
    // The new revision tells the mode that this dish has changed. Its neighbours keep theirs, and
    // so must keep their tiles.
    next[58].revision = km::nextKitchenRevision();
    next[58].rows.front().quantity = 3;
    mode.setGroups(next);
    QCoreApplication::processEvents();
    const std::vector<km::ChineseTile*> after = mode.tiles();
    ASSERT_EQ(after.size(), 60u);
    EXPECT_EQ(after[57], first[57]);
    EXPECT_EQ(after[59], first[59]);
    EXPECT_NE(after[58], first[58]);
    // Only the row's quantity was raised to 3, while the total of the group given is still 1. The
    // tile must read 3, so its total comes from the rows it shows.
    EXPECT_EQ(after[58]->group().quantity, 3);
    EXPECT_TRUE(after[58]->isBuilt());
}

}  // namespace

namespace {

TEST_F(ChineseModeView, TilesInViewKeepTheirPlaceWhenDishesComeAndGoOutsideIt) {
    std::vector<KitchenOrderGroup> groups;
    for (int n = 0; n < 12; ++n) {
        const std::string id = "r" + std::to_string(n);
        groups.push_back(group("RISO", dishRow(id.c_str(), 1), at(11, 10 + n)));
    }
    const auto dish = [](const char* id, DateTime shownAt) { return group("RISO", dishRow(id, 1), shownAt); };
    struct Case {
        const char* name;
        std::function<void(std::vector<KitchenOrderGroup>&)> change;
    };
    // Each change happens outside the view and shifts the middle dishes in a different way. With
    // two dishes gone at the left, "r4" moves from the fifth place to the third and the scroll
    // must fall by two tile widths; with one more at the left it must grow by one. Changes at the
    // right end must not move it at all.
    const Case cases[] = {
        {"a dish done at the left",
         [](auto& g) { g[1].rows.front().kmWorkingStatus.setWorkingStatus("stopped"); }},
        {"two dishes done at the left", [](auto& g) { g.erase(g.begin(), g.begin() + 2); }},
        {"a dish pending again at the left", [&](auto& g) { g.insert(g.begin(), dish("old", at(10, 0))); }},
        {"new dishes at the right end",
         [&](auto& g) {
             g.push_back(dish("n1", at(12, 0)));
             g.push_back(dish("n2", at(12, 1)));
         }},
        {"a dish done at the right", [](auto& g) { g.pop_back(); }},
    };
    window.resize(1200, 700);
    ChineseMode mode(groups, &window);
    mode.setGeometry(0, 0, 4 * ChineseTile::kWidth + 100, 600);
    mode.show();
    QScrollBar* bar = mode.findChild<QScrollArea*>("chineseStrip")->horizontalScrollBar();
    // Where each tile stands in the window, by its row.
    const auto places = [&mode] {
        QCoreApplication::processEvents();
        // This map hides the helper that builds times for the rest of the lambda, so no time can
        // be made in here by that name.
        std::map<std::string, QPoint> at;
        for (ChineseTile* tile : mode.tiles())
            if (tile->isVisible()) at[tile->group().rows.front().id] = tile->mapTo(tile->window(), QPoint());
        return at;
    };
    for (const Case& c : cases) {
        // Every case starts again from the same twelve dishes, so what one case took away is back
        // before the next one is measured.
        mode.setGroups(groups);
        QCoreApplication::processEvents();
        // The view on the middle of the strip: r4 to r7 in view.
        bar->setValue(16 + 4 * ChineseTile::kWidth);
        const auto before = places();
        std::vector<KitchenOrderGroup> next = groups;
        c.change(next);
        mode.setGroups(next);
        const auto after = places();
        // The two positions are compared in the window, not in the strip: in the strip the tiles
        // do move, and it is the scroll that has to make up for it. A tile must also be present
        // both times before its positions are looked up.
        for (const char* id : {"r4", "r5", "r6", "r7"}) {
            ASSERT_TRUE(before.count(id) && after.count(id)) << c.name << " " << id;
            EXPECT_EQ(after.at(id), before.at(id)) << c.name << " " << id;
        }
    }
}

// New dishes at the right end, outside the view, leave the tiles in view unpainted; a dish in view
// that changes is painted at once in its tile's place.
TEST_F(ChineseModeView, NewDishesOutsideTheViewLeaveTheTilesInViewAndAChangeInViewIsPainted) {
    // Shared as the orders container shares them: a group unchanged is the same object.
    ChineseMode::SharedGroups groups;
    for (int n = 0; n < 12; ++n) {
        const std::string id = "r" + std::to_string(n);
        groups.push_back(
            std::make_shared<const KitchenOrderGroup>(group("RISO", dishRow(id.c_str(), 1), at(11, 10 + n))));
    }
    window.resize(1200, 700);
    ChineseMode mode(groups, &window);
    mode.setGeometry(0, 0, 4 * ChineseTile::kWidth + 100, 600);
    mode.show();
    QCoreApplication::processEvents();
    // Gives the rows whose tile was disturbed, meaning that the tile or any view inside it was
    // painted, or the tile itself was moved. It runs through the tiles the mode has now, so a dish
    // that has left is not named.
    const auto touched = [&mode](const km::test::EventWatch& watch) {
        std::set<std::string> rows;
        for (ChineseTile* tile : mode.tiles()) {
            const bool painted = std::any_of(watch.painted.begin(), watch.painted.end(), [tile](QObject* o) {
                auto* w = qobject_cast<QWidget*>(o);
                return w && (w == tile || tile->isAncestorOf(w));
            });
            if (painted || watch.moved.contains(tile)) rows.insert(tile->group().rows.front().id);
        }
        return rows;
    };
    const auto pushed = [&](const ChineseMode::SharedGroups& next) {
        km::test::EventWatch watch;
        // Installed on the application, so it sees the events of every widget, and only for the
        // time of the change: what was painted when the mode first opened must not count.
        qApp->installEventFilter(&watch);
        mode.setGroups(next);
        // Each pass delivers the events posted before it.
        for (int pass = 0; pass < 8; ++pass) {
            QCoreApplication::processEvents();
            // Processing events does not by itself carry out deletions put off with deleteLater
            // outside a running event loop, so they are sent here. Otherwise replaced views would
            // linger through the passes.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        qApp->removeEventFilter(&watch);
        return touched(watch);
    };
    // Copies the pointers, not the dishes, so the first twelve groups handed over next are the
    // very same objects as before.
    ChineseMode::SharedGroups next = groups;
    next.push_back(std::make_shared<const KitchenOrderGroup>(group("RISO", dishRow("n1", 1), at(12, 0))));
    next.push_back(std::make_shared<const KitchenOrderGroup>(group("RISO", dishRow("n2", 1), at(12, 1))));
    const std::set<std::string> comeIn = pushed(next);
    for (const char* id : {"r0", "r1", "r2", "r3"}) EXPECT_FALSE(comeIn.contains(id)) << id << " in view";
    // The second dish gets a quantity of 3: its tile is painted with it, the others in view are not.
    KitchenOrderGroup changed = *next[1];
    changed.rows.front().quantity = 3;
    changed.quantity = 3;
    changed.revision = km::nextKitchenRevision();
    next[1] = std::make_shared<const KitchenOrderGroup>(std::move(changed));
    const std::set<std::string> painted = pushed(next);
    EXPECT_TRUE(painted.contains("r1"));
    for (const char* id : {"r0", "r2", "r3"}) EXPECT_FALSE(painted.contains(id)) << id;
    EXPECT_EQ(mode.tiles()[1]->header()->findChild<QLabel*>("quantity")->text(), "3");
}

}  // namespace

namespace {

// The row cards as the cook sees them on screens of the monitor's sizes: the mode fills a window
// of the size, and what the cards show is read from its picture.
class ChineseCardScreen : public ChineseModeView {
  protected:
    static constexpr QSize kSizes[] = {{1366, 768}, {1024, 768}};

    // Shows the groups in a mode as large as the window; the window's picture.
    QImage showAt(QSize size, const std::vector<KitchenOrderGroup>& groups) {
        // The mode before is removed first, so that the window never holds two when its picture is
        // taken. Cards and tiles found in an earlier mode are gone after this call and must be
        // looked up again.
        mode.reset();
        window.resize(size);
        mode = std::make_unique<ChineseMode>(groups, &window);
        mode->setGeometry(QRect(QPoint(), size));
        mode->show();
        km::test::drainEvents();
        // The checks read pixels of this picture at the window's own coordinates, which agree as
        // long as one point is one pixel, that is at a device pixel ratio of 1.
        return window.grab().toImage();
    }
    QRect inWindow(const QWidget* w) const { return {w->mapTo(&window, QPoint()), w->size()}; }
    // The first row card of the tile of the row.
    km::TouchCard* cardOf(const std::string& rowId) const {
        // Looks at built tiles only, as the others have no cards to give, and finds a tile by its
        // first row. The tests stop on a null result before they measure anything.
        for (ChineseTile* tile : mode->tiles())
            if (tile->isBuilt() && tile->group().rows.front().id == rowId)
                return tile->body()->cards().front();
        return nullptr;
    }
    // A row shown `minutes` ago at a table.
    static KitchenOrderGroup tableDish(const char* id, std::int64_t quantity, const char* table,
                                       int minutes = 2) {
        // Counted back from the real present, because the modes of this fixture run on their own
        // clock. A test that reads the minutes must allow for the clock having moved on in the
        // meantime.
        const DateTime shownAt = DateTime::fromMicrosecondsSinceEpoch(
            DateTime::nowLocal().microsecondsSinceEpoch() - minutes * 60'000'000LL, false);
        OrderRow row = dishRow(id, quantity, "pending", {"CUCINA"}, shownAt);
        km::OrderLocation location;
        location.table = km::Table{};
        location.table->descrizione = table;
        row.parentLocation = location;
        return group("RISO", row, shownAt);
    }
    // The view on the card that the quantity names.
    static QWidget* quantityOf(const QWidget* card, std::int64_t quantity) {
        // Finds the view by the number it gives to accessibility, whatever its class or object
        // name. Null when no view on the card carries the number.
        for (QWidget* view : card->findChildren<QWidget*>())
            if (view->accessibleName() == QString::number(quantity)) return view;
        return nullptr;
    }
    void TearDown() override {
        // The mode is a child of the window and reads the terminal, so it goes before the base
        // class resets the one and closes the other.
        mode.reset();
        ChineseModeView::TearDown();
    }

    std::unique_ptr<ChineseMode> mode;
};

// Dark enough to belong to a letter. The colours a waiting card can have stay above the limit: the
// darkest for qGray is the red EF5350, (239 * 11 + 83 * 16 + 80 * 5) / 32 = 136. Pixels at the
// soft edges of a letter may fall on either side.
bool isInk(QRgb pixel) {
    return qGray(pixel) < 110;
}
// Each channel is tested by itself, so a light but coloured pixel, such as amber with its full
// red, does not pass for white.
bool isWhite(QRgb pixel) {
    return qRed(pixel) > 235 && qGreen(pixel) > 235 && qBlue(pixel) > 235;
}

// The smallest box round the dark pixels of the area; empty without any.
QRect inkBoxIn(const QImage& image, const QRect& area) {
    // Starts as an empty rectangle, and uniting with an empty one gives the other, so the first
    // dark pixel sets the box. The edges of the area are included, as right and bottom name the
    // last pixel inside; the area has to lie within the picture.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isInk(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(ChineseCardScreen, ALongTableIsCutAndTheAgeAndTheQuantityStayInTheCard) {
    struct Case {
        const char* row;
        std::int64_t quantity;
        const char* table;
        int minutes;
        bool cut;
        // What the cook must read of it: the table's number at least.
        const char* reads;
    };
    // The first table is as long as still fits whole beside a three-digit age; the second cannot
    // fit and has to lose its end, but not the number in TAVOLO 112; the third is the plain case.
    const Case cases[] = {
        {"dehors", 9, "DEHORS 22 BIS", 600, false, "DEHORS 22 BIS"},
        {"terrazza", 999, "TAVOLO 112 BIS TERRAZZA PANORAMICA", 12, true, "TAVOLO 112"},
        {"short", 1, "T4", 3, false, "T4"},
    };
    std::vector<KitchenOrderGroup> groups;
    for (const Case& c : cases) groups.push_back(tableDish(c.row, c.quantity, c.table, c.minutes));
    for (const QSize size : kSizes) {
        const QImage screen = showAt(size, groups);
        for (const Case& c : cases) {
            const std::string where = c.row + std::string(" at ") + std::to_string(size.width());
            km::TouchCard* card = cardOf(c.row);
            ASSERT_NE(card, nullptr) << where;
            const QWidget* tile = card->parentWidget();
            while (!qobject_cast<const ChineseTile*>(tile)) tile = tile->parentWidget();
            const QRect cardRect = inWindow(card);
            EXPECT_TRUE(inWindow(tile).contains(cardRect)) << where;
            // A card leaves at least 16 on either side of its tile, so long texts must be fitted
            // into it and may not widen it.
            EXPECT_LE(cardRect.width(), ChineseTile::kWidth - 2 * 16) << where;
            auto* minutes = card->findChild<QWidget*>(QStringLiteral("minutes"));
            auto* quantity = quantityOf(card, c.quantity);
            auto* table = card->findChild<QWidget*>(QStringLiteral("table"));
            ASSERT_TRUE(minutes && quantity && table) << where;
            for (const QWidget* view : {minutes, quantity, table})
                EXPECT_TRUE(cardRect.contains(inWindow(view)))
                    << where << " " << view->objectName().toStdString();
            // The table as it reads: whole, in a smaller font where it must, or its beginning and "…".
            auto* line = qobject_cast<km::ElidedLine*>(table);
            ASSERT_NE(line, nullptr) << where;
            const QString shown = line->shownText();
            const QString whole = QString::fromUtf8(c.table);
            if (c.cut) {
                // With the dots taken off, what is left must be the beginning of the table's name.
                // That excludes a cut in the middle or at the front, where the number stands.
                EXPECT_TRUE(shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1)))
                    << where << " reads " << shown.toStdString();
                EXPECT_GT(shown.size(), 3) << where;
            } else {
                EXPECT_EQ(shown, whole) << where;
            }
            EXPECT_TRUE(shown.contains(QString::fromUtf8(c.reads)))
                << where << " reads " << shown.toStdString();
            // However long the table, its font does not go below this size; past that point the
            // text is cut instead.
            EXPECT_GE(line->shownFont().pixelSize(), km::Theme::bodyMedium().pixelSize()) << where;
            // On screen: the age's text within the card, the white circle whole round the quantity.
            const QRect age = inkBoxIn(screen, inWindow(minutes));
            EXPECT_FALSE(age.isEmpty()) << where;
            EXPECT_TRUE(cardRect.contains(age)) << where;
            const QRect circle = inWindow(quantity);
            // Four points two pixels inside the shape, at its left, right, top and bottom. All of
            // them white means that nothing covers the circle and that no side of it is cut off,
            // also with a quantity of 999.
            for (const QPoint edge : {QPoint(circle.left() + 2, circle.center().y()),
                                      QPoint(circle.right() - 2, circle.center().y()),
                                      QPoint(circle.center().x(), circle.top() + 2),
                                      QPoint(circle.center().x(), circle.bottom() - 2)})
                EXPECT_TRUE(screen.rect().contains(edge) && isWhite(screen.pixel(edge)))
                    << where << " at " << edge.x() << "," << edge.y();
        }
    }
}

// The age of a card reads whole however old the order is, the oldest, which matter most, too: in a
// smaller font where it must (the largest that fits; up to three digits no smaller than the body's
// size, four down to the small body's), before any cut, beside the time it keeps.
TEST_F(ChineseCardScreen, EveryAgeReadsWholeBesideItsTime) {
    constexpr QSize kScreens[] = {{1280, 800}, {1024, 768}};
    // One to four digits, with both sides of the steps from 9 to 10 and from 999 to 1000. The last
    // is 9998 because a minute may pass before it is read: 9999 still has four digits.
    const int ages[] = {0, 9, 10, 14, 59, 125, 999, 1000, 1500, 9998};
    std::vector<KitchenOrderGroup> groups;
    for (const int age : ages) {
        const std::string id = "age-" + std::to_string(age);
        groups.push_back(tableDish(id.c_str(), 1, "T4", age));
    }
    // Four tiles at a time, all in the window.
    constexpr std::size_t kInView = 4;
    for (const QSize size : kScreens)
        for (std::size_t first = 0; first < groups.size(); first += kInView) {
            // The last batch may be shorter: ten ages are shown as 4, 4 and 2, since with 8
            // already shown the end is the smaller of 10 and 12.
            const std::size_t end = std::min(groups.size(), first + kInView);
            const QImage screen =
                showAt(size, std::vector<KitchenOrderGroup>(groups.begin() + qsizetype(first),
                                                            groups.begin() + qsizetype(end)));
            for (std::size_t i = first; i < end; ++i) {
                const int age = ages[i];
                const std::string where = std::to_string(age) + " minutes at " + std::to_string(size.width());
                // Looked up by id and not by position: the mode puts the oldest dish first, while
                // the ages are listed from the youngest.
                km::TouchCard* card = cardOf("age-" + std::to_string(age));
                ASSERT_NE(card, nullptr) << where;
                ASSERT_TRUE(QRect(QPoint(), size).contains(inWindow(card))) << where << ": in view";
                auto* minutes = card->findChild<km::ElidedLine*>(QStringLiteral("minutes"));
                ASSERT_NE(minutes, nullptr) << where;
                const QString whole = QString::number(age) + QStringLiteral(" MINUTI FA");
                // Read as it is drawn now or a moment later, when the clock has turned a minute.
                const QString later = QString::number(age + 1) + QStringLiteral(" MINUTI FA");
                EXPECT_TRUE(minutes->shownText() == whole || minutes->shownText() == later)
                    << where << " reads " << minutes->shownText().toStdString();
                const QFont shown = minutes->shownFont();
                const QFont least = age < 1000 ? km::Theme::bodyMedium() : km::Theme::bodySmall();
                EXPECT_GE(shown.pixelSize(), least.pixelSize()) << where;
                EXPECT_LE(shown.pixelSize(), km::Theme::titleMedium().pixelSize()) << where;
                // If the font was made smaller at all, one pixel more must be too wide for the
                // view. Together with the text being whole this shows that the size chosen is the
                // largest that fits, not just one that does.
                if (shown.pixelSize() < km::Theme::titleMedium().pixelSize()) {
                    QFont larger = shown;
                    larger.setPixelSize(shown.pixelSize() + 1);
                    EXPECT_GT(QFontMetrics(larger).horizontalAdvance(minutes->shownText()), minutes->width())
                        << where << ": the largest size that fits";
                }
                // Its ink inside the card, clear of the time at its left.
                const QRect ageInk = inkBoxIn(screen, inWindow(minutes));
                EXPECT_TRUE(inWindow(card).contains(ageInk)) << where;
                // The time has no object name to ask for, so it is found by its text. That text
                // comes from the row's fixed time and does not change while the test runs, unlike
                // the minutes beside it.
                const QLabel* time = nullptr;
                for (const QLabel* label : card->findChildren<QLabel*>())
                    if (label->text() == ChineseTileBody::timeText(groups[i].rows.front())) time = label;
                ASSERT_NE(time, nullptr) << where;
                EXPECT_EQ(time->font().pixelSize(), km::Theme::titleMedium().pixelSize()) << where;
                const QRect timeInk = inkBoxIn(screen, inWindow(time));
                // Measured between the drawn letters, not between the views, whose empty borders
                // would hide two texts that nearly touch.
                EXPECT_GE(ageInk.left() - timeInk.right(), 8) << where;
            }
        }
}

// Each digit of the quantity lies inside its white shape: the circle of 48 while the number fits
// it, with a smaller font for three digits, a longer shape for more.
TEST_F(ChineseCardScreen, AQuantityShowsEveryDigitInsideItsShape) {
    struct Case {
        std::int64_t quantity;
        bool circle;
    };
    // From one digit up to the largest 64-bit number, 19 digits. The step from 999 to 1000 is
    // where the circle must give way to a longer shape.
    const Case cases[] = {
        {7, true},   {12, true},    {99, true},      {120, true},
        {999, true}, {1000, false}, {123456, false}, {std::numeric_limits<std::int64_t>::max(), false}};
    // The height of a zero as drawn in each font, to compare with dark pixels in the picture. The
    // font's own line height would include space above and below that no digit fills.
    const int headlineDigit =
        QFontMetrics(km::Theme::headlineLarge()).tightBoundingRect(QStringLiteral("0")).height();
    const int titleDigit =
        QFontMetrics(km::Theme::titleLarge()).tightBoundingRect(QStringLiteral("0")).height();
    for (const QSize size : kSizes)
        for (const Case& c : cases) {
            const QString number = QString::number(c.quantity);
            const std::string where = number.toStdString() + " at " + std::to_string(size.width());
            const QImage screen = showAt(size, {tableDish("q", c.quantity, "T1")});
            km::TouchCard* card = cardOf("q");
            ASSERT_NE(card, nullptr) << where;
            QWidget* quantity = quantityOf(card, c.quantity);
            ASSERT_NE(quantity, nullptr) << where;
            const QRect shape = inWindow(quantity);
            EXPECT_TRUE(inWindow(card).contains(shape)) << where;
            // The height stays the same for every number; a longer one can only grow sideways, as
            // the next check asks.
            EXPECT_EQ(shape.height(), 48) << where;
            if (c.circle)
                EXPECT_EQ(shape.width(), 48) << where;
            else
                EXPECT_GT(shape.width(), 48) << where;
            // Every dark pixel of the number lies within the shape, short of its edge.
            const QRect ink = inkBoxIn(screen, shape);
            ASSERT_FALSE(ink.isEmpty()) << where;
            EXPECT_TRUE(shape.adjusted(1, 1, -1, -1).contains(ink)) << where;
            // The shape is two half circles of radius 24 with a straight part between them, and
            // this is half the length of that part. At a width of 48 it is 24 - 24 = 0, a plain
            // circle; at a width of 100 it would be 50 - 24 = 26.
            const double radius = 24, straight = shape.width() / 2.0 - radius;
            // The centre is taken in fractions, since the integer rectangle would round it: a
            // width of 48 has its centre at 24 from the left, not at 23.
            const QPointF centre = QRectF(shape).center();
            int outside = 0;
            for (int y = ink.top(); y <= ink.bottom(); ++y)
                for (int x = ink.left(); x <= ink.right(); ++x) {
                    if (!isInk(screen.pixel(x, y))) continue;
                    // Distance to the nearer half circle, from the middle of the pixel; over the
                    // straight part it is 0 and the height alone counts. With a half length of 26,
                    // a pixel 40 from the centre is 14 into the round end, where it may lie up to
                    // about 19.5 above or below the middle.
                    const double dx = std::max(0.0, std::abs(x + 0.5 - centre.x()) - straight);
                    const double dy = y + 0.5 - centre.y();
                    if (dx * dx + dy * dy > radius * radius) ++outside;
                }
            EXPECT_EQ(outside, 0) << where;
            // The shape is drawn round it.
            for (const int y : {shape.top() + 2, shape.bottom() - 2})
                EXPECT_TRUE(isWhite(screen.pixel(shape.center().x(), y))) << where;
            // One patch of ink per digit, for the numbers a font this size draws apart.
            if (number.size() <= 6) {
                int glyphs = 0;
                bool inGlyph = false;
                for (int x = ink.left(); x <= ink.right() + 1; ++x) {
                    bool column = false;
                    for (int y = ink.top(); y <= ink.bottom() && !column; ++y)
                        column = isInk(screen.pixel(x, y));
                    // Adds one where a column with ink follows a column without, which is where a
                    // digit starts. "12" gives ink, a gap and ink again, so 2. It needs an empty
                    // column between digits, hence the limit to six of them.
                    glyphs += column && !inGlyph;
                    inGlyph = column;
                }
                EXPECT_EQ(glyphs, number.size()) << where;
            }
            // The numbers that fit keep the headline's size; three digits at least the title's.
            if (number.size() <= 2) {
                // One pixel less is accepted, as the soft edge at the top or bottom of a digit may
                // not count as dark. The same holds for the three digits below.
                EXPECT_GE(ink.height(), headlineDigit - 1) << where;
            }
            if (c.circle) {
                EXPECT_GE(ink.height(), titleDigit - 1) << where;
            }
        }
}

// A note under a dish shows in the tile as written, on one line, and whole behind the eye.
TEST_F(ChineseCardScreen, ANoteUnderADishReadsInTheTileAndWholeBehindTheEye) {
    const std::string note =
        "ALLERGIA GRAVE ALLA FRUTTA A GUSCIO: NIENTE NOCI, MANDORLE, NOCCIOLE, PISTACCHI NE' ANACARDI;\n"
        "PIATTI E POSATE PULITI, NESSUN CONTATTO CON LE FRITTURE DEL GIORNO. CHIEDERE AL TAVOLO IN DUBBIO.";
    // Guards the example itself: a note shortened later might fit the tile whole, and the test
    // would no longer show what happens to one that does not.
    ASSERT_GE(note.size(), 190u);
    // A child given no message stands for a variant without a text, which the tile is expected to
    // name "Senza descrizione".
    const auto child = [](km::ProductTypes type, std::optional<std::string> message) {
        OrderRow r = OrderRow::create(0, 0, 1);
        r.level = 1;
        r.productType = type;
        r.message = std::move(message);
        return r;
    };
    struct Case {
        const char* name;
        std::vector<OrderRow> children;
        QString summary, alert;
    };
    const QString oneLine = QString::fromStdString(note).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString whole = QString::fromStdString(note);
    // The first case has a single entry, fewer than the four that bring the eye for short
    // variants, yet with a note this long the eye must be there too. In the second the note is the
    // fourth entry: the tile shows the three variants and dots, and the note can be read only in
    // the dialog, with its own line break kept.
    const Case cases[] = {
        {"the note alone", {child(km::ProductTypes::Message, note)}, oneLine, whole},
        {"the note after three variants",
         {child(km::ProductTypes::Variant, {}), child(km::ProductTypes::Variant, {}),
          child(km::ProductTypes::Variant, {}), child(km::ProductTypes::Message, note)},
         QStringLiteral("+ Senza descrizione\n+ Senza descrizione\n+ Senza descrizione..."),
         QStringLiteral("+ Senza descrizione\n\n+ Senza descrizione\n\n+ Senza descrizione\n\n") + whole},
    };
    for (const QSize size : kSizes)
        for (const Case& c : cases) {
            const std::string where = c.name + std::string(" at ") + std::to_string(size.width());
            KitchenOrderGroup dish = tableDish("n", 1, "T1");
            dish.rows.front().child = c.children;
            // As the orders container makes it.
            dish.variants = km::Functions::getVariantDescriptionList(dish.rows.front());
            showAt(size, {dish});
            ASSERT_EQ(mode->tiles().size(), 1u) << where;
            km::ChineseTileHeader* header = mode->tiles().front()->header();
            auto* variants = header->findChild<QWidget*>(QStringLiteral("variants"));
            ASSERT_NE(variants, nullptr) << where;
            // The accessible name carries the text the tile was given, without the cut that the
            // width of the tile may force on what is drawn.
            EXPECT_EQ(variants->accessibleName(), c.summary) << where;
            EXPECT_TRUE(inWindow(header).contains(inWindow(variants))) << where;
            auto* eye = header->findChild<QPushButton*>(QStringLiteral("allVariants"));
            ASSERT_NE(eye, nullptr) << where;
            QTest::mouseClick(eye, Qt::LeftButton);
            DialogRoute* alert = DialogRoute::top();
            ASSERT_NE(alert, nullptr) << where;
            // The dialog is open already, but it gets its final size only when the pending events
            // have run; the checks on its place and height below depend on that.
            km::test::drainEvents();
            auto* text = alert->findChild<QLabel*>(QStringLiteral("dialogText"));
            ASSERT_NE(text, nullptr) << where;
            EXPECT_EQ(text->text(), c.alert) << where;
            // Every line of it on the screen.
            EXPECT_TRUE(QRect(QPoint(), size).contains(inWindow(text))) << where;
            // A wrapped text given less height than it needs at its width would lose its last
            // lines without any dots, so being on the screen is not enough.
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << where;
            alert->pop();
            ASSERT_TRUE(waitFor([] { return DialogRoute::top() == nullptr; })) << where;
            // The eye's alert ends once the loop has run after it.
            km::test::drainEvents();
        }
}

}  // namespace
