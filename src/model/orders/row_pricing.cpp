// Row pricing: OrderRow::getPrice and the operations it uses.

#include <algorithm>
#include <limits>

#include "model/config/configuration.h"
#include "model/orders/order.h"
#include "model/orders/order_row.h"
#include "model/orders/order_total_context.h"
#include "model/orders/pricing.h"

namespace km {

namespace pricing {

namespace {

// The clamp comes before the cast: a configured 5000000000 becomes kMaxDigits instead of an int it
// does not fit, and a negative count becomes 0.
int bounded(std::int64_t configured) {
    return static_cast<int>(std::clamp<std::int64_t>(configured, 0, Decimal::kMaxDigits));
}

}  // namespace

int computingScale() {
    return bounded(Configuration::instance().priceComputingDecimalPrecision);
}

int currencyScale() {
    return bounded(Configuration::instance().currencyDecimalPrecision);
}

// A sum overflows only when both operands have the same sign, so the sign of b alone tells which
// limit was passed.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// An overflowing product has no zero factor, so comparing the signs is enough: the smallest value
// times -1 gives the largest value, not a wrapped one.
std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (!__builtin_mul_overflow(a, b, &r)) return r;
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
}

bool soldByWeight(const OrderRow& r) {
    return r.item && r.item->extraProps && r.item->extraProps->aPeso;
}

bool isDiscountRow(const OrderRow& r) {
    return r.payment && r.payment->isDiscount();
}

}  // namespace pricing

namespace {

// Decides in which pass of priceChildren a discount row is priced. A discount row without discount
// data counts as applied after.
bool appliesBefore(const OrderRow& r) {
    return pricing::isDiscountRow(r) && r.payment->discount && r.payment->discount->applyBefore;
}

// The department of the price entry, else the configuration's first one. An empty department
// list leaves the row without department: its VAT is then not computed.
std::optional<SellDepartment> departmentFor(const ItemPrice* entry) {
    const Configuration& config = Configuration::instance();
    if (entry)
        if (auto found = config.sellDepartmentById(entry->sellDepartment)) return found;
    if (config.sellDepartments.empty()) return std::nullopt;
    return config.sellDepartments.front();
}

// The entry's price for the sign of the quantity; zero without entry.
Decimal signedPrice(const ItemPrice* entry, const Decimal& q) {
    if (!entry) return Decimal();
    return q.isNegative() ? entry->prezzom : entry->prezzop;
}

// `amount` divided by the row quantity, or the amount itself for a row of quantity zero.
Decimal perUnit(const Decimal& amount, std::int64_t quantity) {
    if (quantity == 0) return amount;
    return amount.divide(Decimal::fromInt64(quantity), pricing::computingScale());
}

// Splits a gross amount of the department into the running net and VAT: the VAT is the gross less
// the net taken, so that the two add up to the gross. Nothing without department or amount.
void addNetAndVat(OrderTotalContext& ctx, const Box<SellDepartment>& department,
                  const std::optional<Decimal>& gross) {
    if (!department || !gross) return;
    // Only the net is computed by the department. For a gross of 12.20 with a net of 10.00, the
    // VAT is the remaining 2.20, whatever rounding the net had.
    const Decimal net = *department->netPrice(gross);
    ctx.netToPay += net;
    ctx.taxToPay += *gross - net;
}

}  // namespace

// The match is exact and case-sensitive; a missing or other scale gives none, which entity() then
// counts as a factor of 1.
std::optional<std::int64_t> OrderRow::mapScaleToGram(const std::optional<std::string>& scale) {
    if (scale == "Kg") return 1000;
    if (scale == "Hg") return 100;
    if (scale == "Gr") return 1;
    return std::nullopt;
}

// The quantity that the price multiplies, in the unit the item is priced in. An item priced by
// "Hg" and weighed at 1.5 "Kg" with quantity 2 gives 1.5 / 100 * 1000 * 2 = 30. None means that
// the row has no measure of its own, and getPrice falls back to the plain quantity.
std::optional<Decimal> OrderRow::entity() const {
    if (pricing::soldByWeight(*this) && weight && weight->weight) {
        const Decimal itemGrams = Decimal::fromInt64(mapScaleToGram(item->scalaPeso).value_or(1));
        const Decimal weightGrams = Decimal::fromInt64(mapScaleToGram(weight->scale).value_or(1));
        return weight->weight->divide(itemGrams, pricing::computingScale()) * weightGrams *
               Decimal::fromInt64(quantity);
    }
    if (payment) return Decimal::fromInt64(quantity);
    return std::nullopt;
}

