#pragma once

#include <optional>

#include <boost/json/fwd.hpp>

#include "foundation/decimal.h"
#include "foundation/json_fwd.h"

namespace km {

// The totals of an order's last totalisation.
struct OrderTotals {
    std::optional<Decimal> items;      // the item rows' totals
    std::optional<Decimal> discounts;  // under rows and on rows of their own
    std::optional<Decimal> payments;   // the payment rows' totals
    std::optional<Decimal> change;     // the sum of the three when below zero, else zero

    // Amounts that do not read are absent: the read never fails on an amount.
    static OrderTotals fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    OrderTotals copy() const { return *this; }
    friend bool operator==(const OrderTotals&, const OrderTotals&) = default;
};

}  // namespace km
