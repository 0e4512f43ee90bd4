#include "reservation_slots_for_date.h"

#include "foundation/json_fields.h"

namespace km {

namespace {

const json::Fields<ReservationTablesForSlot>& slotFields() {
    using S = ReservationTablesForSlot;
    static const json::Fields<S> f{
        json::field("slot", &S::slot, json::Int<>{}, json::Required),
        json::field("tables", &S::tables, json::List<json::RawObject>{}, json::Required),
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
        json::field("slots", &D::slots, json::List<json::Record<ReservationTablesForSlot>>{}, json::Required),
    };
    return f;
}

}  // namespace

ReservationTablesForSlot ReservationTablesForSlot::fromJson(const boost::json::value& v) {
    return json::readRecord(slotFields(), v);
}

boost::json::value ReservationTablesForSlot::toJson() const {
    return json::writeRecord(slotFields(), *this);
}

ReservationSlotsForDate ReservationSlotsForDate::fromJson(const boost::json::value& v) {
    return json::readRecord(dateFields(), v);
}

boost::json::value ReservationSlotsForDate::toJson() const {
    return json::writeRecord(dateFields(), *this);
}

}  // namespace km
