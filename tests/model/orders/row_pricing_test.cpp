/*
 * Prices single rows through getPrice and checks the unit price, computed price and row total it
 * writes into the row and its children, the amount it answers, and the net and VAT it adds to the
 * context. Rows are first placed in an order, because getPrice takes both the context and the
 * order and changes the stored row. Some cases change the shared Configuration, which is reset
 * between cases and around each test. The remaining tests cover failures, VAT departments, weights
 * and discounted prices.
 */
#include <gtest/gtest.h>

#include <functional>

#include "pricing_fixtures.h"

#include "model/catalogue/sell_department.h"

using km::Configuration;
using km::Decimal;
using km::Order;
using km::OrderRow;
using km::OrderTotalContext;
using km::ProductTypes;
using namespace km::test;

namespace {

using PricingRow = PricingTest;

// The price is per itemScale unit, while the weight is given in weightScale: 250 Gr of an item
// priced 12 per Kg is 0.25 * 12 = 3. The row total is rounded to cents, halves away from zero, so
// 0.25 * 4.02 = 1.005 gives 1.01 and -1.005 gives -1.01. The unit price stays unweighted.
OrderRow weighed(const char* itemScale, const char* weight, const char* weightScale, std::int64_t quantity,
                 const Entry& e) {
    OrderRow r = rowOf(ProductTypes::Product, quantity, e);
    // extraProps is optional and has to exist before its flags can be set.
    r.item->extraProps.emplace();
    r.item->extraProps->aPeso = true;
    r.item->scalaPeso = itemScale;
    r.weight = km::OrderRowWeight{dec(weight), weightScale};
    return r;
}

// Each way of dosing gives its own price. A dose id alone takes prezzom, 0.3. A percentage changes
// prezzop by that share: 50 gives 1 + 0.5 and -50 gives 1 - 0.5.
OrderRow ingredient(std::optional<const char*> dosePercent, bool withDose) {
    OrderRow r = rowOf(ProductTypes::Ingredient, 1, {.p = "1", .m = "0.3"});
    if (dosePercent) r.dosePercent = dec(*dosePercent);
    if (withDose) r.doseId = "dose-1";
    return r;
}

// The item price 9 and the variant price 2 are there to be ignored: neither may show up in the
// result once a price is imposed.
OrderRow imposed(const char* price, std::int64_t quantity) {
    OrderRow r = withChildren(rowOf(ProductTypes::Product, quantity, {.p = "9"}),
                              {rowOf(ProductTypes::Variant, 1, {.p = "2"})});
    r.imposedPrice = dec(price);
    return r;
}

// The row priced alone in a fresh context: its summary and what getPrice answered.
std::string priced(OrderRow row) {
    // The row is moved into the order before pricing and the summary is read from that stored row,
    // since getPrice writes its results there. A new context for each call keeps running amounts
    // from carrying over.
    Order order = Order::create();
    order.child.push_back(std::move(row));
    OrderTotalContext ctx = OrderTotalContext::create(false);
    const Decimal answer = order.child[0].getPrice(ctx, order);
    return summary(order.child[0]) + " = " + money(answer);
}

}  // namespace

