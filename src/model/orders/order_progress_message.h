#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The server's notice that an order has moved on to a course, for the printers concerned.
struct OrderProgressMessage {
    std::string o;                      // the order's id
    std::int64_t b = 0;                 // the course number
    std::vector<std::string> printers;  // names of the printers concerned

    // All three keys are required; "b" is any number, cut to an integer.
    static OrderProgressMessage fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const OrderProgressMessage&, const OrderProgressMessage&) = default;
};

}  // namespace km
