#include "reservation_service.h"

#include "foundation/json_fields.h"

namespace km {

namespace {

const json::Fields<ReservationService>& fields() {
    using S = ReservationService;
    static const json::Fields<S> f{
        json::field("disableReservationService", &S::disableReservationService, json::Bool{}),
        json::field("startOfReservationPeriod", &S::startOfReservationPeriod, json::Date{}),
        json::field("endOfReservationPeriod", &S::endOfReservationPeriod, json::Date{}),
        json::field("disableTableRegionsSelection", &S::disableTableRegionsSelection, json::Bool{}),
        json::field("tableRegions", &S::tableRegions, json::List<json::Record<TableRegion>>{}),
    };
    return f;
}

}  // namespace

ReservationService ReservationService::fromJson(const boost::json::value& v) {
    return json::readRecord(fields(), v);
}

boost::json::value ReservationService::toJson() const {
    return json::writeRecord(fields(), *this);
}

}  // namespace km
