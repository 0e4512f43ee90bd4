/*
 * Tests how received kitchen orders are merged into the map that a kitchen monitor displays. A
 * full order is stored under its order id, while corrections and messages about related orders
 * alter what is already there, so most cases fill a map first and then merge one more message.
 * Stored state is compared as text, either through mapText or through a local lambda that also
 * prints quantities. The printer argument decides which rows are kept, null meaning no cut.
 * Further tests cover sharing of item records, the monitor's printer names taken from the global
 * terminal and configuration, and the joining of several replies.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QTemporaryDir>

#include "foundation/shared_preferences_helper.h"
#include "home_fixtures.h"
#include "model/config/configuration.h"
#include "model/shop/terminal.h"
#include "monitor/home/kitchen_order_map.h"
#include "support/log_capture.h"

using km::KitchenOrder;
using km::KitchenOrderMap;
using km::OrderRow;
using km::test::correction;
using km::test::kitchenOrder;
using km::test::kitchenRow;
using km::test::mapText;

namespace {

using KitchenOrderMapTest = km::test::TerminalTest;
using km::test::printerNamed;

// A kitchen order without item rows that carries the corrections.
KitchenOrder withCorrections(
    std::vector<std::pair<std::string, std::vector<std::shared_ptr<const km::OrderRowCorrection>>>> entries,
    bool isNew = false) {
    // The carrier's own order id, o-corr, is never stored in these tests. The order to change is
    // found through the row inside each correction, which is why the cases build those rows with
    // o1, o2 or o3.
    KitchenOrder k = kitchenOrder("kc", "o-corr", {});
    // The lists can be moved because entries is the function's own copy. A row id given twice
    // would keep just its later list, so several corrections of one row must go into one list.
    for (auto& [rowId, list] : entries) k.order->corrections[rowId] = std::move(list);
    k.isNew = isNew;
    return k;
}

KitchenOrder related(const std::string& type, std::vector<std::string> ids) {
    // The time 30 differs from the times 0, 10 and 20 of the stored orders, so an expected text
    // shows whether a message type passes its time on: orderStatusUpdate does, tableMove does not.
    KitchenOrder k = kitchenOrder("kr", "o-rel", {}, type, 30);
    // These messages carry no order, so their targets come from relatedOrderIds alone.
    k.order.reset();
    k.relatedOrderIds = std::move(ids);
    return k;
}

}  // namespace

TEST_F(KitchenOrderMapTest, MergesNewOrdersCorrectionsAndRelatedOrders) {
    const OrderRow r1 = kitchenRow("r1", "o1");
    const OrderRow r2 = kitchenRow("r2", "o1", 2);
    OrderRow withChildren = kitchenRow("r3", "o2");
    OrderRow child = kitchenRow("c1", "o2");
    // Three levels, r3 over c1 over g1, are needed to show how deep a change reaches:
    // tableBillPrinted stops r3 and c1 but leaves g1 pending.
    child.child = std::vector<OrderRow>{kitchenRow("g1", "o2")};
    withChildren.child = std::vector<OrderRow>{child};
    // What the map holds before each case.
    const std::vector<KitchenOrder> start = {kitchenOrder("k1", "o1", {r1, r2}),
                                             kitchenOrder("k2", "o2", {withChildren}, "order", 10),
                                             kitchenOrder("k3", "o3", {kitchenRow("r4", "o3")}, "order", 20)};
    // In this notation an order is its id, its time followed by ' and its top rows in brackets,
    // with children in parentheses. The cases add ! for an order marked new, * for a row marked
    // new, b2 for the working course and @ for the location.
    const std::string before =
        "o1 0' [r1:pending r2:pending] | o2 10' [r3:pending(c1:pending(g1:pending))] | "
        "o3 20' [r4:pending]";
    // A row whose item is reset does not count as an item row, so the order o4 that holds just
    // this row must not enter the map.
    OrderRow noItem = kitchenRow("r9", "o4");
    noItem.item.reset();
    // The id o-missing is not in the map and has to be skipped without creating an entry, while o2
    // is still moved.
    KitchenOrder moved = related("tableMove", {"o2", "o-missing"});
    moved.location.emplace();
    moved.location->virtualId = "sala-2";
    KitchenOrder statusUpdate = related("orderStatusUpdate", {"o3"});
    statusUpdate.kitchenWorkingBlock = 2;

    struct Case {
        const char* name;
        KitchenOrder incoming;
        // The text of the whole map, not of the changed order alone, so an unwanted change to a
        // neighbouring order or to the sequence fails too.
        std::string after;
    };
    // Order of corrections matters within one list: r1 removed and then delivered ends as
    // delivered, while r2 started and then removed is gone. The new marks depend on isNew of the
    // carrier: with it a started row gets * and its order !, a stopped row leads to ! alone, and
    // without it neither appears.
    std::vector<Case> cases = {
        {"a new order is stored at the end", kitchenOrder("k4", "o4", {kitchenRow("r5", "o4")}, "order", 40),
         before + " | o4 40' [r5:pending]"},
        {"another kitchen order of a stored order replaces it in place",
         kitchenOrder("k9", "o1", {kitchenRow("r6", "o1")}, "order", 50),
         "o1 50' [r6:pending] | o2 10' [r3:pending(c1:pending(g1:pending))] | o3 20' [r4:pending]"},
        {"an order without item rows adds nothing", kitchenOrder("k5", "o4", {noItem}), before},
        {"a removal takes the row out", withCorrections({{"r1", {correction(r1, std::nullopt)}}}),
         "o1 0' [r2:pending] | o2 10' [r3:pending(c1:pending(g1:pending))] | o3 20' [r4:pending]"},
        {"removing the last row removes the order",
         withCorrections({{"r4", {correction(kitchenRow("r4", "o3"), std::nullopt)}}}),
         "o1 0' [r1:pending r2:pending] | o2 10' [r3:pending(c1:pending(g1:pending))]"},
        {"a pushed change marks the row and its order new",
         withCorrections({{"r2", {correction(r2, "started")}}}, true),
         "o1! 0' [r1:pending r2:started*] | o2 10' [r3:pending(c1:pending(g1:pending))] | o3 20' "
         "[r4:pending]"},
        {"a pushed stop is not marked new, its order is",
         withCorrections({{"r1", {correction(r1, "stopped")}}}, true),
         "o1! 0' [r1:stopped r2:pending] | o2 10' [r3:pending(c1:pending(g1:pending))] | o3 20' "
         "[r4:pending]"},
        {"a loaded change marks nothing", withCorrections({{"r1", {correction(r1, "started")}}}),
         "o1 0' [r1:started r2:pending] | o2 10' [r3:pending(c1:pending(g1:pending))] | o3 20' [r4:pending]"},
        {"only the last correction of a row counts",
         withCorrections({{"r1", {correction(r1, std::nullopt), correction(r1, "delivered")}},
                          {"r2", {correction(r2, "started"), correction(r2, std::nullopt)}}}),
         "o1 0' [r1:delivered] | o2 10' [r3:pending(c1:pending(g1:pending))] | o3 20' [r4:pending]"},
        {"corrections of unknown orders and rows, and of nested rows, change nothing",
         withCorrections({{"x1", {correction(kitchenRow("x1", "o-missing"), "started")}},
                          {"x2", {correction(kitchenRow("x2", "o1"), "started")}},
                          {"c1", {correction(kitchenRow("c1", "o2"), "started")}},
                          {"x3", {correction(kitchenRow("x3", "o-missing"), std::nullopt)}}}),
         before},
        {"tableClear removes every related order", related("tableClear", {"o1", "o3", "o-missing"}),
         "o2 10' [r3:pending(c1:pending(g1:pending))]"},
        {"orderStatusUpdate takes the time and the working course", statusUpdate,
         "o1 0' [r1:pending r2:pending] | o2 10' [r3:pending(c1:pending(g1:pending))] | o3 b2 30' "
         "[r4:pending]"},
        {"tableMove gives the order the new location", moved,
         "o1 0' [r1:pending r2:pending] | o2 @sala-2 10' [r3:pending(c1:pending(g1:pending))] | o3 20' "
         "[r4:pending]"},
        {"tableBillPrinted stops top rows and their children, not deeper ones",
         related("tableBillPrinted", {"o2"}),
         "o1 0' [r1:pending r2:pending] | o2 10' [r3:stopped(c1:stopped(g1:pending))] | o3 20' [r4:pending]"},
        {"another type changes nothing", related("somethingElse", {"o1", "o2"}), before},
    };
    for (const Case& c : cases) {
        // Each case gets a map of its own, since the expected texts assume the three starting
        // orders unchanged by earlier cases.
        KitchenOrderMap map;
        for (const KitchenOrder& k : start) km::_addToListAndUpdate(map, k, nullptr);
        // A wrong starting state would make the following comparisons meaningless, so this
        // assertion ends the test instead of going on.
        ASSERT_EQ(mapText(map), before);
        KitchenOrderMap& same = km::_addToListAndUpdate(map, c.incoming, nullptr);
        // The function changes the map it is given and returns a reference to that same map, not
        // to a copy.
        EXPECT_EQ(&same, &map) << c.name;
        EXPECT_EQ(mapText(map), c.after) << c.name;
    }
}

TEST_F(KitchenOrderMapTest, TheStoredOrderIsACopyCutForTheSinglePrinter) {
    KitchenOrder k = kitchenOrder(
        "k1", "o1",
        {kitchenRow("r1", "o1", 1, "pending", "Cucina"), kitchenRow("r2", "o1", 1, "pending", "Bar")});
    // The flag is set on a full order, yet the stored text below has no !. In these tests that
    // mark appears when a correction with isNew reaches an order already stored.
    k.isNew = true;
    k.blocks.push_back(km::KitchenBlock{});
    KitchenOrderMap all;
    km::_addToListAndUpdate(all, k, nullptr);
    EXPECT_EQ(mapText(all), "o1 0' [r1:pending r2:pending]");
    // The blocks of the received order are not carried over into the stored copy.
    EXPECT_TRUE(all.get("o1")->blocks.empty());
    const km::Printer kitchen = printerNamed("Cucina");
    KitchenOrderMap single;
    km::_addToListAndUpdate(single, k, &kitchen);
    // With the printer given, r2 of Bar is dropped and r1 of Cucina remains; the merge with null
    // above kept both.
    EXPECT_EQ(mapText(single), "o1 0' [r1:pending]");

    // A change carried by a correction is copied into the stored order: the correction stays as
    // received, with its row not marked.
    const KitchenOrder change = withCorrections({{"r1", {correction(k.order->child[0], "started")}}}, true);
    km::_addToListAndUpdate(single, change, &kitchen);
    EXPECT_EQ(mapText(single), "o1! 0' [r1:started*]");
    EXPECT_FALSE(change.order->corrections.find("r1")->second.back()->changedRow->kmWorkingStatus.isNew);

    // Rows the cut cannot price: the order is shown all the same, with the printer's rows as
    // received.
    struct Case {
        const char* name;
        // Alters the first row in place before the merge, so that cutting the order for the
        // printer fails.
        std::function<void(OrderRow&)> spoil;
        const char* shown;
        // The end of the expected log message; the fixed beginning, with the printer's name, is
        // added at the check.
        const char* error;
    };
    const Case cases[] = {
        {"a row of no known kind", [](OrderRow& r) { r.productType = km::ProductTypes::Invalid; },
         "o3 0' [r9:pending]", "Invalid product type ProductTypes.Invalid"},
        {"a message row carrying an item",
         [](OrderRow& r) {
             OrderRow message = kitchenRow("m9", "o3");
             message.level = 1;
             message.productType = km::ProductTypes::Message;
             message.message = "senza sale";
             r.child = std::vector<OrderRow>{message};
         },
         "o3 0' [r9:pending(m9:pending)]", "Invalid product type ProductTypes.Message"},
    };
    for (const Case& c : cases) {
        // Created anew for each case and before the merge, so a message logged by the previous
        // case cannot satisfy the check.
        km::test::LogCapture log;
        KitchenOrder odd =
            kitchenOrder("k3", "o3", {kitchenRow("r9", "o3"), kitchenRow("r8", "o3", 1, "pending", "Bar")});
        // Just r9 is spoiled. The row r8 of Bar is sound, yet it must still be missing from the
        // text: the fallback gives up the cut but keeps the choice of rows by printer.
        c.spoil(odd.order->child[0]);
        // Merging into a copy leaves single with o1 alone, so both cases expect the same
        // beginning. It also shows that a failed cut does not disturb an order stored earlier.
        KitchenOrderMap map = single;
        EXPECT_TRUE(km::mergeKitchenOrder(map, odd, &kitchen)) << c.name;
        EXPECT_EQ(mapText(map), std::string("o1! 0' [r1:started*] | ") + c.shown) << c.name;
        EXPECT_TRUE(
            log.contains(std::string("Kitchen order shown without the cut for \"Cucina\": ") + c.error))
            << log.text();
    }
}

// Orders received one by one carry each its own copy of an item: the map keeps one record for
// equal snapshots, and a snapshot that differs keeps its own.
TEST_F(KitchenOrderMapTest, EqualItemSnapshotsOfStoredRowsShareOneRecord) {
    OrderRow first = kitchenRow("r1", "o1");
    OrderRow variant = kitchenRow("v1", "o1");
    variant.level = 1;
    first.child = std::vector<OrderRow>{variant};
    OrderRow second = kitchenRow("r1", "o2");                      // the item of r1 again, read on its own
    OrderRow other = kitchenRow("r1", "o3", 1, "pending", "Bar");  // the same item id, other printer
    OrderRow secondVariant = kitchenRow("v1", "o2");
    secondVariant.level = 1;
    second.child = std::vector<OrderRow>{secondVariant};
    // The two items must start as separate records, otherwise finding them shared after the merge
    // would prove nothing.
    ASSERT_FALSE(first.item.sharesWith(second.item));

    KitchenOrderMap map;
    for (const KitchenOrder& k : {kitchenOrder("k1", "o1", {first}), kitchenOrder("k2", "o2", {second}),
                                  kitchenOrder("k3", "o3", {other})})
        ASSERT_TRUE(km::mergeKitchenOrder(map, k, nullptr));
    // These references point into the map's own rows, so they see the later write made through the
    // map.
    const OrderRow& a = map.get("o1")->order->child[0];
    const OrderRow& b = map.get("o2")->order->child[0];
    const OrderRow& c = map.get("o3")->order->child[0];
    EXPECT_TRUE(a.item.sharesWith(b.item));
    // Sharing reaches child rows as well: the variants v1 of o1 and o2 end up with one record.
    EXPECT_TRUE((*a.child)[0].item.sharesWith((*b.child)[0].item));
    // The item id alone does not decide. The item of o3 differs in its printer, so it keeps its
    // own record with the values it was received with.
    EXPECT_FALSE(a.item.sharesWith(c.item));
    EXPECT_EQ(*c.item, *other.item);

    // A change through one row leaves the other's snapshot as it was.
    map.get("o2")->order->child[0].item->stampante = std::vector<std::string>{"Bar"};
    EXPECT_EQ(a.item->stampante, first.item->stampante);
    EXPECT_FALSE(a.item.sharesWith(map.get("o2")->order->child[0].item));
}

TEST_F(KitchenOrderMapTest, MonitorPrintersAndTheEmptyText) {
    // The sequence here differs from the names in the cases on purpose. For Cucina,Pizzeria,Cucina
    // the printers come out as configured, Pizzeria before Cucina and each once, while the empty
    // text follows the section's sequence, also without the repeat.
    km::Configuration::instance().printers = {printerNamed("Bar"), printerNamed("Pizzeria"),
                                              printerNamed("Cucina")};
    struct Case {
        std::optional<std::string> names;  // the section's text; none: no section
        std::string printers;
        std::string empty;
    };
    // Names are split at commas and not trimmed. In "Cucina, Bar" the second name is " Bar" with
    // its space, which matches no configured printer and leaves two spaces in the empty text. An
    // unknown name such as Forno yields no printer but is still displayed.
    const std::vector<Case> cases = {
        {std::nullopt, "", "MONITOR {}"},
        {"", "", "MONITOR {}"},
        {"Forno", "", "MONITOR {Forno}"},
        {"Cucina,Pizzeria,Cucina", "Pizzeria Cucina ", "MONITOR {Cucina, Pizzeria}"},
        {"Cucina, Bar", "Cucina ", "MONITOR {Cucina,  Bar}"},
    };
    for (const Case& c : cases) {
        km::Terminal t;
        if (c.names) {
            t.kitchenMonitor.emplace();
            t.kitchenMonitor->virtualPrinterName = c.names;
        }
        // Both functions under test take no arguments and depend on this global terminal, so it
        // must be set before they are called.
        km::Terminal::setMe(std::move(t));
        std::string printers;
        for (const km::Printer& p : km::monitorPrinters()) printers += p.name + " ";
        EXPECT_EQ(printers, c.printers) << c.names.value_or("none");
        EXPECT_EQ(km::emptyMonitorText(), c.empty) << c.names.value_or("none");
    }
}

TEST_F(KitchenOrderMapTest, RepliesKeepTheFirstKitchenOrderOfEachId) {
    const auto k = [](const char* id, const char* orderId) { return kitchenOrder(id, orderId, {}); };
    // The key is the kitchen order's id, not the order's: b and c both belong to order o and both
    // stay. The second a is dropped, the empty reply in the middle adds nothing, and the sequence
    // of first appearance is kept.
    const std::vector<KitchenOrder> kept =
        km::firstOfEachId({{k("a", "first"), k("b", "o")}, {}, {k("a", "second"), k("c", "o")}});
    std::string text;
    for (const KitchenOrder& x : kept) text += x.id + "=" + x.order->id + " ";
    EXPECT_EQ(text, "a=first b=o c=o ");
}

// Two equal rows of one dish, which a ticket of the printer packs into one row: the monitor keeps
// each under its own id, so the corrections of either row find it.
TEST_F(KitchenOrderMapTest, EqualRowsOfTheSinglePrinterStayApartForTheirCorrections) {
    const km::Printer kitchen = printerNamed("Cucina");
    OrderRow r1 = kitchenRow("r1", "o1");
    r1.quantity = 1;
    OrderRow r2 = r1;
    r2.id = "r2";
    const KitchenOrder k = kitchenOrder("k1", "o1", {r1, r2});
    // Proves that the rows really are equal enough to be packed by the ticket's filter. Otherwise
    // the cases below would pass without testing that the monitor avoids this packing.
    ASSERT_EQ(k.order->orderFilteredForPrinter(kitchen).child.size(), 1u) << "a ticket packs the two rows";
    // Prints id, status and quantity, because packed rows would show up as a missing id or a
    // larger quantity.
    const auto shown = [](const KitchenOrderMap& map) {
        std::string text;
        for (const auto& [id, stored] : map)
            for (const OrderRow& r : stored.order->child)
                text +=
                    r.id + ":" + r.kmWorkingStatus.workingStatus() + "x" + std::to_string(r.quantity) + " ";
        return text;
    };
    struct Case {
        const char* name;
        // Merged after the order itself; without a value the case checks the stored state alone.
        std::optional<KitchenOrder> then;
        const char* shown;
    };
    const Case cases[] = {
        {"stored", std::nullopt, "r1:pendingx1 r2:pendingx1 "},
        {"the second removed", withCorrections({{"r2", {correction(r2, std::nullopt)}}}), "r1:pendingx1 "},
        {"the second started", withCorrections({{"r2", {correction(r2, "started")}}}),
         "r1:pendingx1 r2:startedx1 "},
        {"the first removed", withCorrections({{"r1", {correction(r1, std::nullopt)}}}), "r2:pendingx1 "},
    };
    for (const Case& c : cases) {
        KitchenOrderMap map;
        ASSERT_TRUE(km::mergeKitchenOrder(map, k, &kitchen));
        if (c.then) {
            // The same printer is passed again, since the corrections go through the choice by
            // printer as well.
            ASSERT_TRUE(km::mergeKitchenOrder(map, *c.then, &kitchen));
        }
        EXPECT_EQ(shown(map), c.shown) << c.name;
    }
}

// The cut of the single printer leaves out a row of quantity 0; a correction that raises it shows
// it to the cook, in its course. A correction of a row of another printer still shows nothing.
TEST_F(KitchenOrderMapTest, ARowOfQuantityZeroThatACorrectionRaisesIsShown) {
    const km::Printer kitchen = printerNamed("Cucina");
    const OrderRow r1 = kitchenRow("r1", "o1", 1);
    OrderRow r2 = kitchenRow("r2", "o1", 1);
    // The other rows keep the quantity 2 that kitchenRow gives them, as the x2 in the expected
    // texts shows.
    r2.quantity = 0;
    // Being in course 2, r3 reveals where the raised row lands: r2 of course 1 has to appear
    // between r1 and r3, not at the end.
    const OrderRow r3 = kitchenRow("r3", "o1", 2);
    OrderRow raised = r2;
    raised.quantity = 1;
    OrderRow bar = kitchenRow("b1", "o1", 1, "pending", "Bar");
    const auto shown = [](const KitchenOrderMap& map) {
        std::string text;
        for (const auto& [id, stored] : map)
            for (const OrderRow& r : stored.order->child)
                text +=
                    r.id + ":" + r.kmWorkingStatus.workingStatus() + "x" + std::to_string(r.quantity) + " ";
        return text;
    };
    struct Case {
        const char* name;
        std::optional<KitchenOrder> then;
        const char* shown;
    };
    // Raising the quantity is what brings r2 in: a correction that merely changes its status to
    // started, with the quantity still 0, leaves it hidden.
    const Case cases[] = {
        {"stored without the row of quantity 0", std::nullopt, "r1:pendingx2 r3:pendingx2 "},
        {"raised to 1", withCorrections({{"r2", {correction(raised, "pending")}}}),
         "r1:pendingx2 r2:pendingx1 r3:pendingx2 "},
        {"changed, still 0", withCorrections({{"r2", {correction(r2, "started")}}}),
         "r1:pendingx2 r3:pendingx2 "},
        {"a row of another printer", withCorrections({{"b1", {correction(bar, "started")}}}),
         "r1:pendingx2 r3:pendingx2 "},
    };
    for (const Case& c : cases) {
        KitchenOrderMap map;
        ASSERT_TRUE(km::mergeKitchenOrder(map, kitchenOrder("k1", "o1", {r1, r2, r3}), &kitchen));
        if (c.then) {
            // The merge reports true even in the last two cases, where the displayed rows stay the
            // same, so the result does not tell whether anything visible changed.
            ASSERT_TRUE(km::mergeKitchenOrder(map, *c.then, &kitchen));
        }
        EXPECT_EQ(shown(map), c.shown) << c.name;
    }
}
