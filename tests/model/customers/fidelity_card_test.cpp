/*
 * Checks how fidelity cards, their campaigns, the card settings section and coupons are read from
 * JSON and written back. Most tests read a literal text into a record with readAs and then compare
 * either the whole written text or single fields, so key order and defaults are fixed along with
 * the values. Reads that must fail go through readErrorOf, whose message starts with the path of
 * the wrong key. The registrations at the end hand a sample text of each record type to the shared
 * record property.
 */
#include "model/customers/fidelity_card.h"

#include <gtest/gtest.h>

#include "customer_fixtures.h"
#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "foundation/json_error.h"
#include "model/customers/customer.h"
#include "model/customers/fidelity_card_config_section.h"
#include "model/customers/fidelity_coupon.h"

using km::FidelityCard;
using km::FidelityCardCampaign;
using km::test::readAs;
using km::test::readErrorOf;
using km::test::textOf;

namespace {

// A time taken now, cut to whole milliseconds in UTC, is no earlier than `before`.
void expectRoundedNow(const km::DateTime& t, const km::DateTime& before) {
    EXPECT_TRUE(t.isUtc());
    EXPECT_GE(t, before);
    EXPECT_LE(t, km::DateTime::nowUtc());
    // A remainder of 0 proves the cut: a time of 1500 microseconds would leave 500 and fail.
    EXPECT_EQ(t.microsecondsSinceEpoch() % 1000, 0);
}

}  // namespace

// The text must come back character for character, so a fixture has to list its keys in the order
// in which the writer puts them.
TEST(FidelityCard, RoundTripKeepsWriterOrder) {
    EXPECT_EQ(textOf(readAs<FidelityCardCampaign>(km::test::kFidelityCampaignFixture)),
              km::test::kFidelityCampaignFixture);
    EXPECT_EQ(textOf(readAs<FidelityCard>(km::test::kFidelityCardFixture)), km::test::kFidelityCardFixture);
}

TEST(FidelityCard, EmptyObjectsTakeDefaults) {
    // The start time is moved back by one millisecond because the created time is cut down.
    // Without this, a start at 5.0005 s and a creation at 5.0007 s, cut to 5.000 s, would look as
    // if the record came first.
    const km::DateTime before = km::DateTime::nowUtc().addMicroseconds(-1000);
    FidelityCardCampaign campaign = readAs<FidelityCardCampaign>("{}");
    // The id is made during the read and cannot be foretold, so its length is checked here and,
    // further down, that a second read gets a different one.
    EXPECT_EQ(campaign.id.size(), 36u);
    expectRoundedNow(campaign.createdAt, before);
    // The generated id and creation time are spliced into an otherwise literal text. A key added
    // to the writer, or moved in it, must be changed here too.
    EXPECT_EQ(
        textOf(campaign),
        R"({"_id":")" + campaign.id +
            R"(","isActive":false,"priority":0,"code":null,"description":"FIDELITY","validityDays":null,)"
            R"("validFrom":null,"validTo":null,"validOnlyOnShopCodes":null,"statTags":null,)"
            R"("validOnlyOnSomeProducts":null,"targetingOnlySomeProducts":null,"createdAt":")" +
            campaign.createdAt.toIso8601() +
            R"(","deletedAt":null,"updatedAt":null,"version":null,"searchDescription":"/FIDELITY",)"
            R"("isPrepaid":false,"isPostpaid":false,"canChargePoints":false,"pointsPerEuro":null,)"
            R"("winningPoints":null,"appliedDiscountType":null,"appliedDiscountEntity":null,)"
            R"("appliedPaymentId":null,"printCustomerOnBill":false,"rechargeCardItems":null,)"
            R"("winningCouponValue":null,"winningCouponMode":null,"winningCouponKeepRemainder":false,)"
            R"("winningCouponDuration":null,"winningCouponValidityDays":null,"creditLineMode":null,)"
            R"("creditLineLimit":null})");
    // The slash between code and description stays when the code is null: "/FIDELITY" in the text
    // above, "C/FIDELITY" here.
    EXPECT_EQ(readAs<FidelityCardCampaign>(R"({"code":"C"})").searchDescription(), "C/FIDELITY");
    EXPECT_NE(readAs<FidelityCardCampaign>("{}").id, campaign.id);

    FidelityCard card = readAs<FidelityCard>("{}");
    EXPECT_EQ(card.id.size(), 36u);
    expectRoundedNow(card.createdAt, before);
    // Unlike a campaign, a card with nothing to search for writes an empty search text, with no
    // separator left in it.
    EXPECT_EQ(
        textOf(card),
        R"({"_id":")" + card.id +
            R"(","cardCode":null,"campaignId":null,"notes":null,"externalCodes":null,"value":null,)"
            R"("points":null,"createdBy":null,"creditLineMode":null,"creditLineLimit":null,"statTags":null,)"
            R"("campaign":null,"searchDescription":"","createdAt":")" +
            card.createdAt.toIso8601() +
            R"(","updatedAt":null,"deletedAt":null,"version":null,"customer":null,)"
            R"("customerAddressId":null,"customerId":null})");

    EXPECT_EQ(textOf(readAs<km::FidelityCardConfigSection>("{}")),
              R"({"printReportOnEachBill":true,"rechargeChangeOnFidelityCard":true,)"
              R"("rechargeTicketChangeOnFidelityCard":true})");
    EXPECT_EQ(textOf(readAs<km::FidelityCoupon>("{}")),
              R"({"isActive":false,"nature":"accumulator_fixed","threshold":null,"value":null,"maxUsage":1,)"
              R"("couponModuleIsActive":false})");
    // Fractions are cut towards zero, not rounded: 10.7 gives 10, 3.9 gives 3, and -2.5 gives -2
    // where rounding down would give -3.
    EXPECT_EQ(readAs<km::FidelityCoupon>(R"({"threshold":10.7,"value":-2.5,"maxUsage":3.9})"),
              (km::FidelityCoupon{.threshold = 10, .value = -2, .maxUsage = 3}));
}

