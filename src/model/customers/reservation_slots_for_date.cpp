/*
 * Reads and writes the slots of a date as nested records: a date holds a list of slots, and each
 * slot holds its tables and regions. All keys in both tables are marked Required, so a slot
 * without "totalPlaces" fails to read instead of keeping the 0 of its initialiser.
 */
#include "reservation_slots_for_date.h"

#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<ReservationTablesForSlot>& slotFields() {
    using S = ReservationTablesForSlot;
    // "totalPlaces" is taken as given and is not summed from "tables".
    static const json::Fields<S> f{
        json::field("slot", &S::slot, json::Int<>{}, json::Required),
        json::field("tables", &S::tables, json::List<json::Record<SimpleTable>>{}, json::Required),
        json::field("totalPlaces", &S::totalPlaces, json::Int<>{}, json::Required),
        json::field("tableRegions", &S::tableRegions, json::List<json::Record<TableRegion>>{},
                    json::Required),
    };
    return f;
}

const json::Fields<ReservationSlotsForDate>& dateFields() {
    using D = ReservationSlotsForDate;
    static const json::Fields<D> f{
        json::field("date", &D::date, json::Date{}, json::Required),
        json::field("slots", &D::tablesForSlots, json::List<json::Record<ReservationTablesForSlot>>{},
                    json::Required),
    };
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(ReservationTablesForSlot, slotFields)

KM_TABLE_RECORD_JSON(ReservationSlotsForDate, dateFields)

}  // namespace km
