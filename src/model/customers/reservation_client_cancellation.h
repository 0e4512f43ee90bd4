#pragma once

#include <cstdint>
#include <optional>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// Whether and until when a guest may cancel a reservation.
struct ReservationClientCancellation {
    bool allowForConfirmed = false;
    std::optional<std::int64_t> deadlineMinutes;

    static ReservationClientCancellation fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    friend bool operator==(const ReservationClientCancellation&,
                           const ReservationClientCancellation&) = default;
};

}  // namespace km
