#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// A group of variants with the fewest and most choices allowed.
struct VariantGroup {
    std::string tagId;
    std::int64_t min = 0;
    std::optional<std::int64_t> max;
    std::vector<std::string> memberIds;

    static VariantGroup fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    VariantGroup copy() const { return *this; }

    friend bool operator==(const VariantGroup&, const VariantGroup&) = default;
};

}  // namespace km
