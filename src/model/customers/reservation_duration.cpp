#include "reservation_duration.h"

#include "foundation/json_fields.h"
#include "foundation/uuid.h"

namespace km {

namespace {

const json::Fields<ReservationDuration>& fields() {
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

ReservationDuration ReservationDuration::fromJson(const boost::json::value& v) {
    return json::readRecord(fields(), v, create());
}

boost::json::value ReservationDuration::toJson() const {
    return json::writeRecord(fields(), *this);
}

}  // namespace km
