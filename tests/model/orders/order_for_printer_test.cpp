/*
 * Checks how an order is cut down to what one printer has to print. The cut takes the rows routed
 * to the printer, adds rows of other printers where a joined rule says so and marks them as
 * printed, merges equal rows, sorts by course and computes the totals anew. Rules and sorting
 * switches are read from the shared Configuration, so each test sets them before it asks for a
 * cut. The results are compared as short texts made by idsOf and packingOf, and the source order
 * has to stay unchanged.
 */
#include <gtest/gtest.h>

#include <functional>

#include "pricing_fixtures.h"
#include "support/log_capture.h"
#include "support/record_text.h"

#include "model/printing/joined_printer_rule.h"
#include "model/printing/printer.h"

using km::Configuration;
using km::JoinedPrinterRule;
using km::Order;
using km::OrderRow;
using km::Printer;
using km::ProductTypes;
using namespace km::test;

namespace {

using OrderForPrinter = PricingTest;

// The item's id is derived from the row's, so two routed rows with different ids have different
// items and do not merge. Tests that want a merge give both rows the same item id first.
OrderRow routed(const std::string& id, std::int64_t block, std::vector<std::string> printers,
                std::int64_t quantity = 1, const char* price = "2") {
    OrderRow r = rowOf(ProductTypes::Product, quantity, {.p = price}, "item-" + id, std::move(printers));
    r.id = id;
    r.block = block;
    return r;
}

// Has no item, so the printer is reached through messagePrinters instead of the item's printers.
OrderRow messageRow(const std::string& id, std::int64_t block) {
    OrderRow r = OrderRow::create(block, 0, 1);
    r.id = id;
    r.message = "Senza glutine";
    r.messagePrinters = std::vector<std::string>{"P1"};
    return r;
}

Order orderOfOrderForPrinter(std::vector<OrderRow> rows) {
    Order o = Order::create();
    o.child = std::move(rows);
    return o;
}

// "id" per row, "*" when the cut marked it printed.
std::string idsOf(const Order& o) {
    std::string s;
    for (const auto& r : o.child) s += (s.empty() ? "" : " ") + r.id + (r.isPrinted == true ? "*" : "");
    return s;
}

// "id:course x quantity [merged rows]" per row.
std::string packingOf(const Order& o) {
    // For example "a:1x5[a2b3]" is row a in course 1 with quantity 5, merged from 2 of a and 3 of
    // b.
    std::string s;
    for (const auto& r : o.child) {
        s += (s.empty() ? "" : " ") + r.id + ":" + std::to_string(r.block) + "x" + std::to_string(r.quantity);
        // A row that was not packed, such as a payment, has no such list and is written without
        // brackets.
        if (!r.packedRowsSpecs) continue;
        s += "[";
        for (const auto& p : *r.packedRowsSpecs) s += p.id + std::to_string(p.quantity);
        s += "]";
    }
    return s;
}

// Each flag is stored under its name with the value "1"; with no flags the map is empty.
Printer printerOf(const std::string& name, bool orderPrinter = true, std::vector<std::string> flags = {}) {
    km::StringMap map;
    for (const auto& f : flags) map.set(f, "1");
    return Printer({.name = name, .isOrderPrinter = orderPrinter, .flags = map});
}

// Replaces the whole list, so a call with {} clears the rules left by the case before.
void joinRules(std::vector<JoinedPrinterRule> rules) {
    Configuration::instance().joinedPrinters = std::move(rules);
}

// An empty list does not mean no printers: such a rule takes in the rows of the other printers in
// the order.
JoinedPrinterRule rule(const std::string& printer, std::vector<std::string> with) {
    return JoinedPrinterRule(std::nullopt, printer, "join", std::move(with));
}

}  // namespace

