#pragma once

#include <cstdint>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// One duration a guest can choose for a reservation.
struct ReservationDuration {
    std::string id;
    std::string description;
    std::int64_t durationInMinutes = 30;
    bool defaultInUnattendedReservations = false;

    // A duration with a new UUID.
    static ReservationDuration create();
    // Without "id", a new UUID at each read.
    static ReservationDuration fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    friend bool operator==(const ReservationDuration&, const ReservationDuration&) = default;
};

}  // namespace km
