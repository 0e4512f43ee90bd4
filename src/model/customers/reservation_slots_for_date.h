#pragma once

#include <cstdint>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/date_time.h"
#include "foundation/json_fwd.h"
#include "model/shop/simple_table.h"
#include "table_region.h"

namespace km {

// The tables of one reservation slot. Every key is required.
struct ReservationTablesForSlot {
    std::int64_t slot = 0;
    // The tables free in the slot.
    std::vector<SimpleTable> tables;
    std::int64_t totalPlaces = 0;
    std::vector<TableRegion> tableRegions;

    static ReservationTablesForSlot fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    friend bool operator==(const ReservationTablesForSlot&, const ReservationTablesForSlot&) = default;
};

// The reservation slots of one date. Both keys are required.
struct ReservationSlotsForDate {
    DateTime date;
    // JSON "slots"; named apart from its key, which the Qt screens take for a keyword.
    std::vector<ReservationTablesForSlot> tablesForSlots;

    static ReservationSlotsForDate fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    friend bool operator==(const ReservationSlotsForDate&, const ReservationSlotsForDate&) = default;
};

}  // namespace km