TEST_F(OrderForPrinter, PackingMergesSortsAndTotals) {
    OrderRow tip = tipRow();
    tip.id = "T";
    Order o = orderOfOrderForPrinter(
        {routed("s", 2, {"P1"}), paymentRow("-5"), routed("a", 1, {"P1"}, 2, "3"), routed("z", 1, {"P1"}, 0),
         tip, messageRow("m", 1), routed("u", -1, {"P1"}, 1, "1"), messageRow("n", 1)});
    o.child[1].id = "P";
    // Made under the name "a" and renamed afterwards, so it shares the item id and price of row a
    // and merges with it: 2 and 3 give 5.
    OrderRow twin = routed("a", 1, {"P1"}, 3, "3");
    twin.id = "b";
    o.child.insert(o.child.begin() + 3, twin);
    const std::string before = textOf(o);

    // The zero row z disappears. Courses come in the order -1, 1, 2; the tip follows them although
    // its own course is 1, and the payment comes last. The two messages have the same text and
    // course, yet they stay apart.
    const Order packed = o.packRows(false);
    EXPECT_EQ(packingOf(packed), "u:-1x1[u1] a:1x5[a2b3] m:1x1[m1] n:1x1[n1] s:2x1[s1] T:1x1[T1] P:1x1");
    EXPECT_EQ(packed.id, o.id);
    EXPECT_EQ(packed.child[1].orderId, o.id);
    // 15 + 1 + 2 + the tip's 1; the payment of 5.
    EXPECT_EQ(money(packed.totals->items) + " " + money(packed.totals->payments), "19 -5");
    // Packing works on copies; if it added the quantities in the source rows, a second packing
    // would count them again.
    EXPECT_EQ(textOf(o), before);
}

TEST_F(OrderForPrinter, ComposedItemLinksMergeOnlyWhenThePrinterAggregates) {
    Order o = orderOfOrderForPrinter({routed("a", 1, {"P1"}), routed("b", 1, {"P1"})});
    // With equal item ids, the links to different menu rows, m1 and m2, are what is left to keep
    // the two rows apart.
    o.child[1].item->id = "item-a";
    o.child[0].composedItemReference =
        km::ComposedItemReference{.rowId = "m1", .itemId = "item-a", .blockId = "x"};
    o.child[1].composedItemReference =
        km::ComposedItemReference{.rowId = "m2", .itemId = "item-a", .blockId = "x"};
    // Without the flag the rows stay separate, so each menu keeps its own element; with it they
    // become one row of 2.
    EXPECT_EQ(packingOf(o.orderFilteredForPrinter(printerOf("P1"))), "a:1x1[a1] b:1x1[b1]");
    EXPECT_EQ(
        packingOf(o.orderFilteredForPrinter(printerOf("P1", true, {"aggregate_composed_item_elements"}))),
        "a:1x2[a1b1]");
}

TEST_F(OrderForPrinter, JoinedPrinterRulesBringInOtherPrintersRows) {
    const std::vector<OrderRow> rows = {routed("x", 1, {"P2"}), routed("y", 1, {"P1"}),
                                        routed("z", 2, {"P2"}), routed("w", 1, {"P3"}),
                                        routed("v", -1, {"P1"})};
    struct Case {
        const char* name;
        std::vector<JoinedPrinterRule> rules;
        std::function<bool(const OrderRow&)> keep;
        const char* expected;
    };
    const auto all = [](const OrderRow&) { return true; };
    // With P2 joined, x comes after y although it was entered first, since a course's own rows go
    // ahead of the joined ones. The rule with the empty list adds w from P3, but x and z are not
    // taken twice. A rule that names P4, for which the order has no row, is dropped as a whole:
    // the P2 rows do not come in either. If P1 has no row of its own, the cut stays empty.
    const Case cases[] = {
        {"no rules", {}, all, "v y"},
        {"joined after the course's own rows", {rule("P1", {"P2"})}, all, "v y x* z*"},
        {"two matching rules take a row once", {rule("P1", {"P2"}), rule("P1", {})}, all, "v y x* w* z*"},
        {"another printer's rule", {rule("P3", {"P2"})}, all, "v y"},
        {"a printer the order does not use", {rule("P1", {"P2", "P4"})}, all, "v y"},
        {"no row routed to the printer",
         {rule("P1", {"P2"})},
         [](const OrderRow& r) { return r.id == "x"; },
         ""},
    };
    for (const Case& c : cases) {
        joinRules(c.rules);
        std::vector<OrderRow> kept;
        for (const auto& r : rows)
            if (c.keep(r)) kept.push_back(r);
        EXPECT_EQ(idsOf(orderOfOrderForPrinter(kept).orderFilteredForPrinter(printerOf("P1"))), c.expected)
            << c.name;
    }

    joinRules({rule("P1", {"P2", "P3"}), rule("P9", {})});
    // The capture has to exist before the cut is made. The cut itself is thrown away here, as the
    // log alone is examined: it names the rule for P1 and leaves out the one for P9.
    LogCapture log;
    orderOfOrderForPrinter(rows).orderFilteredForPrinter(printerOf("P1"));
    EXPECT_TRUE(log.contains("Found valid JoinRule: P1 => P2,P3")) << log.text();
    EXPECT_FALSE(log.contains("P9"));
}

