/*
 * Creates split-bill data and converts it to and from JSON through two field tables, one for the
 * running state of a bill and one for the prices of a row. The two readers start differently: a
 * bill context is prefilled by create(), a row detail starts empty.
 */
#include "split_bill.h"

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "foundation/uuid.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<SplitBillContext>& splitBillContextFields() {
    using S = SplitBillContext;
    static const json::Fields<S> f{
        json::field("billId", &S::billId, json::Text{}),
        json::field("accumulatedCredit", &S::accumulatedCredit, json::Money{}),
        json::field("dailyCashDelta", &S::dailyCashDelta, json::Money{}),
        json::field("accumulatedDiscount", &S::accumulatedDiscount, json::Money{}),
        json::field("accumulatedPriceImposedDelta", &S::accumulatedPriceImposedDelta, json::Money{}),
        json::field("paidDivisions", &S::paidDivisions, json::Int<>{}),
        json::field("divisions", &S::divisions, json::Int<>{}),
    };
    return f;
}

const json::Fields<SplitBillRowDetail>& detailFields() {
    using S = SplitBillRowDetail;
    static const json::Fields<S> f{
        json::field("originalPrice", &S::originalPrice, json::Money{}),
        json::field("printedPrice", &S::printedPrice, json::Money{}),
        json::field("paidPrice", &S::paidPrice, json::Money{}),
    };
    return f;
}

}  // namespace

SplitBillContext SplitBillContext::create() {
    SplitBillContext c;
    c.billId = uuidV4();
    return c;
}

SplitBillContext SplitBillContext::fromJson(const boost::json::value& v) {
    // create() runs for each read, and a "billId" in the JSON then replaces the new UUID. Reading
    // the same JSON without that key twice therefore gives two different bills.
    return json::readRecord(splitBillContextFields(), v, create());
}

KM_TABLE_RECORD_WRITE(SplitBillContext, splitBillContextFields)

SplitBillRowDetail SplitBillRowDetail::fromJson(const boost::json::value& v) {
    // Nothing is prefilled here, which keeps an absent price distinct from a price of zero.
    return json::readRecord(detailFields(), v);
}

KM_TABLE_RECORD_WRITE(SplitBillRowDetail, detailFields)

}  // namespace km
