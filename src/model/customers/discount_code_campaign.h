#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/database_object.h"
#include "foundation/decimal.h"
#include "foundation/json_fwd.h"
#include "model/customers/campaign.h"

namespace km {

// The rules for the discount codes a campaign creates: their value, usage limits, duration and
// the order values that allow or cap them. Kept in the collection "discountCodeCampaigns".
class DiscountCodeCampaign : public Campaign, public DatabaseObject {
  public:
    bool isPercentage = false;
    Decimal entity{};  // the codes' value: an amount, or a percentage with isPercentage
    bool isUsageLimited = true;
    bool isDecreasingPoints = false;
    bool isClearingPoints = true;
    bool isCustomerNeeded = true;
    std::int64_t usageLimit = 1;
    std::optional<std::int64_t> duration;
    std::optional<std::int64_t> startOffset;
    std::optional<Decimal> minValueToAllowCreation;
    std::optional<Decimal> maxAdmittedValue;
    std::optional<std::string> deliveryType;
    bool keepRemainder = false;
    std::optional<std::vector<std::int64_t>> usageValidityDays;

    // Active, described "CAMPAGNA SCONTO", without id or creation time: the reader's starting point.
    DiscountCodeCampaign() : Campaign(true, "CAMPAGNA SCONTO") {}
    // A new campaign: a new UUID, created now (UTC, whole milliseconds).
    static DiscountCodeCampaign create();

    // Every key optional; without "createdAt" the campaign is created now.
    static DiscountCodeCampaign fromJson(const boost::json::value& v);
    // The common keys but the validity dates and "isActive", the computed "searchDescription",
    // the campaign's own keys with the validity dates and "isActive" among them.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    std::string storeName() const override { return "discountCodeCampaigns"; }
    std::string key() const override { return id; }
};

}  // namespace km
