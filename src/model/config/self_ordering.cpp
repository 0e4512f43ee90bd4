/*
 * Maps the self-ordering rules to and from JSON through a single field table, from which the macro
 * at the end supplies the reader and both writers.
 */
#include "self_ordering.h"

#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<SelfOrdering>& selfOrderingFields() {
    using S = SelfOrdering;
    // Built on the first call and reused afterwards. No key is marked required, so an empty object
    // reads as the defaults set in the struct.
    static const json::Fields<S> f{
        json::field("tablesNeedsUnblock", &S::tablesNeedsUnblock, json::Bool{}),
        json::field("delayOrder", &S::delayOrder, json::Int<>{}),
        json::field("itsHotel", &S::itsHotel, json::Bool{}),
        json::field("unblockClassMode", &S::unblockClassMode, json::Bool{}),
        json::field("selfOrderingActive", &S::selfOrderingActive, json::Bool{}),
        json::field("minOrderable", &S::minOrderable, json::Money{}),
        json::field("maxOrderable", &S::maxOrderable, json::Money{}),
        json::field("tableUnlockCode", &S::tableUnlockCode, json::Text{}),
        json::field("quantityPerPersonLimit", &S::quantityPerPersonLimit, json::Bool{}),
    };
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(SelfOrdering, selfOrderingFields)

}  // namespace km
