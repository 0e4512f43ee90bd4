// The order total: the pricing pass over the top rows, the totals and the tip's place.

#include <algorithm>

#include "model/orders/order.h"
#include "model/orders/order_total_context.h"
#include "model/orders/pricing.h"

namespace km {

// The totalizer that _totalize uses when the options bring none.
Decimal Order::defaultOrderRowTotalizer(OrderRow& row, OrderTotalContext& context, Order& order) {
    return row.getDiscountedPrice(context, order);
}

// Moves the first tip row to where its base is right, because _totalize prices the rows in list
// order and hands each one the total so far. With rows A, D1, D2, B, where D1 and D2 are
// discounts, a beforeDiscounts tip goes before D1 and another tip goes between D2 and B. Without
// discounts it goes before the first payment, or last.
void Order::repositionTip() {
    const auto tip = std::find_if(child.begin(), child.end(), [](const OrderRow& r) { return r.isTip(); });
    if (tip == child.end()) return;
    OrderRow row = std::move(*tip);
    // Erasing invalidates iterators, so the searches for the new place come after it.
    child.erase(tip);

    auto place = child.end();
    const auto firstDiscount = std::find_if(child.begin(), child.end(), pricing::isDiscountRow);
    if (firstDiscount != child.end()) {
        if (row.tipPercentageBase == TipPercentageBase::beforeDiscounts)
            place = firstDiscount;
        else
            place = std::find_if(child.rbegin(), child.rend(), pricing::isDiscountRow).base();
    } else {
        place =
            std::find_if(child.begin(), child.end(), [](const OrderRow& r) { return r.payment.has_value(); });
    }
    child.insert(place, std::move(row));
}

Decimal Order::_totalize(const TotalOptions& options) {
    repositionTip();
    Decimal total;
    OrderTotalContext context = OrderTotalContext::create(isSplitPayment);
    // By index: a custom totalizer may change the rows.
    for (std::size_t i = 0; i < child.size(); ++i) {
        if (options.filter && !options.filter(child[i])) continue;
        // Each priced row gets a fresh context; only the currency symbol, the running total and
        // the net and tax sums carry over.
        OrderTotalContext next = OrderTotalContext::create(isSplitPayment, context.currencySymbol);
        next.currentOrderTotal = total;
        next.netToPay = context.netToPay;
        next.taxToPay = context.taxToPay;
        context = std::move(next);
        total += options.totalizer ? options.totalizer(child[i], context, *this)
                                   : defaultOrderRowTotalizer(child[i], context, *this);
    }
    // The context is now that of the last priced row, so its netToPay is the sum over them.
    return options.useNetValues.value_or(isSplitPayment) ? context.netToPay : total;
}

Decimal Order::total(const TotalOptions& options) {
    totals = OrderTotals{};
    // Must run before the sums below, which read the row totals and discount sums that pricing
    // leaves in the rows.
    Decimal result = _totalize(options);

    Decimal items;
    Decimal discounts;
    Decimal payments;
    const Decimal zero;
    for (const OrderRow& row : child) {
        if (row.item) {
            items += row.computedRowTotal.value_or(zero);
            discounts += row.discountsAfterTotal + row.discountsBeforeTotal;
        } else if (row.payment && row.payment->payment) {
            payments += row.computedRowTotal.value_or(zero);
        } else if (row.payment && row.payment->discount) {
            discounts += row.computedRowTotal.value_or(zero);
        }
    }
    Decimal change = items + payments + discounts;
    // Only a negative sum is kept as change: items 50 and payments -60 give -10, while payments
    // -30 leave 20, which becomes 0.
    if (!change.isNegative()) change = Decimal();
    totals->items = std::move(items);
    totals->discounts = std::move(discounts);
    totals->payments = std::move(payments);
    totals->change = std::move(change);
    return result;
}

}  // namespace km