TEST(FidelityCard, SearchTextOfTheCard) {
    struct Case {
        const char* card;
        const char* search;
    };
    // The text is the card code, the main address's label and its search terms, with "|" between
    // them. In the row with Anna and Neri there is no code, so the text begins with a bar, and
    // just the address marked isMain counts. A sole address counts without the mark. An empty
    // address list adds nothing, not even the bars.
    const Case cases[] = {
        {R"({"cardCode":"FC"})", "FC"},
        {"{}", ""},
        // The empty label of the main address still stands between the code and the terms.
        {R"({"cardCode":"FC","customer":{"createdAt":"2024-01-01","addresses":[{"fiscalCodes":{"vatCode":"V"}}]}})",
         "FC||V"},
        {R"({"customer":{"createdAt":"2024-01-01","addresses":[{"firstName":"Anna"},)"
         R"({"isMain":true,"lastName":"Neri","contacts":[{"type":"phone","value":"333"}]}]}})",
         "|Neri|333"},
        {R"({"cardCode":"FC","customer":{"createdAt":"2024-01-01","addresses":[]}})", "FC"},
    };
    for (const auto& c : cases) {
        FidelityCard card = readAs<FidelityCard>(c.card);
        EXPECT_EQ(card.searchDescription(), c.search) << c.card;
    }

    // The received text is kept and copied, but the written one is computed.
    FidelityCard card = readAs<FidelityCard>(R"({"cardCode":"FC","searchDescription":"vecchio"})");
    EXPECT_EQ(card.receivedSearchDescription, "vecchio");
    EXPECT_EQ(card.copy().receivedSearchDescription, "vecchio");
    EXPECT_EQ(card.toJson().at("searchDescription").as_string(), "FC");
}

