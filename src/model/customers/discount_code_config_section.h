#pragma once

#include <boost/json/fwd.hpp>

namespace km {

// The coupon settings of the shop configuration.
struct DiscountCodeConfigSection {
    bool printCouponOnChange = false;
    bool askCustomer = true;
    bool disableCashChangeCoupon = false;

    static DiscountCodeConfigSection fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    friend bool operator==(const DiscountCodeConfigSection&, const DiscountCodeConfigSection&) = default;
};

}  // namespace km
