#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// A table as a reservation slot lists it.
struct SimpleTable {
    std::string id;
    std::string description;
    std::int64_t places = 0;
    std::string reservationConfigId;
    std::optional<std::string> tableRegionId{};

    // Every key but "tableRegionId" is required; "places" is any number, cut to an integer.
    static SimpleTable fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const SimpleTable&, const SimpleTable&) = default;
};

}  // namespace km