TEST_F(OrderForPrinter, ComposedItemsCanBeLeftOutOfTheRules) {
    OrderRow menu = routed("c", 1, {"P1"});
    // Makes c a composed item, and c is the one row that P1 has in this order.
    menu.composedItem.emplace();
    const Order o = orderOfOrderForPrinter({menu, routed("x", 1, {"P2"})});
    joinRules({rule("P1", {"P2"})});
    EXPECT_EQ(idsOf(o.orderFilteredForPrinter(printerOf("P1"))), "c x*");
    // With the switch on, c is still printed but is no longer enough to bring in the row of P2.
    Configuration::instance().doNotConsiderComposedItemInJoinedRulesEvaluation = true;
    EXPECT_EQ(idsOf(o.orderFilteredForPrinter(printerOf("P1"))), "c");
}

TEST_F(OrderForPrinter, CourseSortingFollowsThePrinterAndTheConfiguration) {
    std::vector<OrderRow> rows = {routed("a", 1, {"P1"}), routed("b", 1, {"P1"}), routed("c", 1, {"P1"}),
                                  routed("d", 1, {"P1"}), routed("e", 2, {"P1"})};
    // On order printers a missing value sorts first and equal values keep their entry order, so b
    // comes first, then c and d with 2, then a with 5. Row e has the lowest number but belongs to
    // course 2, and the course goes before the number.
    const std::optional<std::int64_t> orderings[] = {5, std::nullopt, 2, 2, 1};
    // The bill values give another sequence, d a c b within course 1, so a cut that used the wrong
    // field would be noticed.
    const std::optional<std::int64_t> billings[] = {1, 3, 2, std::nullopt, 0};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].item->orderOrdering = orderings[i];
        rows[i].item->billOrdering = billings[i];
    }
    const Order o = orderOfOrderForPrinter(rows);
    struct Case {
        const char* name;
        bool onOrder;
        bool onBill;
        Printer printer;
        const char* expected;
    };
    // Each switch works for its own kind of printer: the one for orders leaves a bill printer's
    // rows as entered, and the other way round. In the two cases with group flags the entry order
    // stays, even with both switches on.
    const Case cases[] = {
        {"no sorting", false, false, printerOf("P1"), "a b c d e"},
        {"order printer", true, false, printerOf("P1"), "b c d a e"},
        {"order sorting, bill printer", true, false, printerOf("P1", false), "a b c d e"},
        {"bill printer", false, true, printerOf("P1", false), "d a c b e"},
        {"bill sorting, order printer", false, true, printerOf("P1"), "a b c d e"},
        {"by group", true, true, printerOf("P1", true, {"sort_by_group_on_order"}), "a b c d e"},
        {"group prefix", true, true,
         printerOf("P1", false, {"prefix_group_on_order", "sort_by_group_on_bill"}), "a b c d e"},
    };
    for (const Case& c : cases) {
        // Both switches are written for each case, so none of them carries over from the case
        // before.
        Configuration::instance().enableItemSortingOnOrder = c.onOrder;
        Configuration::instance().enableItemSortingOnBill = c.onBill;
        EXPECT_EQ(idsOf(o.orderFilteredForPrinter(c.printer)), c.expected) << c.name;
    }
}

