#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/decimal.h"
#include "foundation/json_fwd.h"
#include "model/customers/campaign.h"

namespace km {

// The rules a fidelity card follows: prepaid or postpaid, points per euro, winning coupons, the
// discount or payment type applied to its holder, and an optional credit line.
struct FidelityCardCampaign : Campaign {
    bool isPrepaid = false;
    bool isPostpaid = false;
    bool canChargePoints = false;
    std::optional<Decimal> pointsPerEuro;
    std::optional<Decimal> winningPoints;
    std::optional<std::string> appliedDiscountType;
    std::optional<Decimal> appliedDiscountEntity;
    std::optional<std::string> appliedPaymentId;
    bool printCustomerOnBill = false;
    std::optional<std::vector<std::string>> rechargeCardItems;
    std::optional<Decimal> winningCouponValue;
    std::optional<std::string> winningCouponMode;
    bool winningCouponKeepRemainder = false;
    std::optional<std::int64_t> winningCouponDuration;
    std::optional<std::vector<std::int64_t>> winningCouponValidityDays;
    std::optional<std::string> creditLineMode;
    std::optional<Decimal> creditLineLimit;

    // Inactive, described "FIDELITY", without id or creation time: the reader's starting point.
    FidelityCardCampaign() : Campaign(false, "FIDELITY") {}
    // A new campaign: a new UUID, created now (UTC, whole milliseconds).
    static FidelityCardCampaign create();

    // Every key optional; without "createdAt" the campaign is created now.
    static FidelityCardCampaign fromJson(const boost::json::value& v);
    // The common keys with the computed "searchDescription", then the campaign's own.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    FidelityCardCampaign copy() const { return *this; }

    friend bool operator==(const FidelityCardCampaign&, const FidelityCardCampaign&) = default;
};

}  // namespace km
