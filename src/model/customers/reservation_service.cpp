/*
 * Maps the service switch, its period and the table regions to JSON through one table.
 */
#include "reservation_service.h"

#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<ReservationService>& serviceFields() {
    using S = ReservationService;
    // Either end of the period can be unset without the other. The table doesn't compare the two,
    // so their order is left to the code that uses the value.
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

KM_TABLE_RECORD_JSON(ReservationService, serviceFields)

}  // namespace km