TEST_F(PricingRow, PricesByKindQuantityAndChildren) {
    struct Case {
        const char* name;
        // Built on demand, so the row is created after the case's configuration has been applied.
        std::function<OrderRow()> row;
        std::function<void(Configuration&)> configure;
        const char* expected;  // unit/computed/total (children) = answer
    };
    // A case that needs no setting still needs a callable, because calling an empty std::function
    // throws.
    const auto none = [](Configuration&) {};
    const Case cases[] = {
        {"product", [] { return rowOf(ProductTypes::Product, 2, {.p = "5.00", .m = "4.00"}); }, none,
         "5/5/10 = 10"},
        // A negative quantity takes prezzom; its absolute value multiplies.
        {"negative product", [] { return rowOf(ProductTypes::Product, -2, {.p = "5.00", .m = "4.00"}); },
         none, "4/4/8 = 8"},
        {"negative variant refused", [] { return rowOf(ProductTypes::Variant, -1, {.p = "2", .m = "1"}); },
         [](Configuration& c) { c.isNegativeVariantQuantityAllowed = false; }, "2/2/0 = 0"},
        {"negative variant allowed", [] { return rowOf(ProductTypes::Variant, -1, {.p = "2", .m = "1"}); },
         none, "1/1/1 = 1"},
        // Percentage variants: the second sees the parent's price plus the first one's total.
        {"variant percentages",
         [] {
             // The first variant is 10% of 8, or 0.8; the second is 10% of 8.8, or 0.88. Both are
             // added to the computed price, 9.68, while the unit price stays 8.
             return withChildren(rowOf(ProductTypes::Product, 1, {.p = "8.00"}),
                                 {rowOf(ProductTypes::Variant, 1, {.p = "10", .tipo = 2}, "v1"),
                                  rowOf(ProductTypes::Variant, 1, {.p = "10", .tipo = 2}, "v2")});
         },
         none, "8/9.68/9.68 (0.8/0.8/0.8, 0.88/0.88/0.88) = 9.68"},
        {"dose price", [] { return ingredient(std::nullopt, true); }, none, "0.3/0.3/0.3 = 0.3"},
        {"dose plus half", [] { return ingredient("50", false); }, none, "1.5/1.5/1.5 = 1.5"},
        {"dose minus half", [] { return ingredient("-50", false); }, none, "0.5/0.5/0.5 = 0.5"},
        {"tag and from other printer", [] { return rowOf(ProductTypes::FromOtherPrinter, 3, {.p = "1.1"}); },
         none, "1.1/1.1/3.3 = 3.3"},
        {"no price entry",
         [] {
             // An item with no price list at all is priced at zero and does not fail.
             OrderRow r = rowOf(ProductTypes::Product, 2);
             r.item->prezzo.reset();
             return r;
         },
         none, "0/0/0 = 0"},
        // An imposed price: zero for quantity zero; the children are priced at zero.
        {"imposed, quantity zero", [] { return imposed("3.00", 0); }, none, "0/0/0 (0/0/0) = 0"},
        {"imposed", [] { return imposed("3.00", 1); }, none, "3/3/3 (0/0/0) = 3"},
        {"weighed in grams for kilos", [] { return weighed("Kg", "250", "Gr", 1, {.p = "12"}); }, none,
         "12/12/3 = 3"},
        {"weighed in kilos for hectograms", [] { return weighed("Hg", "1", "Kg", 1, {.p = "1.5"}); }, none,
         "1.5/1.5/15 = 15"},
        {"weighed total rounds up", [] { return weighed("Kg", "250", "Gr", 1, {.p = "4.02"}); }, none,
         "4.02/4.02/1.01 = 1.01"},
        {"weighed total rounds away from zero", [] { return weighed("Kg", "250", "Gr", -1, {.m = "-4.02"}); },
         none, "-4.02/-4.02/-1.01 = -1.01"},
        // Discounts before see the unit price; after see it plus the discounts so far per unit,
        // 10 / 3 cut to four decimals: 6.6667 for three units, all of it off.
        {"discounts before and after",
         [] {
             // The discounts before come to -3 and -7, so -10 over 3 units is -3.3333 each. That
             // leaves 6.6667, and 100% of it for three units is -20.0001. The row's own total and
             // the answer stay at 30: getPrice records discounts on their rows without taking them
             // off.
             return withChildren(
                 rowOf(ProductTypes::Product, 3, {.p = "10"}),
                 {discountRow({.percent = "10", .applyBefore = true}),
                  discountRow({.imposed = "-7", .applyBefore = true}), discountRow({.percent = "100"})});
         },
         [](Configuration& c) { c.currencyDecimalPrecision = 4; },
         "10/10/30 (-/-3/-3, -/-7/-7, -/-20.0001/-20.0001) = 30"},
        {"negative children refused",
         [] {
             // Refused children are left out of the parent's price, and their unit and computed
             // prices become zero, but their row totals keep the negative amounts.
             return withChildren(rowOf(ProductTypes::Product, 1, {.p = "5.00"}),
                                 {rowOf(ProductTypes::Variant, 1, {.p = "-0.6"}, "v1"),
                                  rowOf(ProductTypes::Variant, 1, {.p = "-0.4"}, "v2")});
         },
         none, "5/5/5 (0/0/-0.6, 0/0/-0.4) = 5"},
        {"negative children allowed",
         [] {
             // With the setting on, the negative variant lowers the parent: 5 - 0.6 = 4.4.
             return withChildren(rowOf(ProductTypes::Product, 1, {.p = "5.00"}),
                                 {rowOf(ProductTypes::Variant, 1, {.p = "-0.6"}, "v1")});
         },
         [](Configuration& c) { c.isNegativeSublevelPriceAllowed = true; },
         "5/4.4/4.4 (-0.6/-0.6/-0.6) = 4.4"},
        {"level-locked child",
         [] {
             // The locked child's 7 takes the place of the parent's 5 as the computed price,
             // giving 2 * 7 = 14. The other variant is still priced on its own row, but its 1 is
             // not added.
             return withChildren(rowOf(ProductTypes::Product, 2, {.p = "5.00"}),
                                 {rowOf(ProductTypes::Variant, 1, {.p = "7.00", .levelLock = true}, "v1"),
                                  rowOf(ProductTypes::Variant, 1, {.p = "1"}, "v2")});
         },
         none, "5/7/14 (7/7/7, 1/1/1) = 14"},
        {"composed member row",
         [] {
             // A row that refers to a composed item keeps its unit price for display, but its
             // computed price and total are zero.
             OrderRow r = rowOf(ProductTypes::Product, 1, {.p = "4"});
             r.composedItemReference =
                 km::ComposedItemReference{.rowId = "menu", .itemId = "m", .blockId = "b1"};
             return r;
         },
         none, "4/0/0 = 0"},
        {"magnetic link",
         [] {
             // A link to another row through the magnetic context has the same effect as a
             // composed item reference.
             OrderRow r = rowOf(ProductTypes::Product, 1, {.p = "4"});
             r.magneticItemContext.emplace();
             r.magneticItemContext->rowId = "magnet-row";
             return r;
         },
         none, "4/0/0 = 0"},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole test, not for each case, so without this reset one case's
        // settings would reach the next.
        Configuration::resetForTests();
        c.configure(Configuration::instance());
        EXPECT_EQ(priced(c.row()), c.expected) << c.name;
    }
}