// Touches the two unit prices only; computedRowTotal keeps what getPrice last stored.
void OrderRow::zeroPrices() {
    unitPrice = Decimal();
    computedPrice = Decimal();
}

// getPrice leaves the child discounts out of its result and collects them in the two discount
// totals, so they are added here. The context decides what they are added to: its running total
// or, with returnComputedPrice, the row's own price.
Decimal OrderRow::getDiscountedPrice(OrderTotalContext& ctx, Order& order) {
    return getPrice(ctx, order) + discountsAfterTotal + discountsBeforeTotal;
}

namespace {

// The price of a row with an item and without imposed price, by its kind.
Decimal priceByKind(const OrderRow& row, const ItemPrice* entry, const Decimal& q,
                    const Decimal& parentTotal) {
    Decimal p;
    // A quantity of zero counts as positive in signedPrice and takes prezzop. For a variant with
    // tipo 2 the entry's price is a percentage: 25 under a parent price of 8.00 gives 2.00.
    switch (row.productType) {
        case ProductTypes::Product:
        case ProductTypes::Tag:
        case ProductTypes::FromOtherPrinter:
            return signedPrice(entry, q);
        case ProductTypes::Variant:
            p = signedPrice(entry, q);
            // A percentage of the parent row's price.
            if (entry && entry->tipo == 2)
                p = parentTotal * p.divide(Decimal(100), pricing::computingScale());
            break;
        case ProductTypes::Ingredient:
            // An ingredient ordered with a dose takes the dose price whatever the sign.
            p = row.doseId ? (entry ? entry->prezzom : Decimal()) : signedPrice(entry, q);
            break;
        default:
            // Thrown before the row gets a unit price, so the results that getPrice reset stay
            // empty.
            throw PricingError("Invalid product type " + productTypeText(row.productType));
    }
    // The dose is a surcharge or, when negative, a reduction in percent: 2.00 with a dose of 50
    // becomes 2.00 * 150 / 100 = 3.00. It applies to variants and ingredients, as the other kinds
    // have returned already.
    if (row.dosePercent && !row.dosePercent->isZero())
        p = (p * (Decimal(100) + *row.dosePercent)).divide(Decimal(100), pricing::computingScale());
    return p;
}

}  // namespace

