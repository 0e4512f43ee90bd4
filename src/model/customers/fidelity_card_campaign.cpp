/*
 * Maps a loyalty campaign to JSON with one table made of two parts: the common campaign keys,
 * picked by name, and the keys of its own rules. Reading fills a newly stamped campaign, and
 * writing uses the same table, so both directions agree on the keys.
 */
#include "fidelity_card_campaign.h"

#include "campaign_fields.h"
#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<FidelityCardCampaign>& fidelityCampaignTable() {
    using FC = FidelityCardCampaign;
    // The lambda is called on the spot, so the two parts are joined once, at first use, and the
    // finished table can still be const.
    static const json::Fields<FC> f = [] {
        // The common keys are picked by this list, so a common key that should be read and written
        // for loyalty campaigns has to be named here.
        json::Fields<FC> t = json::campaignFields<FC>(
            {"_id", "isActive", "priority", "code", "description", "validityDays", "validFrom", "validTo",
             "validOnlyOnShopCodes", "statTags", "validOnlyOnSomeProducts", "targetingOnlySomeProducts",
             "createdAt", "deletedAt", "updatedAt", "version", "searchDescription"});
        // The keys creditLineMode and creditLineLimit exist on FidelityCard too. The two tables
        // are separate, and nothing here copies a value from the campaign to the card.
        json::Fields<FC> own{
            json::field("isPrepaid", &FC::isPrepaid, json::Bool{}),
            json::field("isPostpaid", &FC::isPostpaid, json::Bool{}),
            json::field("canChargePoints", &FC::canChargePoints, json::Bool{}),
            json::field("pointsPerEuro", &FC::pointsPerEuro, json::Money{}),
            json::field("winningPoints", &FC::winningPoints, json::Money{}),
            json::field("appliedDiscountType", &FC::appliedDiscountType, json::Text{}),
            json::field("appliedDiscountEntity", &FC::appliedDiscountEntity, json::Money{}),
            json::field("appliedPaymentId", &FC::appliedPaymentId, json::Text{}),
            json::field("printCustomerOnBill", &FC::printCustomerOnBill, json::Bool{}),
            json::field("rechargeCardItems", &FC::rechargeCardItems, json::TextList{}),
            json::field("winningCouponValue", &FC::winningCouponValue, json::Money{}),
            json::field("winningCouponMode", &FC::winningCouponMode, json::Text{}),
            json::field("winningCouponKeepRemainder", &FC::winningCouponKeepRemainder, json::Bool{}),
            json::field("winningCouponDuration", &FC::winningCouponDuration, json::Int<>{}),
            json::field("winningCouponValidityDays", &FC::winningCouponValidityDays,
                        json::List<json::Int<>>{}),
            json::field("creditLineMode", &FC::creditLineMode, json::Text{}),
            json::field("creditLineLimit", &FC::creditLineLimit, json::Money{}),
        };
        // Puts the 17 own fields after those for the 17 common names. No key stands in both lists;
        // keep it so, or two fields would answer to the same key.
        t.insert(t.end(), own.begin(), own.end());
        return t;
    }();
    return f;
}

}  // namespace

FidelityCardCampaign FidelityCardCampaign::create() {
    FidelityCardCampaign c;
    c.stampNew();
    return c;
}

FidelityCardCampaign FidelityCardCampaign::fromJson(const boost::json::value& v) {
    // A key absent from the JSON keeps the value that create(), through stampNew, gave the
    // campaign.
    return json::readRecord(fidelityCampaignTable(), v, create());
}

KM_TABLE_RECORD_WRITE(FidelityCardCampaign, fidelityCampaignTable)

}  // namespace km
