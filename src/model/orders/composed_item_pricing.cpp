// Composed-item pricing: ComposedItem::getPrice over the member rows of an order.

#include <algorithm>
#include <string_view>

#include "foundation/ordered_map.h"
#include "model/orders/composed_item.h"
#include "model/orders/order.h"
#include "model/orders/order_total_context.h"
#include "model/orders/pricing.h"

namespace km {

namespace {

using BlockTotals = OrderedMap<std::string, Decimal>;

// The composed rows being priced, innermost last. A member row that is itself a composed item
// naming an outer one (or itself) would otherwise recurse without end.
std::vector<std::string>& rowsInProgress() {
    static std::vector<std::string> rows;
    return rows;
}

class InProgress {
  public:
    explicit InProgress(const std::string& rowId) {
        auto& rows = rowsInProgress();
        if (std::find(rows.begin(), rows.end(), rowId) != rows.end())
            throw PricingError("a composed item is priced inside itself");
        rows.push_back(rowId);
    }
    ~InProgress() { rowsInProgress().pop_back(); }
    InProgress(const InProgress&) = delete;
    InProgress& operator=(const InProgress&) = delete;
};

bool imposesParentPrice(const ComposedItemRule& rule) {
    return rule.rule == "imposeParentPrice" || rule.rule == "imposeParentPriceWithVariants";
}

bool imposesBlockPrice(const ComposedItemRule& rule) {
    return rule.rule == "imposeBlockPrice" || rule.rule == "imposeBlockPriceWithVariants" ||
           rule.rule == "imposeBlockPriceSingle" || rule.rule == "imposeBlockPriceWithVariantsSingle";
}

// The rule's own base price for the row: the positive price of its one Product entry for the
// row's price list. An entry without price list matches only a row without one, as two unset
// price lists compare equal elsewhere in row merging. None or several entries give none.
std::optional<Decimal> rulePrice(const ComposedItemRule& rule, const OrderRow& row) {
    const ItemPrice* match = nullptr;
    for (const ItemPrice& price : rule.prices) {
        if (price.when != ProductTypes::Product || price.listino != row.priceListId) continue;
        if (match) return std::nullopt;
        match = &price;
    }
    if (!match) return std::nullopt;
    return match->prezzop;
}

// Whether every block id of the entry (ids joined by "+") already has a total. Empty pieces name
// no block.
bool entryHolds(std::string_view entry, const BlockTotals& totals) {
    while (true) {
        const std::size_t plus = entry.find('+');
        const std::string_view id = entry.substr(0, plus);
        if (!id.empty() && !totals.contains(std::string(id))) return false;
        if (plus == std::string_view::npos) return true;
        entry.remove_prefix(plus + 1);
    }
}

// An empty list always holds. Several entries are alternatives: the condition holds when any one
// of them does ("+" already joins the blocks that must all be priced within one entry).
bool referredBlocksHold(const ComposedItemRule& rule, const BlockTotals& totals) {
    if (rule.referredBlocks.empty()) return true;
    return std::any_of(rule.referredBlocks.begin(), rule.referredBlocks.end(),
                       [&](const std::string& entry) { return entryHolds(entry, totals); });
}

Decimal combine(const std::string& strategy, const Decimal& base, const BlockTotals& totals) {
    const Decimal n = Decimal::fromInt64(static_cast<std::int64_t>(totals.size()));
    Decimal sum;
    for (const auto& [id, total] : totals) sum += total;
    if (strategy == "sum") return base + sum;
    if (strategy == "multiplyMax") {
        Decimal largest;  // from zero: negative totals count as zero
        for (const auto& [id, total] : totals) largest = std::max(largest, total);
        return base + n * largest;
    }
    if (strategy == "multiplyMin") {
        if (totals.empty()) return base;
        Decimal smallest = totals.begin()->second;
        for (const auto& [id, total] : totals) smallest = std::min(smallest, total);
        return base + n * smallest;
    }
    if (strategy == "avg") {
        if (totals.empty()) return base;
        return base + sum.divide(n, pricing::currencyScale());
    }
    return base;
}

}  // namespace

Decimal ComposedItem::getPrice(const OrderTotalContext& context, Order& order) const {
    const std::string rowId = context.composedItemRowId.value_or("");
    InProgress guard(rowId);

    std::vector<OrderRow*> members;
    for (OrderRow& row : order.child) {
        const auto& ref = row.composedItemReference;
        if (ref && ref->rowId && context.composedItemRowId && *ref->rowId == rowId && ref->blockId)
            members.push_back(&row);
    }

    BlockTotals totals;
    std::optional<Decimal> parentPrice;
    for (const ComposedItemBlock& block : blocks) {
        for (const ComposedItemRule& rule : block.rules) {
            if (rule.isSingle() && block.referId != block.id) continue;
            for (OrderRow* row : members) {
                if (*row->composedItemReference->blockId != block.id) continue;
                if (!row->item || !row->item->id)
                    throw PricingError("a member row of a composed item has no item id");
                if (std::find(rule.products.begin(), rule.products.end(), *row->item->id) ==
                    rule.products.end())
                    continue;
                if (!totals.contains(block.id)) totals.set(block.id, Decimal());

                OrderTotalContext rowContext = context.copy();
                rowContext.shouldZeroChildPrices = !rule.isWithVariants();
                rowContext.doNotStoreComputedRowTotal = true;
                rowContext.allowComposedItemRowCalculation = true;
                rowContext.returnComputedPrice = true;
                rowContext.ignoreQuantity = rule.isSingle();
                Decimal price = row->getPrice(rowContext, order, rulePrice(rule, *row));

                if (!referredBlocksHold(rule, totals)) continue;
                if (imposesParentPrice(rule))
                    parentPrice = std::move(price);
                else if (imposesBlockPrice(rule))
                    totals.set(block.id, std::move(price));
                else
                    totals[block.id] += price;
                if (rule.isSingle() || rule.stopProcessingOtherRules) break;
            }
        }
    }
    if (parentPrice) return *parentPrice;
    return combine(blocksComputingStrategy, context.lastItemPrice, totals);
}

}  // namespace km
