#pragma once

#include <optional>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/date_time.h"
#include "foundation/json_fwd.h"
#include "table_region.h"

namespace km {

// The switch and the period of the shop's reservation service, with its table regions.
struct ReservationService {
    bool disableReservationService = false;
    std::optional<DateTime> startOfReservationPeriod;
    std::optional<DateTime> endOfReservationPeriod;
    bool disableTableRegionsSelection = false;
    std::optional<std::vector<TableRegion>> tableRegions;

    static ReservationService fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    friend bool operator==(const ReservationService&, const ReservationService&) = default;
};

}  // namespace km
