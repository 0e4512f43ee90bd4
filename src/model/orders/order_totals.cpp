/*
 * Converts the four order totals to and from JSON through one field table, which the reader and
 * the generated writers share, so that a changed key moves both directions together.
 */
#include "order_totals.h"

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<OrderTotals>& totalsFields() {
    using T = OrderTotals;
    // Built on the first call and then reused; initialisation of a local static is thread-safe.
    static const json::Fields<T> f{
        json::field("items", &T::items, json::Money{}),
        json::field("discounts", &T::discounts, json::Money{}),
        json::field("payments", &T::payments, json::Money{}),
        json::field("change", &T::change, json::Money{}),
    };
    return f;
}

}  // namespace

OrderTotals OrderTotals::fromJson(const boost::json::value& v) {
    return json::readRecord(totalsFields(), v);
}

KM_TABLE_RECORD_WRITE(OrderTotals, totalsFields)

}  // namespace km
