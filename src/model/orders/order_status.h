#pragma once

#include <optional>

#include <boost/json/fwd.hpp>

#include "foundation/date_time.h"
#include "foundation/json_fwd.h"

namespace km {

// The print and park state of an order.
struct OrderStatus {
    bool isPrinted = false;
    bool isParked = false;
    DateTime createdAt;
    std::optional<DateTime> parkedAt;
    std::optional<DateTime> printedAt;

    // A new state: not printed, not parked, created now (UTC).
    static OrderStatus create();

    // No key is required; without "createdAt" the state is created now (UTC). A date-time text
    // that does not parse fails the read.
    static OrderStatus fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    OrderStatus copy() const { return *this; }
    friend bool operator==(const OrderStatus&, const OrderStatus&) = default;
};

}  // namespace km