TEST_F(PricingRow, ComposedMemberRowKeepsItsPriceWhereAllowed) {
    Order order = Order::create();
    OrderRow r = rowOf(ProductTypes::Product, 2, {.p = "4"});
    r.composedItemReference = km::ComposedItemReference{.rowId = "menu", .itemId = "m", .blockId = "b1"};
    order.child.push_back(r);
    OrderTotalContext ctx = OrderTotalContext::create(false);
    // This flag lifts the zeroing seen in the composed member case, so the row gets 4 per unit and
    // 8 in total.
    ctx.allowComposedItemRowCalculation = true;
    // Makes getPrice answer the computed price per unit, 4, in place of the row total, 8.
    ctx.returnComputedPrice = true;
    EXPECT_EQ(money(order.child[0].getPrice(ctx, order)), "4");
    EXPECT_EQ(summary(order.child[0]), "4/4/8");
    // Related to another row: no net amount or VAT of its own.
    EXPECT_EQ(money(ctx.netToPay), "0");
}

TEST_F(PricingRow, KindsWithoutPriceFailWithTheirName) {
    for (ProductTypes kind : {ProductTypes::Message, ProductTypes::CompositionMember,
                              ProductTypes::ProductDiscount, ProductTypes::Invalid}) {
        Order order = Order::create();
        OrderRow r = rowOf(kind, 1, {.p = "2"});
        // Old prices are planted to show that they are cleared even when pricing fails.
        r.computedPrice = dec("1");
        r.unitPrice = dec("1");
        r.computedRowTotal = dec("1");
        order.child.push_back(r);
        OrderTotalContext ctx = OrderTotalContext::create(false);
        // A plain try block is used because the message is checked as well as the type. The
        // ADD_FAILURE after the call keeps a kind that prices without an error from passing
        // unnoticed.
        try {
            order.child[0].getPrice(ctx, order);
            ADD_FAILURE() << km::productTypeText(kind) << " priced";
        } catch (const km::PricingError& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid product type " + km::productTypeText(kind));
        }
        EXPECT_EQ(summary(order.child[0]), "-/-/-") << km::productTypeText(kind);
        // The same row priced at zero inside an imposed price is no failure.
        ctx.shouldZeroChildPrices = true;
        EXPECT_EQ(money(order.child[0].getPrice(ctx, order)), "0");
    }
    // The loop builds its expected message with productTypeText itself, so the literal text is
    // pinned once here.
    EXPECT_EQ(km::productTypeText(ProductTypes::Message), "ProductTypes.Message");
}

TEST_F(PricingRow, VatComesFromTheDepartmentOfThePriceEntry) {
    Order order = Order::create();
    // Department 2 has 22% VAT, so 12.2 splits into 10 net and 2.2 VAT. The row stores these per
    // unit, and the context receives them for both units: 20 and 4.4.
    order.child.push_back(rowOf(ProductTypes::Product, 2, {.p = "12.2", .sellDepartment = 2}));
    OrderTotalContext ctx = OrderTotalContext::create(false);
    order.child[0].getPrice(ctx, order);
    const OrderRow& r = order.child[0];
    // ASSERT stops the test here if no department was set, since the next line dereferences it.
    ASSERT_TRUE(r.sellDepartment);
    EXPECT_EQ(r.sellDepartment->id, 2);
    EXPECT_EQ(money(r.netUnitPrice) + " " + money(r.taxValue) + " " + money(r.taxRate), "10 2.2 22");
    EXPECT_EQ(money(ctx.netToPay) + " " + money(ctx.taxToPay), "20 4.4");

    // An unknown department falls back to the first of the list.
    order.child[0].item->prezzo->front().sellDepartment = 99;
    // The context adds up across calls, so the second pricing starts with a new one.
    ctx = OrderTotalContext::create(false);
    order.child[0].getPrice(ctx, order);
    EXPECT_EQ(order.child[0].sellDepartment->id, 1);
}