TEST(FidelityCard, WrongValuesFailByKeyPath) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Paths run through nested records and lists, with indexes from 0, so the "2" in [1,"2"] is
    // reported at [1]. A badly formed date names no received kind, since text was the right kind.
    // A customer needs its createdAt, while a card or campaign without one takes the current time.
    const Case cases[] = {
        {R"({"searchDescription":3})", "searchDescription: expected text, got number"},
        {R"({"createdAt":"domani"})", "createdAt: expected ISO-8601 date"},
        {R"({"notes":"n"})", "notes: expected list, got text"},
        {R"({"version":"1"})", "version: expected number, got text"},
        {R"({"customer":{}})", "customer.createdAt: required key missing"},
        {R"({"customer":"c1"})", "customer: expected object, got text"},
        {R"({"campaign":{"searchDescription":false}})",
         "campaign.searchDescription: expected text, got boolean"},
        {R"({"campaign":{"winningCouponValidityDays":[1,"2"]}})",
         "campaign.winningCouponValidityDays[1]: expected number, got text"},
        {R"({"campaign":{"isPrepaid":"true"}})", "campaign.isPrepaid: expected boolean, got text"},
        {R"({"campaign":{"validTo":"31/12/2024"}})", "campaign.validTo: expected ISO-8601 date"},
    };
    for (const auto& c : cases) EXPECT_EQ(readErrorOf<FidelityCard>(c.text), c.message) << c.text;
    // Numbers do not stand in for booleans: 0 is an error here, not false.
    EXPECT_EQ(readErrorOf<km::FidelityCardConfigSection>(R"({"printReportOnEachBill":0})"),
              "printReportOnEachBill: expected boolean, got number");
    EXPECT_EQ(readErrorOf<km::FidelityCoupon>(R"({"nature":1})"), "nature: expected text, got number");
}

TEST(FidelityCard, AmountsReadAsMoney) {
    // An amount may come as text or as a number. A comma is taken as the decimal sign and the
    // closing zero goes, so "12,50" becomes 12.5. Text that is no number leaves the amount unset
    // instead of failing the read.
    FidelityCard card = readAs<FidelityCard>(R"({"value":"12,50","points":7,"creditLineLimit":"niente"})");
    EXPECT_EQ(card.value->toString(), "12.5");
    EXPECT_EQ(card.points->toString(), "7");
    EXPECT_FALSE(card.creditLineLimit.has_value());
}

TEST(FidelityCard, CopiesStandAlone) {
    FidelityCardCampaign campaign = readAs<FidelityCardCampaign>(km::test::kFidelityCampaignFixture);
    FidelityCardCampaign campaignCopy = campaign.copy();
    EXPECT_EQ(campaignCopy, campaign);
    // Both lists are changed through the copy only. If it shared them with its source, the source
    // would no longer write the fixture text.
    campaignCopy.rechargeCardItems->push_back("i2");
    campaignCopy.winningCouponValidityDays->clear();
    EXPECT_EQ(textOf(campaign), km::test::kFidelityCampaignFixture);

    FidelityCard card = readAs<FidelityCard>(km::test::kFidelityCardFixture);
    FidelityCard copy = card.copy();
    // The assertion ends the test here when there is no customer, because the lines below
    // dereference it.
    ASSERT_TRUE(copy.customer);
    EXPECT_FALSE(copy.customer->passwordHash.has_value());  // through the customer's copy
    // The customer's copy comes without its password hash, so one is set before the whole copied
    // card is compared with the fixture.
    copy.customer->passwordHash = "h2";
    EXPECT_EQ(textOf(copy), km::test::kFidelityCardFixture);

    // One change at each depth: an address inside the customer, the campaign, and the card's own
    // list of notes.
    copy.customer->addresses->at(0).firstName = "Bice";
    copy.campaign->description = "Altro";
    copy.notes->clear();
    EXPECT_EQ(textOf(card), km::test::kFidelityCardFixture);
}

KM_RECORD_PROPERTY(km::FidelityCard, km::test::kFidelityCardFixture.c_str());
KM_RECORD_PROPERTY(km::FidelityCardCampaign, km::test::kFidelityCampaignFixture.c_str());
// All three values are the reverse of the defaults, so a key lost on the way would come back as
// true and show.
KM_RECORD_PROPERTY(km::FidelityCardConfigSection,
                   R"({"printReportOnEachBill":false,"rechargeChangeOnFidelityCard":false,)"
                   R"("rechargeTicketChangeOnFidelityCard":false})");
KM_RECORD_PROPERTY(km::FidelityCoupon, R"({"isActive":true,"nature":"accumulator_percentage","threshold":10,)"
                                       R"("value":2,"maxUsage":3,"couponModuleIsActive":true})");
