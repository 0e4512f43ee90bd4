/*
 * Holds three plain switches, each with a default, and declares the JSON functions that carry
 * them.
 */
#pragma once

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The coupon settings of the shop configuration.
struct DiscountCodeConfigSection {
    bool printCouponOnChange = false;
    // The one switch that starts on: a default-constructed section has it true.
    bool askCustomer = true;
    bool disableCashChangeCoupon = false;

    static DiscountCodeConfigSection fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const DiscountCodeConfigSection&, const DiscountCodeConfigSection&) = default;
};

}  // namespace km
