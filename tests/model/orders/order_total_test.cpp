/*
 * Builds orders from fixture rows, prices them with Order::total and checks the answer together
 * with what pricing leaves behind: the totals on the order, the fields on the rows and the
 * sequence of the rows. Amounts are compared as text, in which "-" stands for an empty value.
 * Callbacks passed to total look into its running context. The fixture resets the shared
 * Configuration around each test, so the expected numbers rest on the default departments.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "pricing_fixtures.h"

using km::Configuration;
using km::Decimal;
using km::Order;
using km::OrderRow;
using km::OrderTotalContext;
using km::ProductTypes;
using km::TipPercentageBase;
using namespace km::test;

namespace {

using OrderTotal = PricingTest;

// Reads o.totals without a check, so it must have been set before, by total or by hand.
std::string totalsOf(const Order& o) {
    return money(o.totals->items) + " " + money(o.totals->discounts) + " " + money(o.totals->payments) + " " +
           money(o.totals->change);
}

Order orderOfOrderTotal(std::vector<OrderRow> rows) {
    Order o = Order::create();
    o.addAllRows(std::move(rows));
    return o;
}

// Rows named by letters: A, B item rows, D a discount row, P a payment row, T and U tips.
OrderRow lettered(char letter, std::optional<TipPercentageBase> base) {
    // The base reaches tip rows only. Any letter without a branch of its own becomes a product at
    // 2.
    OrderRow r = letter == 'D'                    ? discountRow({.imposed = "-1"})
                 : letter == 'P'                  ? paymentRow("-5")
                 : letter == 'T' || letter == 'U' ? tipRow(base)
                                                  : rowOf(ProductTypes::Product, 1, {.p = "2"});
    // This replaces the id of the row, not that of its item, so a tip keeps the item id that
    // tipRow gave it.
    r.id = std::string(1, letter);
    return r;
}

// Only top-level rows are read, which is enough to show where a tip has moved.
std::string lettersOf(const Order& o) {
    std::string s;
    for (const auto& r : o.child) s += r.id;
    return s;
}

}  // namespace

TEST_F(OrderTotal, TotalsItemsDiscountsPaymentsAndChange) {
    struct Case {
        const char* name;
        std::vector<OrderRow> rows;
        const char* total;
        const char* totals;  // items discounts payments change
    };
    // Payments are negative amounts, so the answer is what is left to pay: 10 - 12 gives -2, which
    // is also the change, while 10 - 5 leaves 5 and no change. In the discounts case 10% of 10 for
    // two units is -2 and the separate row adds -3, hence -5, and 20 - 5 - 10 leaves 5.
    const Case cases[] = {
        {"empty", {}, "0", "0 0 0 0"},
        {"change due", {rowOf(ProductTypes::Product, 2, {.p = "5"}), paymentRow("-12")}, "-2", "10 0 -12 -2"},
        {"no change", {rowOf(ProductTypes::Product, 2, {.p = "5"}), paymentRow("-5")}, "5", "10 0 -5 0"},
        // Discounts under rows and on rows of their own.
        {"discounts",
         {withChildren(rowOf(ProductTypes::Product, 2, {.p = "10"}), {discountRow({.percent = "10"})}),
          discountRow({.imposed = "-3"}), paymentRow("-10")},
         "5",
         "20 -5 -10 0"},
        {"message and empty rows",
         {rowOf(ProductTypes::Product, 1, {.p = "4"}), OrderRow::create(1, 0, 1)},
         "4",
         "4 0 0 0"},
    };
    for (const Case& c : cases) {
        Order o = orderOfOrderTotal(c.rows);
        // total must run before totalsOf, which reads the totals it stores.
        EXPECT_EQ(money(o.total()), c.total) << c.name;
        EXPECT_EQ(totalsOf(o), c.totals) << c.name;
    }
}

TEST_F(OrderTotal, FilterTotalizerAndNetValues) {
    // 11 in the 10% department: net 10.
    Order o = orderOfOrderTotal(
        {rowOf(ProductTypes::Product, 1, {.p = "11"}), rowOf(ProductTypes::Product, 2, {.p = "2.2"})});
    EXPECT_EQ(money(o.total()), "15.4");

    // A rejected row is not priced again and adds nothing, but its stored total still counts.
    o.child[1].computedRowTotal = dec("100");
    // The second row has quantity 2 and is rejected, so the answer is 11 alone. The items total
    // still reads the planted 100 and comes to 111; pricing the row again would have put back 4.4.
    EXPECT_EQ(money(o.total({.filter = [](const OrderRow& r) { return r.quantity == 1; }})), "11");
    EXPECT_EQ(totalsOf(o), "111 0 0 0");

    // Both rows are in the 10% department: 11 gives net 10 and 2.2 gives net 2, so 10 + 2 * 2 =
    // 14. Without a filter the second row is priced again and the planted 100 is gone.
    EXPECT_EQ(money(o.total({.useNetValues = true})), "14");
    // A split payment makes net the default answer, and an explicit useNetValues still overrides
    // it.
    o.isSplitPayment = true;
    EXPECT_EQ(money(o.total()), "14");
    EXPECT_EQ(money(o.total({.useNetValues = false})), "15.4");

    // Each top row sees the order's total before it.
    std::vector<std::string> seen;
    // The order is still a split payment here, yet the second row sees 11 and not 10: the running
    // total is kept gross. The callback hands each row on to the default totalizer, so the total
    // grows as usual.
    o.total({.totalizer = [&](OrderRow& row, OrderTotalContext& ctx, Order& order) {
        seen.push_back(money(ctx.currentOrderTotal));
        return Order::defaultOrderRowTotalizer(row, ctx, order);
    }});
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "11"}));
}

TEST_F(OrderTotal, SplitPaymentDiscountTakesItsShareOfTheNetAmount) {
    Order o =
        orderOfOrderTotal({rowOf(ProductTypes::Product, 1, {.p = "11"}), discountRow({.imposed = "-1.1"})});
    // The product counts as 10 net. The discount becomes -1.1 * 0.9090 = -0.9999, which rounds to
    // -1, so 9 is left.
    o.isSplitPayment = true;
    // -1.1 times 10 / 11 (0.9090 at four decimals), rounded to cents.
    EXPECT_EQ(money(o.total()), "9");
    EXPECT_EQ(money(o.child[1].netUnitPrice), "-1");
    EXPECT_EQ(money(o.total({.useNetValues = false})), "9.9");
}

TEST_F(OrderTotal, FailureLeavesTotalsEmpty) {
    Order o = orderOfOrderTotal(
        {rowOf(ProductTypes::Product, 1, {.p = "3"}), rowOf(ProductTypes::Message, 1, {.p = "1"})});
    // Old totals are planted to show that a failed run empties them instead of leaving them to be
    // taken for current ones.
    o.totals = km::OrderTotals{dec("1"), dec("1"), dec("1"), dec("1")};
    EXPECT_THROW(o.total(), km::PricingError);
    EXPECT_EQ(totalsOf(o), "- - - -");
    // Rows priced before the failing one keep their new prices; only the totals are emptied.
    EXPECT_EQ(money(o.child[0].computedRowTotal), "3");

    // The return type is spelled out because a body that only throws would be deduced as void.
    const auto failing = [](OrderRow&, OrderTotalContext&, Order&) -> Decimal {
        throw std::runtime_error("no");
    };
    EXPECT_THROW(o.total({.totalizer = failing}), std::runtime_error);
    EXPECT_EQ(totalsOf(o), "- - - -");
}

TEST_F(OrderTotal, TipGoesAmongTheDiscounts) {
    struct Case {
        const char* rows;
        std::optional<TipPercentageBase> base;
        const char* expected;
    };
    // With afterDiscounts or no base, the tip lands right behind the last discount; with
    // beforeDiscounts, right ahead of the discount. Where there is no discount it goes ahead of
    // the payment, and with no payment either it goes to the end.
    const Case cases[] = {
        {"ADBTP", TipPercentageBase::afterDiscounts, "ADTBP"},
        {"ADBTP", std::nullopt, "ADTBP"},
        {"ADBTP", TipPercentageBase::beforeDiscounts, "ATDBP"},
        {"TADBDP", TipPercentageBase::afterDiscounts, "ADBDTP"},
        {"ABPDT", TipPercentageBase::beforeDiscounts, "ABPTD"},
        {"ATBP", std::nullopt, "ABTP"},
        {"TAB", std::nullopt, "ABT"},
        {"AB", std::nullopt, "AB"},
        // Only the first tip moves.
        {"TAUD", std::nullopt, "AUDT"},
    };
    for (const Case& c : cases) {
        std::vector<OrderRow> rows;
        for (const char* l = c.rows; *l; ++l) rows.push_back(lettered(*l, c.base));
        Order o = orderOfOrderTotal(rows);
        o.repositionTip();
        EXPECT_EQ(lettersOf(o), c.expected) << c.rows;
    }

    // The total moves it too.
    Order o = orderOfOrderTotal(
        {lettered('T', std::nullopt), lettered('A', std::nullopt), lettered('P', std::nullopt)});
    // With no discount in the order, the tip stops just ahead of the payment.
    o.total();
    EXPECT_EQ(lettersOf(o), "ATP");
}

TEST_F(OrderTotal, RunningVatAddsUpWithTheRunningNetToTheGross) {
    // Department 1 is VAT 10%, department 2 VAT 22%.
    struct Case {
        const char* name;
        std::vector<OrderRow> rows;
        bool splitPayment;
        const char* gross;
        const char* net;
        const char* vat;
    };
    // Taking VAT as the remainder of each row total keeps the sum exact even where the net is
    // rounded: 0.1525 / 1.22 = 0.125 becomes 0.13, its VAT is 0.0225, and 32.72 + 6.2325 is again
    // 38.9525. In the second case 11 - 1.1 splits into net 10 - 1 and VAT 1 - 0.1.
    const Case cases[] = {
        // Net of the row totals: 24.59 + 8 + 0.13; VAT the rest of each total: 5.41 + 0.8 + 0.0225.
        {"rows of two rates",
         {rowOf(ProductTypes::Product, 3, {.p = "10.00", .sellDepartment = 2}, "a"),
          rowOf(ProductTypes::Product, 2, {.p = "4.40", .sellDepartment = 1}, "b"),
          rowOf(ProductTypes::Product, 1, {.p = "0.1525", .sellDepartment = 2}, "c")},
         false,
         "38.9525",
         "32.72",
         "6.2325"},
        // Split payment: the discount under the row takes its part of the net and of the VAT.
        {"a discount under a row",
         {withChildren(rowOf(ProductTypes::Product, 1, {.p = "11", .sellDepartment = 1}, "a"),
                       {discountRow({.imposed = "-1.1"})})},
         true,
         "9.9",
         "9",
         "0.9"},
    };
    for (const Case& c : cases) {
        Order o = orderOfOrderTotal(c.rows);
        o.isSplitPayment = c.splitPayment;
        // Each callback overwrites these, so after total they hold the running amounts as they
        // stood after the last top row.
        std::string net, vat;
        const Decimal gross = o.total({.totalizer =
                                           [&](OrderRow& row, OrderTotalContext& ctx, Order& order) {
                                               // The default totalizer must run first, since it
                                               // adds the row to the running net and VAT read
                                               // below.
                                               const Decimal d =
                                                   Order::defaultOrderRowTotalizer(row, ctx, order);
                                               net = money(ctx.netToPay);
                                               vat = money(ctx.taxToPay);
                                               return d;
                                           },
                                       .useNetValues = false});
        EXPECT_EQ(money(gross), c.gross) << c.name;
        EXPECT_EQ(net, c.net) << c.name;
        EXPECT_EQ(vat, c.vat) << c.name;
    }
}
