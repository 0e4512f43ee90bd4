#pragma once

#include <cstdint>
#include <vector>

#include <boost/json/fwd.hpp>
#include <boost/json/object.hpp>

#include "foundation/date_time.h"
#include "table_region.h"

namespace km {

// The tables of one reservation slot. Every key is required.
struct ReservationTablesForSlot {
    std::int64_t slot = 0;
    // The tables free in the slot ("id", "description", "places", "reservationConfigId",
    // "tableRegionId"), kept as received objects until the table records take them over.
    std::vector<boost::json::object> tables;
    std::int64_t totalPlaces = 0;
    std::vector<TableRegion> tableRegions;

    static ReservationTablesForSlot fromJson(const boost::json::value& v);
    boost::json::value toJson() const;

    friend bool operator==(const ReservationTablesForSlot&, const ReservationTablesForSlot&) = default;
};

// The reservation slots of one date. Both keys are required.
struct ReservationSlotsForDate {
    DateTime date;
    std::vector<ReservationTablesForSlot> slots;

    static ReservationSlotsForDate fromJson(const boost::json::value& v);
    boost::json::value toJson() const;

    friend bool operator==(const ReservationSlotsForDate&, const ReservationSlotsForDate&) = default;
};

}  // namespace km