TEST_F(OrderForPrinter, TheSourceOrderStaysAsItWas) {
    Order o =
        orderOfOrderForPrinter({routed("a", 1, {"P1"}), routed("b", 1, {"P2"}), routed("c", 1, {"P1"})});
    // Gives c the item of a, so that the cut has rows to merge as well as a joined row to mark.
    o.child[2].item->id = "item-a";
    // The totals and the correction are put in place before the text is taken, so the comparison
    // at the end covers them too.
    o.total();
    o.addCorrection(km::OrderRowCorrection::create(o.child[1], km::OrderRowCorrection::kPartialEvasion,
                                                   {.integerEntity = 1, .deltaIntegerEntity = 0}));
    joinRules({rule("P1", {"P2"})});
    const std::string before = textOf(o);

    const Order cut = o.orderFilteredForPrinter(printerOf("P1"));
    EXPECT_EQ(packingOf(cut), "a:1x2[a1c1] b:1x1[b1]");
    EXPECT_EQ(idsOf(cut), "a b*");
    EXPECT_TRUE(cut.corrections.empty());
    // The joined row counts in the total: 2 of a and 1 of b, at 2 each, make 6. The correction of
    // the source order is not carried over.
    EXPECT_EQ(money(cut.totals->items), "6");
    EXPECT_EQ(textOf(o), before);
}

