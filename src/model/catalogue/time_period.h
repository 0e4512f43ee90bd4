#pragma once

#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// One period of a weekday's opening times, as the texts the shop configured ("12:00").
struct TimePeriod {
    std::string dalle{};  // start
    std::string alle{};   // end

    static TimePeriod fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const TimePeriod&, const TimePeriod&) = default;
};

}  // namespace km
