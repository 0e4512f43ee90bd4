/*
 * Plain value record of coupon settings: it converts to and from JSON and compares member by
 * member, but checks no relation between its fields.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The coupon settings of the online-ordering product.
struct FidelityCoupon {
    bool isActive = false;
    std::string nature = "accumulator_fixed";
    // Optional, so a setting that was not given stays distinct from 0.
    std::optional<std::int64_t> threshold;
    std::optional<std::int64_t> value;
    std::int64_t maxUsage = 1;
    bool couponModuleIsActive = false;

    static FidelityCoupon fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    FidelityCoupon copy() const { return *this; }
    friend bool operator==(const FidelityCoupon&, const FidelityCoupon&) = default;
};

}  // namespace km
