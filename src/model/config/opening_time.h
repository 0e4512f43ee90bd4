#pragma once

#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"
#include "model/catalogue/time_period.h"

namespace km {

// A week of opening hours: the periods of each day, none by default. Build it with designated
// initializers.
struct OpeningTime {
    std::vector<TimePeriod> monday{};     // JSON "LU"
    std::vector<TimePeriod> tuesday{};    // "MA"
    std::vector<TimePeriod> wednesday{};  // "ME"
    std::vector<TimePeriod> thursday{};   // "GI"
    std::vector<TimePeriod> friday{};     // "VE"
    std::vector<TimePeriod> saturday{};   // "SA"
    std::vector<TimePeriod> sunday{};     // "DO"

    static OpeningTime fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const OpeningTime&, const OpeningTime&) = default;
};

}  // namespace km
