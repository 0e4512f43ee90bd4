#include "bill_payment.h"

#include <stdexcept>

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "foundation/text_set.h"
#include "foundation/uuid.h"
#include "model/config/configuration.h"
#include "model/orders/order.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<CashRoundingValue>& cashRoundingFields() {
    using C = CashRoundingValue;
    static const json::Fields<C> f{
        json::field("filler", &C::filler, json::Money{}),
        json::field("discount", &C::discount, json::Money{}),
        json::field("roundedValue", &C::roundedValue, json::Money{}),
        json::field("valueBeforeRounding", &C::valueBeforeRounding, json::Money{}),
    };
    return f;
}

const json::Fields<POSReceiptLine>& receiptLineFields() {
    using L = POSReceiptLine;
    static const json::Fields<L> f{
        json::field("text", &L::text, json::Text{}, json::Required),
        json::field("width", &L::width, json::Int<>{}, json::Required),
        json::field("doubleHeight", &L::doubleHeight, json::Bool{}),
        json::field("doubleWidth", &L::doubleWidth, json::Bool{}),
        json::field("bold", &L::bold, json::Bool{}),
        json::field("compressed", &L::compressed, json::Bool{}),
    };
    return f;
}

const json::Fields<BillPayment>& billPaymentFields() {
    using B = BillPayment;
    static const json::Fields<B> f{
        json::field("id", &B::id, json::Text{}),
        json::field("payment", &B::payment, json::Record<Payment>{}),
        json::field("discount", &B::discount, json::Record<Discount>{}),
        json::field("currency", &B::currency, json::Text{}),
        json::field("description", &B::description, json::Text{}),
        json::field("stan", &B::stan, json::Text{}),
        json::field("value", &B::value, json::Money{}),
        json::field("imposedValue", &B::imposedValue, json::Money{}),
        json::field("isCouponNeeded", &B::isCouponNeeded, json::Bool{}),
        json::field("isFillerNeeded", &B::isFillerNeeded, json::Bool{}),
        json::field("hasToBeCut", &B::hasToBeCut, json::Bool{}),
        json::field("fillerEntity", &B::fillerEntity, json::Money{}),
        json::field("couponEntity", &B::couponEntity, json::Money{}),
        json::field("isRelatedToFidelityCard", &B::isRelatedToFidelityCard, json::Bool{}),
        json::field("isRelatedToDiscountCode", &B::isRelatedToDiscountCode, json::Bool{}),
        json::field("isHiddenInPrintedBill", &B::isHiddenInPrintedBill, json::Bool{}),
        json::field("externalReference", &B::externalReference, json::Text{}),
        json::field("discountCode", &B::discountCode, json::Record<DiscountCode>{}),
        json::field("scratchCard", &B::scratchCard, json::Record<ScratchCard>{}),
        json::field("cashRoundings", &B::cashRoundings, json::Record<CashRoundingValue>{}),
        json::field("receiptLines", &B::receiptLines, json::List<json::Record<POSReceiptLine>>{}),
        json::field("dueDate", &B::dueDate, json::Date{}),
    };
    return f;
}

bool sharesTag(const std::optional<std::vector<std::string>>& tags, const std::vector<std::string>& wanted) {
    if (!tags) return false;
    for (const auto& t : *tags)
        if (textSetContains(wanted, t)) return true;
    return false;
}

// The totals of the order's item rows that share a tag with the discount.
Decimal statTagsBase(const Order& order, const std::vector<std::string>& tags) {
    Decimal base;
    for (const OrderRow& row : order.items()) {
        if (!sharesTag(row.item->statTags, tags)) continue;
        const std::optional<Decimal>& total =
            row.discountedRowTotal ? row.discountedRowTotal : row.computedRowTotal;
        if (!total)
            throw std::logic_error(
                "a discount on stat tags needs the computed totals of the rows it applies to");
        base += *total;
    }
    return base;
}

template <class T>
const std::optional<T>& firstPresent(const std::optional<T>& a, const std::optional<T>& b,
                                     const std::optional<T>& c) {
    return a ? a : (b ? b : c);
}

}  // namespace

CashRoundingValue CashRoundingValue::fromJson(const boost::json::value& v) {
    return json::readRecord(cashRoundingFields(), v);
}

KM_TABLE_RECORD_WRITE(CashRoundingValue, cashRoundingFields)

POSReceiptLine POSReceiptLine::fromJson(const boost::json::value& v) {
    return json::readRecord(receiptLineFields(), v);
}

KM_TABLE_RECORD_WRITE(POSReceiptLine, receiptLineFields)

BillPayment BillPayment::create() {
    BillPayment b;
    b.id = uuidV4();
    return b;
}

BillPayment BillPayment::fromJson(const boost::json::value& v) {
    return json::readRecord(billPaymentFields(), v, create());
}

KM_TABLE_RECORD_WRITE(BillPayment, billPaymentFields)

bool BillPayment::isDiscount() const {
    if (discount) return true;
    return payment && payment->type == "discounttopay";
}

Decimal BillPayment::apply(const Order& order, const Decimal& base, std::int64_t quantity,
                           const std::optional<Decimal>& override) const {
    if (isDiscount()) {
        if (!discount) throw std::logic_error("a discount line without its discount has nothing to apply");
        Decimal amountBase = base;
        if (discount->statTags && !discount->statTags->empty() && discount->applyToStatTags)
            amountBase = statTagsBase(order, *discount->statTags);
        if (imposedValue) return *imposedValue;
        const Decimal amount =
            discount->apply(amountBase, quantity, firstPresent(override, value, discount->value));
        return amount.roundHalfAwayFromZero(
            static_cast<int>(Configuration::instance().currencyDecimalPrecision));
    }
    if (!payment) return Decimal();
    if (imposedValue) return *imposedValue;
    return payment->apply(base, quantity, firstPresent(override, value, payment->value));
}

}  // namespace km
