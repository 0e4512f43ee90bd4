/*
 * One table ties the JSON keys to the members for reading and writing alike; a deadline left unset
 * stays distinct from a deadline of 0 minutes.
 */
#include "reservation_client_cancellation.h"

#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<ReservationClientCancellation>& cancellationFields() {
    using C = ReservationClientCancellation;
    static const json::Fields<C> f{
        json::field("allowForConfirmed", &C::allowForConfirmed, json::Bool{}),
        json::field("deadlineMinutes", &C::deadlineMinutes, json::Int<>{}),
    };
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(ReservationClientCancellation, cancellationFields)

}  // namespace km