// Prices the children of a row whose own price is `p` and gives the row's price with them.
Decimal OrderRow::priceChildren(const OrderTotalContext& ctx, Order& order, Decimal p, bool levelLock) {
    const Configuration& config = Configuration::instance();
    // An imposed price covers the whole row, so its children are priced at zero, and the flag
    // passes on to their own children.
    const bool zeroChildren = ctx.shouldZeroChildPrices || imposedPrice.has_value();
    // Each child gets a fresh context, one level deeper, so its totals, net and VAT cannot leak
    // into ctx. Flags not copied here, such as ignoreQuantity, return to their defaults for the
    // child.
    auto contextFor = [&](Decimal parentTotal, std::optional<Decimal> currentTotal) {
        OrderTotalContext c = OrderTotalContext::create(ctx.isSplitPayment, ctx.currencySymbol);
        c.level = ctx.level + 1;
        c.shouldZeroChildPrices = zeroChildren;
        c.parentTotal = std::move(parentTotal);
        c.currentTotal = std::move(currentTotal);
        return c;
    };
    std::vector<OrderRow>& rows = *child;

    // First pass, the discounts applied before. Each one sees the price already lowered by the
    // earlier ones; perUnit is needed because the price is for one unit: at quantity 2, a price of
    // 10.00 and a sum of -2.00 give a base of 9.00. parentQuantity must be set before getPrice,
    // which multiplies a nested payment's quantity by it.
    for (OrderRow& c : rows) {
        if (!appliesBefore(c)) continue;
        OrderTotalContext cc = contextFor(p + perUnit(discountsBeforeTotal, quantity), ctx.currentTotal);
        c.parentQuantity = quantity;
        discountsBeforeTotal += c.getPrice(cc, order);
    }

    Decimal s;
    std::optional<Decimal> lockedPrice;
    // Second pass, the children that are not payments. The base includes the siblings priced so
    // far, so their order matters: with an own price of 8.00 and an ingredient of 2.00 before it,
    // a 10 percent variant costs 1.00, not 0.80. Discounts of the first pass do not lower this
    // base.
    for (OrderRow& c : rows) {
        if (c.payment) continue;
        OrderTotalContext cc = contextFor(p + s, ctx.currentTotal);
        c.parentQuantity = quantity;
        s += c.getPrice(cc, order);
        // getPrice sets this on the child's context when the child's price entry locks the level;
        // with several such children the last one wins.
        if (cc.levelLockedPrice) lockedPrice = cc.levelLockedPrice;
    }
    // With an imposed or locked price the children have been priced for their own fields, but
    // their sum stays out of the row's price.
    if (!imposedPrice && !levelLock) {
        // Where the configuration forbids it, children cannot lower the price: a sum of -0.50
        // under 8.00 is dropped, the children's unit prices are zeroed and the row stays at 8.00.
        if (s.isNegative() && !config.isNegativeSublevelPriceAllowed) {
            for (OrderRow& c : rows) c.zeroPrices();
            s = Decimal();
        }
        p += s;
    }
    // A child's locked price replaces the sum built so far instead of adding to it; a negative one
    // is ignored.
    if (lockedPrice && !lockedPrice->isNegative()) p = *lockedPrice;

    // Third pass, the remaining discounts. It has to come last because its base is the final price
    // with the children, less both kinds of discount so far.
    for (OrderRow& c : rows) {
        if (!pricing::isDiscountRow(c) || appliesBefore(c)) continue;
        OrderTotalContext cc =
            contextFor(p + perUnit(discountsBeforeTotal + discountsAfterTotal, quantity),
                       ctx.currentTotal.value_or(Decimal()) + p * Decimal::fromInt64(c.quantity));
        // Makes getPrice answer the discount's own price; the running total set just above would
        // otherwise be part of the result.
        cc.returnComputedPrice = true;
        c.parentQuantity = quantity;
        discountsAfterTotal += c.getPrice(cc, order);
    }
    return p;
}

