#include "reservation_client_cancellation.h"

#include "foundation/json_fields.h"

namespace km {

namespace {

const json::Fields<ReservationClientCancellation>& fields() {
    using C = ReservationClientCancellation;
    static const json::Fields<C> f{
        json::field("allowForConfirmed", &C::allowForConfirmed, json::Bool{}),
        json::field("deadlineMinutes", &C::deadlineMinutes, json::Int<>{}),
    };
    return f;
}

}  // namespace

ReservationClientCancellation ReservationClientCancellation::fromJson(const boost::json::value& v) {
    return json::readRecord(fields(), v);
}

boost::json::value ReservationClientCancellation::toJson() const {
    return json::writeRecord(fields(), *this);
}

}  // namespace km
