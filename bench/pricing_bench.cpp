// Pricing and totalling an order of 30 rows with nested variants, percentage variants, discounts
// and a composed item, and cutting it for a printer: the road of every order the monitor shows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/decimal.h"
#include "model/orders/order.h"
#include "model/printing/printer.h"

namespace {

using km::Decimal;
using km::Order;
using km::OrderRow;
using km::ProductTypes;

// The item gets a single price entry of its own kind. The price text must parse, since the result
// is dereferenced unchecked; without a tipo the entry's stays unset.
km::Item itemOf(const std::string& id, ProductTypes kind, const char* price,
                std::vector<std::string> printers, std::optional<std::int64_t> tipo = std::nullopt) {
    km::Item item;
    item.id = id;
    item.tipo = kind;
    km::ItemPrice entry;
    entry.when = kind;
    entry.prezzop = *Decimal::parse(price);
    entry.tipo = tipo;
    entry.sellDepartment = 2;
    item.prezzo = std::vector<km::ItemPrice>{entry};
    item.stampante = std::move(printers);
    // The ordering key is the id's length: "dish-7" gives 6, "dish-12" gives 7, so many items tie.
    item.orderOrdering = static_cast<std::int64_t>(id.size());
    return item;
}

OrderRow rowOf(const std::string& itemId, ProductTypes kind, const char* price, std::int64_t block,
               std::int64_t level, std::vector<std::string> printers, std::optional<std::int64_t> tipo = {}) {
    // The third argument stays between 1 and 3: blocks 1, 2 and 3 give 2, 3 and 1.
    OrderRow r = OrderRow::create(block, level, 1 + block % 3);
    r.productType = kind;
    r.item = itemOf(itemId, kind, price, std::move(printers), tipo);
    return r;
}

// 25 dishes over three courses and two printers, each with two variants (one a percentage, one
// with an ingredient below it), a few repeated so that packing merges them; a composed menu with
// three member rows; a percentage discount.
Order benchOrder() {
    Order order = Order::create();
    for (int i = 0; i < 25; ++i) {
        // Odd i goes to "Cucina" (12 dishes), even i to "Pizzeria" (13).
        const std::vector<std::string> printers{i % 2 ? "Cucina" : "Pizzeria"};
        const std::int64_t block = i % 3 + 1;
        // Ids 0 to 4 come back at i = 20 to 24 with the same printer, variants and ingredient,
        // since 20 is a multiple of 2, 4 and 5, but in another block: dish-0 is in block 1, then
        // in 3.
        OrderRow dish =
            rowOf("dish-" + std::to_string(i % 20), ProductTypes::Product, "8.5", block, 0, printers);
        OrderRow extra =
            rowOf("var-" + std::to_string(i % 4), ProductTypes::Variant, "1.2", block, 1, printers);
        // The ingredient has to be attached before the next statement, which copies extra into the
        // dish.
        extra.child = std::vector<OrderRow>{
            rowOf("ingr-" + std::to_string(i % 5), ProductTypes::Ingredient, "0.5", block, 2, printers)};
        // The final 2 becomes the price entry's tipo, which the other rows leave unset; the "10"
        // is this variant's percentage.
        dish.child = std::vector<OrderRow>{
            extra, rowOf("pct-" + std::to_string(i % 2), ProductTypes::Variant, "10", block, 1, printers, 2)};
        order.child.push_back(std::move(dish));
    }

    OrderRow menu = rowOf("menu", ProductTypes::Product, "15", 1, 0, {"Cucina"});
    km::ComposedItem composed;
    // Leaves exactly the three blocks added below, whatever a new ComposedItem starts with.
    composed.blocks.clear();
    for (const char* id : {"antipasto", "primo", "dolce"}) {
        km::ComposedItemBlock block(id);
        km::ComposedItemRule rule;
        rule.rule = "addPriceToBlockWithVariants";
        rule.products = {std::string("m-") + id};
        block.rules = {rule};
        composed.blocks.push_back(block);
    }
    menu.composedItem = composed;
    order.child.push_back(menu);
    for (const char* id : {"antipasto", "primo", "dolce"}) {
        OrderRow member = rowOf(std::string("m-") + id, ProductTypes::Product, "2", 1, 0, {"Cucina"});
        member.composedItemReference = km::ComposedItemReference{
            .rowId = order.child.back().id, .itemId = std::string("m-") + id, .blockId = id};
        order.child.push_back(member);
    }

    // This row gets no item, only a payment line that carries the 10 percent discount.
    OrderRow discount = OrderRow::create(1, 0, 1);
    km::BillPayment line = km::BillPayment::create();
    km::Discount d;
    d.isPercentage = true;
    d.value = Decimal(10);
    line.discount = d;
    discount.payment = line;
    order.child.push_back(discount);
    return order;
}

// The order is built once, before the loop, so only total() is timed; DoNotOptimize keeps the
// unused result from being dropped.
void BM_OrderTotal(benchmark::State& state) {
    Order order = benchOrder();
    for (auto _ : state) benchmark::DoNotOptimize(order.total());
}
BENCHMARK(BM_OrderTotal);

void BM_OrderFilteredForPrinter(benchmark::State& state) {
    const Order order = benchOrder();
    // The name matches the printer given to the odd dishes, the menu and its member rows.
    const km::Printer printer({.name = "Cucina", .isOrderPrinter = true});
    for (auto _ : state) benchmark::DoNotOptimize(order.orderFilteredForPrinter(printer));
}
BENCHMARK(BM_OrderFilteredForPrinter);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
