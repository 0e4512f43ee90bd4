/*
 * Reads and writes the record through one shared field table and keeps a running billed total.
 */
#include "magnetic_item_context.h"

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<MagneticItemContext>& magneticContextFields() {
    using M = MagneticItemContext;
    static const json::Fields<M> f{
        json::field("rowId", &M::rowId, json::Text{}),
        json::field("index", &M::index, json::Int<>{}),
        json::field("billedTotal", &M::billedTotal, json::Money{}),
    };
    return f;
}

}  // namespace

MagneticItemContext MagneticItemContext::fromJson(const boost::json::value& v) {
    return json::readRecord(magneticContextFields(), v);
}

KM_TABLE_RECORD_WRITE(MagneticItemContext, magneticContextFields)

void MagneticItemContext::accumulate(const Decimal& amount) {
    // The first call makes the total present even for a zero amount; 2.50 and then 1.00 leave
    // 3.50, and a negative amount lowers it.
    billedTotal = billedTotal.value_or(Decimal()) + amount;
}

}  // namespace km
