/*
 * Describes a sub-table's JSON in one field table, from which a macro supplies the reader and both
 * writers. Whole orders, the split bill and the row statuses are nested records, so a change to
 * their JSON changes this one too.
 */
#include "sub_table_context.h"

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "integer_set.h"
#include "model/table_record.h"

namespace km {

namespace {

// A context without a parked order or bill is normal, but "orders" and "states" must be present
// even when empty. States pass through IntSet, which cuts fractions before it looks for repeats:
// [3.9, 1, 3] becomes 3, 1.
const json::Fields<SubTableContext>& subTableContextFields() {
    using C = SubTableContext;
    static const json::Fields<C> f{
        json::field("actualBlock", &C::actualBlock, json::Int<>{}),
        json::field("printedBlock", &C::printedBlock, json::Int<>{}),
        json::field("orders", &C::orders, json::List<json::Record<Order>>{}, json::Required),
        json::field("parked", &C::parked, json::Record<Order>{}),
        json::field("states", &C::states, json::IntSet{}, json::Required),
        json::field("lastBillAmount", &C::lastBillAmount, json::Money{}),
        json::field("lastBillId", &C::lastBillId, json::Text{}),
        json::field("splitInProgress", &C::splitInProgress, json::Bool{}),
        json::field("splitBillContext", &C::splitBillContext, json::Record<SplitBillContext>{}),
        json::field("rowsWorkingStatuses", &C::rowsWorkingStatuses,
                    json::Map<json::List<json::Record<OrderRowWorkingStatus>>>{}),
        json::field("unlockCode", &C::unlockCode, json::Text{}),
        json::field("itemUnlockCode", &C::itemUnlockCode, json::Text{}),
        json::field("forcedName", &C::forcedName, json::Text{}),
        json::field("orderProgressTimestamps", &C::orderProgressTimestamps, json::IntKeyMap<json::Date>{}),
    };
    return f;
}

}  // namespace

// This macro defines fromJson as well as the writers, so no reader is written by hand here.
KM_TABLE_RECORD_JSON(SubTableContext, subTableContextFields)

}  // namespace km
