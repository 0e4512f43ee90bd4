#pragma once

#include <cstdint>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"
#include "foundation/ordered_map.h"

namespace km {

// The products whose orderable quantity an order exceeded, as the reply to an order submission
// reports them: the quantity by product name.
struct OverflowedProducts {
    OrderedMap<std::string, std::int64_t> products;

    // "products" is required: an object whose values are JSON integers.
    static OverflowedProducts fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
};

}  // namespace km
