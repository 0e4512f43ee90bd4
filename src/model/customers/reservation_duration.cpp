/*
 * Reads and writes a duration by one key table, and makes new ones with a fresh id.
 */
#include "reservation_duration.h"

#include "foundation/uuid.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<ReservationDuration>& durationFields() {
    using R = ReservationDuration;
    static const json::Fields<R> f{
        json::field("id", &R::id, json::Text{}),
        json::field("description", &R::description, json::Text{}),
        json::field("durationInMinutes", &R::durationInMinutes, json::Int<>{}),
        json::field("defaultInUnattendedReservations", &R::defaultInUnattendedReservations, json::Bool{}),
    };
    return f;
}

}  // namespace

ReservationDuration ReservationDuration::create() {
    ReservationDuration d;
    d.id = uuidV4();
    return d;
}

// Reading starts from create() instead of a plain object, so JSON without "id" and
// "durationInMinutes" gives a new UUID and 30 minutes; two such reads compare unequal.
KM_TABLE_RECORD_JSON_FROM(ReservationDuration, durationFields, create())

}  // namespace km
