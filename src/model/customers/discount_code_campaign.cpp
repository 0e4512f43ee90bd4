/*
 * Maps a discount code campaign to and from JSON. Its table mixes keys shared with other
 * campaigns, fetched by name from campaignFields, with keys of its own, and the order of the
 * assembled pieces sets the order of the keys. New campaigns and campaigns being read both start
 * from create(), so they begin with the same stamped state.
 */
#include "discount_code_campaign.h"

#include "campaign_fields.h"
#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

using DC = DiscountCodeCampaign;

// The validity dates are written where the campaign's own keys place them, from the dates read.
const json::Fields<DC>& discountCampaignTable() {
    static const json::Fields<DC> f = [] {
        // The shared fields are picked by key, so a shared key missing from both this list and the
        // later one is neither read nor written for this campaign.
        json::Fields<DC> t = json::campaignFields<DC>(
            {"_id", "priority", "code", "description", "validityDays", "validOnlyOnShopCodes", "statTags",
             "validOnlyOnSomeProducts", "targetingOnlySomeProducts", "createdAt", "deletedAt", "updatedAt",
             "version", "searchDescription"});
        json::Fields<DC> own{
            json::field("isPercentage", &DC::isPercentage, json::Bool{}),
            json::field("entity", &DC::entity, json::Money{}),
            json::field("isUsageLimited", &DC::isUsageLimited, json::Bool{}),
            json::field("isDecreasingPoints", &DC::isDecreasingPoints, json::Bool{}),
            json::field("isClearingPoints", &DC::isClearingPoints, json::Bool{}),
            json::field("isCustomerNeeded", &DC::isCustomerNeeded, json::Bool{}),
            json::field("usageLimit", &DC::usageLimit, json::Int<>{}),
            json::field("duration", &DC::duration, json::Int<>{}),
            json::field("startOffset", &DC::startOffset, json::Int<>{}),
            json::field("minValueToAllowCreation", &DC::minValueToAllowCreation, json::Money{}),
            json::field("maxAdmittedValue", &DC::maxAdmittedValue, json::Money{}),
        };
        // Fetched apart from the other shared keys so that these three land between the campaign's
        // own fields and the last group.
        json::Fields<DC> dates = json::campaignFields<DC>({"validFrom", "validTo", "isActive"});
        json::Fields<DC> rest{
            json::field("deliveryType", &DC::deliveryType, json::Text{}),
            json::field("keepRemainder", &DC::keepRemainder, json::Bool{}),
            json::field("usageValidityDays", &DC::usageValidityDays, json::List<json::Int<>>{}),
        };
        // The order of this list is the order of the keys. Looping over pointers avoids copying
        // the three tables just to iterate over them.
        for (auto* part : {&own, &dates, &rest}) t.insert(t.end(), part->begin(), part->end());
        return t;
    }();
    return f;
}

}  // namespace

DiscountCodeCampaign DiscountCodeCampaign::create() {
    DiscountCodeCampaign c;
    c.stampNew();
    return c;
}

DiscountCodeCampaign DiscountCodeCampaign::fromJson(const boost::json::value& v) {
    // The stamped record is only the starting point: values present in the JSON replace those set
    // by create(), and missing keys keep them.
    return json::readRecord(discountCampaignTable(), v, create());
}

KM_TABLE_RECORD_WRITE(DiscountCodeCampaign, discountCampaignTable)

}  // namespace km
