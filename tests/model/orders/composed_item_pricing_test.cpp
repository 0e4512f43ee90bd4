#include <gtest/gtest.h>

#include "pricing_fixtures.h"

using km::ComposedItem;
using km::ComposedItemBlock;
using km::ComposedItemRule;
using km::Configuration;
using km::Order;
using km::OrderRow;
using km::OrderTotalContext;
using km::ProductTypes;
using namespace km::test;

namespace {

using ComposedPricing = PricingTest;

struct Member {
    std::string block;
    std::string item;
    const char* price;
    std::int64_t quantity = 1;
};

ComposedItemRule ruleFor(std::vector<std::string> products,
                         std::string kind = "addPriceToBlockWithVariants") {
    ComposedItemRule r;
    r.products = std::move(products);
    r.rule = std::move(kind);
    return r;
}

ComposedItemBlock blockOf(const std::string& id, std::vector<ComposedItemRule> rules) {
    ComposedItemBlock b(id);
    b.rules = std::move(rules);
    return b;
}

// A composed item with one adding rule per block for every product of the members.
ComposedItem composedOf(const std::vector<std::string>& blockIds, std::vector<std::string> products,
                        std::string strategy = "sum") {
    ComposedItem ci;
    ci.blocks.clear();
    for (const auto& id : blockIds) ci.blocks.push_back(blockOf(id, {ruleFor(products)}));
    ci.blocksComputingStrategy = std::move(strategy);
    return ci;
}

OrderRow memberRow(const Member& m) {
    OrderRow r = rowOf(ProductTypes::Product, m.quantity, {.p = m.price}, m.item);
    r.composedItemReference =
        km::ComposedItemReference{.rowId = "menu", .itemId = m.item, .blockId = m.block};
    return r;
}

// The order: the composed row "menu" priced 10 of its own, then the member rows.
Order orderOfComposedItemPricing(const ComposedItem& ci, const std::vector<Member>& members) {
    Order order = Order::create();
    OrderRow menu = rowOf(ProductTypes::Product, 1, {.p = "10"}, "menu-item");
    menu.id = "menu";
    menu.composedItem = ci;
    order.child.push_back(menu);
    for (const auto& m : members) order.child.push_back(memberRow(m));
    return order;
}

OrderTotalContext contextFor(const char* base = "10") {
    OrderTotalContext ctx = OrderTotalContext::create(false);
    ctx.composedItemRowId = "menu";
    ctx.lastItemPrice = dec(base);
    return ctx;
}

std::string priceOf(Order& order) {
    const ComposedItem ci = *order.child[0].composedItem;
    return money(ci.getPrice(contextFor(), order));
}

std::vector<std::string> allItems() {
    return {"a", "b", "c", "d", "e", "f", "g", "h"};
}

}  // namespace

