#pragma once

#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// A piece of content attached to a daily-totals print job (the fiscal printer's end-of-day
// report, of type "text").
struct DailyTotalsAttachment {
    std::string type;
    std::string content;

    // Both keys are required texts.
    static DailyTotalsAttachment fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    DailyTotalsAttachment copy() const { return *this; }

    friend bool operator==(const DailyTotalsAttachment&, const DailyTotalsAttachment&) = default;
};

}  // namespace km
