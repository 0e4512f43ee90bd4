#pragma once

#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// A weighing scale of the shop.
struct WeightScaleDevice {
    std::string id;
    std::string type;
    std::string description;
    std::optional<std::string> address;
    std::optional<std::string> protocol;
    std::optional<std::string> genericItemId;

    // A scale with a new UUID.
    static WeightScaleDevice create();
    // "id", "type" and "description" are required.
    static WeightScaleDevice fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const WeightScaleDevice&, const WeightScaleDevice&) = default;
};

}  // namespace km