// Prices the row in this order: quantity, own price, children, composed item, VAT, row total,
// context. The price is for one unit until computedRowTotal multiplies it. The result is the
// context's running total, which includes rows priced there before: with 10.00 in ctx, a row of 2
// at 3.00 answers 16.00, or 3.00 when returnComputedPrice is set.
Decimal OrderRow::getPrice(OrderTotalContext& ctx, Order& order,
                           const std::optional<Decimal>& externalBasePrice) {
    computedRowTotal.reset();
    unitPrice.reset();
    computedPrice.reset();

    const Configuration& config = Configuration::instance();
    Decimal q = entity().value_or(Decimal::fromInt64(quantity));
    // Such a variant keeps its unit price, but the zero quantity makes its row total zero.
    if (q.isNegative() && productType == ProductTypes::Variant && !config.isNegativeVariantQuantityAllowed)
        q = Decimal();

    std::optional<Decimal> p;
    bool levelLock = false;
    if (!item) {
        if (payment) {
            const bool nested = level >= 1;
            // A nested payment works on the parent row's price. At the top level the base is the
            // order's total so far or, for a split payment, the net still to pay.
            const Decimal& base =
                nested ? ctx.parentTotal : (ctx.isSplitPayment ? ctx.netToPay : ctx.currentOrderTotal);
            // A nested payment counts once for each unit of its parent: 2 under a row of 3 gives
            // 6.
            const std::int64_t n =
                nested ? pricing::saturatingMultiply(quantity, parentQuantity.value_or(1)) : quantity;
            p = payment->apply(order, base, n, imposedPrice);
        }
    } else {
        // An external price bypasses the price entry, so the department is not looked up again and
        // the level is not locked.
        if (externalBasePrice) {
            p = *externalBasePrice;
        } else {
            const ItemPrice* entry = item->getItemPrice(priceListId);
            sellDepartment = departmentFor(entry);
            levelLock = entry && entry->levelLock.value_or(false);
            // Zeroing by the parent wins over the row's own imposed price, and so does a quantity
            // of zero.
            if (imposedPrice || ctx.shouldZeroChildPrices)
                p = ctx.shouldZeroChildPrices || q.isZero() ? Decimal() : *imposedPrice;
            else
                p = priceByKind(*this, entry, q, ctx.parentTotal);
        }
        // Taken before the children are added: unitPrice is the row alone, computedPrice the row
        // with its children.
        unitPrice = ctx.shouldZeroChildPrices ? Decimal() : *p;
        // priceChildren adds to these two sums, so without the reset a second pricing would count
        // the discounts twice.
        discountsBeforeTotal = Decimal();
        discountsAfterTotal = Decimal();
        if (child && !child->empty()) p = priceChildren(ctx, order, std::move(*p), levelLock);
        if (composedItem) {
            Decimal v;
            if (imposedPrice) {
                v = *imposedPrice;
            } else {
                // Priced in a copy, so the totals that the composed item gathers do not reach ctx.
                // The row's price so far goes in as lastItemPrice, and the answer replaces it
                // instead of being added.
                OrderTotalContext composed = ctx.copy();
                composed.composedItemRowId = id;
                composed.lastItemPrice = *p;
                v = composedItem->getPrice(composed, order);
            }
            unitPrice = v;
            p = std::move(v);
        }
    }

    computedPrice = p.value_or(Decimal());
    if (item && sellDepartment) {
        netUnitPrice = sellDepartment->netPrice(computedPrice);
        taxValue = sellDepartment->vatValue(computedPrice);
        taxRate = sellDepartment->vat();
    }
    // The sign belongs to the price, which was chosen by the sign of q: -2 at a prezzom of -3.00
    // gives -6.00, where the signed quantity would turn it into 6.00.
    const Decimal a = q.abs();
    computedRowTotal = ctx.ignoreQuantity ? *computedPrice : *computedPrice * a;
    // A weighed quantity has a fraction: 0.333 at 9.99 is 3.32667, which becomes 3.33 with two
    // currency decimals.
    if (pricing::soldByWeight(*this))
        computedRowTotal = computedRowTotal->roundHalfAwayFromZero(pricing::currencyScale());
    const bool linkedToMagnetic = magneticItemContext && magneticItemContext->rowId;
    // These rows add nothing to the total. The unit price and the VAT fields set above stay as
    // they are.
    if (linkedToMagnetic || (isComposedItemRow() && !ctx.allowComposedItemRowCalculation)) {
        computedRowTotal = Decimal();
        computedPrice = Decimal();
    }
    // The first change to ctx: an exception thrown further up leaves it as it was.
    ctx.currentTotal = ctx.currentTotal.value_or(Decimal()) + *computedRowTotal;

    // Net and VAT are gathered from top rows alone, because a child's price is normally already
    // inside its parent's.
    if (level == 0) {
        if (item && !isRowRelatedToOther()) {
            addNetAndVat(ctx, sellDepartment, computedRowTotal);
            // Child discounts are not part of the row total, so a split payment takes them into
            // net and VAT here, with the parent's department.
            if (ctx.isSplitPayment && child)
                for (const OrderRow& c : *child)
                    if (pricing::isDiscountRow(c)) addNetAndVat(ctx, sellDepartment, c.computedRowTotal);
        } else if (payment && ctx.isSplitPayment) {
            // The check for zero also protects the division. With a total of 110.00, a net of
            // 100.00 and a discount of -11.00, the share is -11.00 * 100 / 110, rounded to -10.00.
            if (payment->isDiscount() && !ctx.currentOrderTotal.isZero()) {
                // The discount's share of the net amount, in the proportion of net to gross so far.
                const Decimal x = (*computedRowTotal *
                                   ctx.netToPay.divide(ctx.currentOrderTotal, pricing::computingScale()))
                                      .roundHalfAwayFromZero(pricing::currencyScale());
                netUnitPrice = x;
                ctx.netToPay += x;
            } else {
                // Other payments, and a discount on a zero total, enter in full. The changed net
                // is the base for the next split payment.
                ctx.netToPay += *computedRowTotal;
            }
        }
    } else if (levelLock) {
        // Handed to the parent's priceChildren, which reads it from the child's context.
        ctx.levelLockedPrice = p;
    }
    return ctx.returnComputedPrice ? *computedPrice : *ctx.currentTotal;
}

}  // namespace km