TEST_F(PricingRow, WithoutDepartmentsTheRowHasNoVat) {
    // The fixture's TearDown brings the departments back for later tests.
    Configuration::instance().sellDepartments.clear();
    Order order = Order::create();
    OrderRow r = rowOf(ProductTypes::Product, 2, {.p = "5"});
    // A department left from an earlier pricing must be removed, not kept, when the configuration
    // offers none.
    r.sellDepartment = km::SellDepartment("old", 1, false, "10");
    order.child.push_back(r);
    OrderTotalContext ctx = OrderTotalContext::create(false);
    // The price itself does not depend on VAT: 2 * 5 is still 10, while the running net and VAT
    // stay at zero.
    EXPECT_EQ(money(order.child[0].getPrice(ctx, order)), "10");
    EXPECT_FALSE(order.child[0].sellDepartment);
    EXPECT_FALSE(order.child[0].taxRate || order.child[0].netUnitPrice || order.child[0].taxValue);
    EXPECT_EQ(money(ctx.netToPay) + " " + money(ctx.taxToPay), "0 0");
}

TEST_F(PricingRow, UnreadableVatRateReachesTheCaller) {
    // The rate is a word instead of digits, so it cannot be read as a number. The department
    // itself is found; the failure comes from its rate.
    Configuration::instance().sellDepartments = {km::SellDepartment("rotto", 1, false, "dieci")};
    Order order = Order::create();
    order.child.push_back(rowOf(ProductTypes::Product, 1, {.p = "5"}));
    OrderTotalContext ctx = OrderTotalContext::create(false);
    EXPECT_THROW(order.child[0].getPrice(ctx, order), km::VatRateError);
    // total lets the same error through and leaves its totals present but empty, which is why they
    // can be dereferenced below.
    EXPECT_THROW(order.total(), km::VatRateError);
    EXPECT_EQ(money(order.totals->items), "-");
}

TEST_F(PricingRow, EntityAndScales) {
    // Names match by exact case: "Kg" is 1000 grams, while "kg" is unknown and gives no value, as
    // does a missing scale.
    const std::pair<std::optional<std::string>, std::optional<std::int64_t>> scales[] = {
        {"Kg", 1000}, {"Hg", 100}, {"Gr", 1}, {"kg", std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& [scale, grams] : scales) EXPECT_EQ(OrderRow::mapScaleToGram(scale), grams);

    // Unknown units count as one gram; the quantity multiplies.
    EXPECT_EQ(money(weighed("Libbra", "3", "Kg", 2, {}).entity()), "6000");
    // Weight in grams divided by the grams of the item's scale: 1 / 1000 = 0.001, which is not
    // rounded to cents. In the case above, 3 Kg is 3000 grams over 1, times a quantity of 2.
    EXPECT_EQ(money(weighed("Kg", "1", "Gr", 1, {}).entity()), "0.001");
    OrderRow noWeight = weighed("Kg", "1", "Gr", 1, {});
    // A weight whose value is missing gives no entity at all, not zero.
    noWeight.weight->weight.reset();
    EXPECT_EQ(money(noWeight.entity()), "-");
    // A discount row answers its quantity, while a product that is not sold by weight has no
    // entity.
    EXPECT_EQ(money(discountRow({.percent = "5"}, 3).entity()), "3");
    EXPECT_EQ(money(rowOf(ProductTypes::Product, 3).entity()), "-");
}

TEST_F(PricingRow, DiscountedPriceAddsTheDiscountsAndCopiesStartAtZero) {
    Order order = Order::create();
    order.child.push_back(
        withChildren(rowOf(ProductTypes::Product, 2, {.p = "10"}),
                     {discountRow({.percent = "10", .applyBefore = true}), discountRow({.percent = "50"})}));
    // No getPrice call comes first: getDiscountedPrice works from a row that has not been priced
    // yet.
    OrderTotalContext ctx = OrderTotalContext::create(false);
    // 20, less 2 before (10% of 10 for 2), less 9 after (half of 10 - 1 for 2).
    EXPECT_EQ(money(order.child[0].getDiscountedPrice(ctx, order)), "9");
    EXPECT_EQ(money(order.child[0].discountsBeforeTotal) + " " + money(order.child[0].discountsAfterTotal),
              "-2 -9");
    // The copy's discount totals are zero, not empty, so the amounts gathered on the source row
    // are not counted again in the copy.
    const OrderRow copy = order.child[0].copy();
    EXPECT_EQ(money(copy.discountsBeforeTotal) + " " + money(copy.discountsAfterTotal), "0 0");
}