TEST_F(OrderForPrinter, RowsForDifferentKitchenWorkStayApart) {
    // Two margheritas of the same item; the second changed by the case.
    const auto pizza = [](const std::string& id) {
        // Both rows get the same item, course and price, so whatever keeps them apart comes from
        // the change made by the case.
        OrderRow r = routed(id, 1, {"P1"}, 1, "10");
        r.item->id = "item-margherita";
        return r;
    };
    // Takes the row by value and returns it with one ingredient of price 1 under it; without a
    // dosePercent the ingredient keeps its plain dose.
    const auto withIngredient = [](OrderRow r, std::optional<const char*> dosePercent) {
        OrderRow extra = rowOf(ProductTypes::Ingredient, 1, {.p = "1"}, "item-mozzarella");
        if (dosePercent) extra.dosePercent = dec(*dosePercent);
        return withChildren(std::move(r), {extra});
    };
    struct Case {
        const char* name;
        std::function<void(OrderRow& first, OrderRow& second)> change;
        const char* packing;
        const char* items;
    };
    // Two pizzas at 10 make 20. The ingredient of price 1 costs 1.5 at +50% and 0.5 at -50%, so
    // the mixed pair comes to 22 and the pair at +50% to 23. The total is thus the same whether
    // rows merge or not, while the packing shows that notes, dose, ingredients and progress must
    // agree. An absent list of notes counts as equal to an empty one.
    const Case cases[] = {
        {"alike", [](OrderRow&, OrderRow&) {}, "a:1x2[a1b1]", "20"},
        {"a note on one", [](OrderRow&, OrderRow& b) { b.notes = std::vector<std::string>{"allergia noci"}; },
         "a:1x1[a1] b:1x1[b1]", "20"},
        {"the same note",
         [](OrderRow& a, OrderRow& b) { a.notes = b.notes = std::vector<std::string>{"ben cotta"}; },
         "a:1x2[a1b1]", "20"},
        {"no notes and an empty list", [](OrderRow&, OrderRow& b) { b.notes = std::vector<std::string>{}; },
         "a:1x2[a1b1]", "20"},
        {"another dose", [](OrderRow&, OrderRow& b) { b.doseId = "dose-doppia"; }, "a:1x1[a1] b:1x1[b1]",
         "20"},
        {"ingredients at +50% and -50%",
         [&](OrderRow& a, OrderRow& b) {
             a = withIngredient(a, "50");
             b = withIngredient(b, "-50");
         },
         "a:1x1[a1] b:1x1[b1]", "22"},
        {"ingredients at the same dose",
         [&](OrderRow& a, OrderRow& b) {
             a = withIngredient(a, "50");
             b = withIngredient(b, "50");
         },
         "a:1x2[a1b1]", "23"},
        {"one already done",
         [](OrderRow&, OrderRow& b) {
             // A merged row has one working status, so joining a finished pizza with one still to
             // be made would lose which is which.
             b.kmWorkingStatus.setWorkingStatus(km::OrderRowWorkingStatus::kStopped);
         },
         "a:1x1[a1] b:1x1[b1]", "20"},
        {"one partly done", [](OrderRow&, OrderRow& b) { b.kmWorkingStatus.finishedQuantity = 1; },
         "a:1x1[a1] b:1x1[b1]", "20"},
    };
    for (const Case& c : cases) {
        OrderRow a = pizza("a");
        OrderRow b = pizza("b");
        c.change(a, b);
        const Order cut = orderOfOrderForPrinter({a, b}).orderFilteredForPrinter(printerOf("P1"));
        EXPECT_EQ(packingOf(cut), c.packing) << c.name;
        EXPECT_EQ(money(cut.totals->items), c.items) << c.name;
    }
    // The note reaches the kitchen on its own row.
    OrderRow noted = pizza("b");
    noted.notes = std::vector<std::string>{"allergia noci"};
    const Order cut = orderOfOrderForPrinter({pizza("a"), noted}).orderFilteredForPrinter(printerOf("P1"));
    // Stops the test here if the rows were merged, since the next lines index both of them.
    ASSERT_EQ(cut.child.size(), 2u);
    // The row without notes may have no list or an empty one; what matters is that the allergy
    // note did not spread to it.
    EXPECT_FALSE(cut.child[0].notes && !cut.child[0].notes->empty());
    EXPECT_EQ(cut.child[1].notes, noted.notes);
}

// Kept apart, every row of the cut stays under its own id and quantity; the rest of the cut is the
// same as the ticket's: the printer's rows, the joined rows marked, by course, without zero rows.
TEST_F(OrderForPrinter, RowsKeptApartAreCutLikeTheTicketWithoutMerging) {
    // Row b is equal to a except for id and quantity, which makes the pair merge in the packed cut
    // and stay two rows in the other.
    OrderRow twin = routed("a", 1, {"P1"}, 3);
    twin.id = "b";
    const Order o = orderOfOrderForPrinter({routed("a", 1, {"P1"}, 2), routed("x", 1, {"P2"}), twin,
                                            routed("z", 1, {"P1"}, 0), routed("c", -1, {"P1"})});
    joinRules({rule("P1", {"P2"})});
    const Order packed = o.orderFilteredForPrinter(printerOf("P1"));
    EXPECT_EQ(packingOf(packed), "c:-1x1[c1] a:1x5[a2b3] x:1x1[x1]");
    const Order apart = o.orderFilteredForPrinter(printerOf("P1"), Order::EqualRows::apart);
    EXPECT_EQ(packingOf(apart), "c:-1x1[c1] a:1x2[a2] b:1x3[b3] x:1x1[x1]");
    EXPECT_EQ(idsOf(apart), "c a b x*");
    // Keeping rows apart must not change the amount: packed, 1 + 5 + 1 pieces at 2 give 14, and
    // apart, 1 + 2 + 3 + 1 give the same.
    EXPECT_EQ(money(apart.totals->items), money(packed.totals->items));
    EXPECT_TRUE(apart.corrections.empty());
}