TEST_F(ComposedPricing, StrategiesCombineTheBlockTotals) {
    const std::vector<Member> fiveAndFour = {{"b1", "a", "5"}, {"b2", "b", "4"}};
    struct Case {
        const char* strategy;
        std::vector<Member> members;
        const char* expected;
    };
    std::vector<Member> oneOfEight = {{"b1", "a", "1"}};
    for (const char* b : {"b2", "b3", "b4", "b5", "b6", "b7", "b8"}) oneOfEight.push_back({b, "b", "0"});
    const Case cases[] = {
        {"sum", {}, "10"},
        {"multiplyMax", {}, "10"},
        {"multiplyMin", {}, "10"},
        {"avg", {}, "10"},
        {"sum", fiveAndFour, "19"},
        {"multiplyMax", fiveAndFour, "20"},
        {"multiplyMin", fiveAndFour, "18"},
        {"avg", fiveAndFour, "14.5"},
        {"somma", fiveAndFour, "10"},
        // An average that does not end is cut to the currency decimals; one that ends is exact.
        {"avg", {{"b1", "a", "10"}, {"b2", "b", "0"}, {"b3", "c", "0"}}, "13.33"},
        {"avg", {{"b1", "a", "-10"}, {"b2", "b", "0"}, {"b3", "c", "0"}}, "6.67"},
        {"avg", oneOfEight, "10.125"},
        // The largest total starts at zero.
        {"multiplyMax", {{"b1", "a", "-3"}}, "10"},
        {"multiplyMin", {{"b1", "a", "-3"}}, "7"},
        // Two rows of one block add up their prices, not their totals.
        {"sum", {{"b1", "a", "2"}, {"b1", "b", "3", 2}}, "15"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> blocks;
        for (const char* b : {"b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8"}) blocks.push_back(b);
        Order order = orderOfComposedItemPricing(composedOf(blocks, allItems(), c.strategy), c.members);
        EXPECT_EQ(priceOf(order), c.expected) << c.strategy << " with " << c.members.size() << " members";
    }
}

TEST_F(ComposedPricing, ReferredBlocksMustBePricedFirst) {
    // Blocks b1 (6) and b2 (1) come first; b3's rule names the blocks it needs. A dropped row
    // leaves its block at zero, which counts among the blocks.
    struct Case {
        std::vector<std::string> referred;
        const char* sum;
        const char* multiplyMin;
    };
    const Case cases[] = {
        {{}, "19", "13"},
        {{"b1"}, "19", "13"},
        {{"b1+b2"}, "19", "13"},
        {{"b1+b2+b1"}, "19", "13"},
        {{"b1+b9"}, "17", "10"},
        {{"b9", "b2"}, "19", "13"},  // any entry that holds is enough
        {{"b9", "b8+b1"}, "17", "10"},
        {{"b1++"}, "19", "13"},  // empty pieces name no block
        {{"b3"}, "19", "13"},    // its own block has its entry by then
    };
    for (const Case& c : cases) {
        for (const char* strategy : {"sum", "multiplyMin"}) {
            ComposedItem ci = composedOf({"b1", "b2", "b3"}, allItems(), strategy);
            ci.blocks[2].rules[0].referredBlocks = c.referred;
            Order order =
                orderOfComposedItemPricing(ci, {{"b1", "a", "6"}, {"b2", "b", "1"}, {"b3", "c", "2"}});
            EXPECT_EQ(priceOf(order), std::string(strategy) == "sum" ? c.sum : c.multiplyMin)
                << strategy << " " << (c.referred.empty() ? "" : c.referred[0]);
        }
    }
}

TEST_F(ComposedPricing, RuleKinds) {
    struct Case {
        const char* name;
        std::vector<ComposedItemRule> rules;
        const char* expected;
        const char* totalOfA;  // the row total of the first member row
    };
    ComposedItemRule stopping = ruleFor({"a", "b"});
    stopping.stopProcessingOtherRules = true;
    const Case cases[] = {
        // The last row of an impose-parent rule is the price, base and blocks apart.
        {"impose parent", {ruleFor({"a", "b"}, "imposeParentPriceWithVariants")}, "3", "10"},
        // Without variants and without a price of the rule's own the rows price at zero.
        {"impose parent without variants", {ruleFor({"a", "b"}, "imposeParentPrice")}, "0", "0"},
        {"impose parent with variants",
         {ruleFor({"b"}, "imposeParentPriceWithVariants"), ruleFor({"a"})},
         "3",
         "10"},
        {"impose block",
         {ruleFor({"a", "b", "c"}), ruleFor({"b"}, "imposeBlockPriceWithVariants")},
         "13",
         "10"},
        // A single rule takes the first matching row only, its total without the quantity.
        {"single", {ruleFor({"a", "b"}, "addPriceToBlockWithVariantsSingle")}, "15", "5"},
        // The stopping rule takes a only; the next rule still takes c.
        {"stop", {stopping, ruleFor({"c"})}, "16", "10"},
        {"no matching product", {ruleFor({"z"})}, "10", "-"},
        {"no rules", {}, "10", "-"},
    };
    for (const Case& c : cases) {
        ComposedItem ci;
        ci.blocks = {blockOf("b1", c.rules)};
        Order order =
            orderOfComposedItemPricing(ci, {{"b1", "a", "5", 2}, {"b1", "b", "3"}, {"b1", "c", "1", 5}});
        EXPECT_EQ(priceOf(order), c.expected) << c.name;
        EXPECT_EQ(money(order.child[1].computedRowTotal), c.totalOfA) << c.name;
    }

    // A single rule on a block that refers to another block is skipped.
    ComposedItem ci;
    ci.blocks = {blockOf("b1", {ruleFor({"a"}, "addPriceToBlockWithVariantsSingle")})};
    ci.blocks[0].referId = "b0";
    Order order = orderOfComposedItemPricing(ci, {{"b1", "a", "5"}});
    EXPECT_EQ(priceOf(order), "10");
}

TEST_F(ComposedPricing, RulePricesAndVariantsOfMemberRows) {
    ComposedItemRule plain = ruleFor({"a"}, "addPriceToBlock");
    km::ItemPrice entry;
    entry.when = ProductTypes::Product;
    entry.prezzop = dec("2.5");
    plain.prices = {entry};

    ComposedItem ci;
    ci.blocks = {blockOf("b1", {plain})};
    Order order = orderOfComposedItemPricing(ci, {{"b1", "a", "5", 2}});
    order.child[1] = withChildren(order.child[1], {rowOf(ProductTypes::Variant, 1, {.p = "1"}, "v")});
    // Without variants: the rule's own price for a row without price list, children at zero.
    EXPECT_EQ(priceOf(order), "12.5");
    EXPECT_EQ(summary(order.child[1]), "0/2.5/5 (0/0/0)");

    // Another price list, or two entries for it, give no rule price: a rule without variants
    // then prices the row at zero.
    order.child[1].priceListId = "L2";
    EXPECT_EQ(priceOf(order), "10");
    order.child[1].priceListId.reset();
    ci.blocks[0].rules[0].prices = {entry, entry};
    EXPECT_EQ(money(ci.getPrice(contextFor(), order)), "10");

    // With variants the member row keeps its item price and its children.
    ci.blocks[0].rules[0].rule = "addPriceToBlockWithVariants";
    ci.blocks[0].rules[0].prices.clear();
    EXPECT_EQ(money(ci.getPrice(contextFor(), order)), "16");
    EXPECT_EQ(summary(order.child[1]), "5/6/12 (1/1/1)");
}

TEST_F(ComposedPricing, TheComposedRowTakesItsMembersPrice) {
    Order order = orderOfComposedItemPricing(composedOf({"b1", "b2"}, allItems()),
                                             {{"b1", "a", "5"}, {"b2", "b", "4", 2}});
    order.child[0].quantity = 2;
    OrderTotalContext ctx = OrderTotalContext::create(false);
    EXPECT_EQ(money(order.child[0].getPrice(ctx, order)), "38");
    EXPECT_EQ(summary(order.child[0]), "19/19/38");
    EXPECT_EQ(summary(order.child[2]), "4/4/8");

    // An imposed price stands for the composition.
    order.child[0].imposedPrice = dec("12");
    ctx = OrderTotalContext::create(false);
    EXPECT_EQ(money(order.child[0].getPrice(ctx, order)), "24");
}

TEST_F(ComposedPricing, MemberRowsWithoutItemIdAndLoopsFail) {
    for (bool withItem : {false, true}) {
        Order order = orderOfComposedItemPricing(composedOf({"b1"}, allItems()), {{"b1", "a", "5"}});
        if (withItem)
            order.child[1].item->id.reset();
        else
            order.child[1].item.reset();
        EXPECT_THROW(priceOf(order), km::PricingError) << withItem;
    }

    // A composed row among its own members.
    Order order = orderOfComposedItemPricing(composedOf({"b1"}, {"menu-item"}), {});
    order.child[0].composedItemReference =
        km::ComposedItemReference{.rowId = "menu", .itemId = "menu-item", .blockId = "b1"};
    OrderTotalContext ctx = OrderTotalContext::create(false);
    EXPECT_THROW(order.child[0].getPrice(ctx, order), km::PricingError);
    // The failure leaves nothing behind: a plain composition prices again.
    Order plain = orderOfComposedItemPricing(composedOf({"b1"}, allItems()), {{"b1", "a", "5"}});
    EXPECT_EQ(priceOf(plain), "15");
}
