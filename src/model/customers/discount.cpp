/*
 * Implements a discount as a payment type with a few extra fields and its own way of computing an
 * amount. The JSON functions share one field table, which extends the payment's table, and reading
 * ends with a step that completes the id and name. The computed amount carries its sign: a
 * positive discount on a positive base comes out negative, ready to be added to a total.
 */
#include "discount.h"

#include "model/config/configuration.h"
#include "payment_fields.h"

namespace km {

namespace {

const json::Fields<Discount>& discountFields() {
    // The payment fields come first and the discount's own are appended, so a key added to the
    // shared payment table reaches discounts too.
    static const json::Fields<Discount> f = [] {
        json::Fields<Discount> all = payment_fields::paymentFields<Discount>();
        all.push_back(json::field("isPercentage", &Discount::isPercentage, json::Bool{}));
        all.push_back(json::field("reference", &Discount::reference, json::Text{}));
        all.push_back(json::field("applyBefore", &Discount::applyBefore, json::Bool{}));
        all.push_back(json::field("applyToStatTags", &Discount::applyToStatTags, json::Bool{}));
        return all;
    }();
    return f;
}

}  // namespace

// The body runs after the Payment part is constructed, so these two values replace the ones set
// there.
Discount::Discount() {
    type = "discount";
    valueCanBeModifiedOnBill = false;
}

Discount Discount::create(Discount values) {
    Discount d = std::move(values);
    // The payment part is completed through Payment, while the fields that only a discount has
    // stay as they are in d.
    Payment::create(d).copy(d);
    return d;
}

Discount Discount::fromJson(const boost::json::value& v) {
    // Reading starts from a default Discount, so a missing key keeps the constructor's value.
    Discount d = payment_fields::read(discountFields(), v, Discount());
    payment_fields::completeIdAndName(d, v);
    return d;
}

boost::json::value Discount::toJson() const {
    return payment_fields::write(discountFields(), *this);
}

void Discount::writeJson(json::TextWriter& out) const {
    payment_fields::write(discountFields(), *this, out);
}

// With base 10 and quantity 3, a free-of-charge deduction gives -30, a 20 percent discount gives
// 30 × (20 ÷ -100) = -6, and a fixed discount of 5 gives -5 × 3 = -15.
Decimal Discount::apply(const Decimal& base, std::int64_t quantity,
                        const std::optional<Decimal>& override) const {
    const Decimal units = base * Decimal::fromInt64(quantity);
    // Tested first, so this type ignores both the percentage flag and the override.
    if (type == "freeofchargededuction") return -units;
    const Decimal amount = override ? *override : value.value_or(Decimal());
    if (isPercentage) {
        // The scale limits the division only; the product with the units is not rounded here.
        const int scale = static_cast<int>(Configuration::instance().priceComputingDecimalPrecision);
        return units * amount.divide(Decimal(-100), scale);
    }
    // The base plays no part in a fixed discount, which therefore can exceed the price it is taken
    // from.
    return -amount * Decimal::fromInt64(quantity);
}

}  // namespace km
