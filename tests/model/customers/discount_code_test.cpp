/*
 * Checks discount codes, the campaigns they come from and a small settings record, mainly through
 * their JSON text. A code or campaign read from an empty object is a usable new record, with a
 * freshly generated id and, for a code, a generated code text. Because of this, the expected texts
 * take those values from the record just read. The remaining tests cover the type names, error
 * paths, amounts, dates and the independence of copies.
 */
#include "model/customers/discount_code.h"

#include <gtest/gtest.h>

#include <set>

#include "customer_fixtures.h"
#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "foundation/json_error.h"
#include "model/customers/customer.h"
#include "model/customers/discount_code_config_section.h"

namespace json = km::json;
using km::DiscountCode;
using km::DiscountCodeCampaign;
using km::DiscountCodeType;
using km::test::readAs;
using km::test::readErrorOf;
using km::test::textOf;

namespace {

// Both conditions are needed: the search alone would accept an empty or overlong text made of
// allowed characters.
bool isCode(const std::string& code) {
    return code.size() == DiscountCode::kCodeLength &&
           code.find_first_not_of(DiscountCode::kCodeAlphabet) == std::string::npos;
}

}  // namespace

TEST(DiscountCode, RoundTripKeepsWriterOrder) {
    EXPECT_EQ(textOf(readAs<DiscountCodeCampaign>(km::test::kDiscountCampaignFixture)),
              km::test::kDiscountCampaignFixture);
    EXPECT_EQ(textOf(readAs<DiscountCode>(km::test::kDiscountCodeFixture)), km::test::kDiscountCodeFixture);
}

// No key of a code is required, not even its type, which falls back to campaign.
TEST(DiscountCode, EmptyObjectIsANewCampaignCode) {
    DiscountCode code = readAs<DiscountCode>("{}");
    EXPECT_EQ(code.id.size(), 36u);
    EXPECT_TRUE(isCode(code.code)) << code.code;
    // Each read generates its own code, so two empty objects must not give the same one. A
    // constant default would pass the check above but fail here.
    EXPECT_NE(readAs<DiscountCode>("{}").code, code.code);
    EXPECT_EQ(textOf(code),
              R"({"_id":")" + code.id + R"(","code":")" + code.code +
                  R"(","type":"campaign","campaignId":null,"campaign":null,"appCustomer":null,)"
                  R"("isChangeCoupon":false,"isPercentage":false,"entity":"0","isUsageLimited":false,)"
                  R"("isDecreasingPoints":false,"isClearingPoints":false,"usageLimit":1,"validFrom":null,)"
                  R"("validTo":null,"exhausted":false,"persistent":true,"orderTotal":null,"customer":null,)"
                  R"("customerId":null,"validOnlyOnShopCodes":null,"validOnlyOnSomeProducts":null,)"
                  R"("validityDays":null,"targetingOnlySomeProducts":null,"virtual":false,"statTags":null,)"
                  R"("deliveryType":null,"keepRemainder":false,"usageValidityDays":null})");
    // Fractions are cut toward zero: 2.9 gives 2, 1.9 gives 1 and -2.5 gives -2, where rounding
    // down would give -3.
    EXPECT_EQ(readAs<DiscountCode>(R"({"usageLimit":2.9,"validityDays":[1.9,-2.5]})").usageLimit, 2);
    EXPECT_EQ(readAs<DiscountCode>(R"({"validityDays":[1.9,-2.5]})").validityDays,
              (std::vector<std::int64_t>{1, -2}));
}

// Every code is first checked to hold nothing but allowed characters. The set of characters seen
// can then reach the alphabet's size only if each of them turned up at least once; 2000 codes make
// a chance miss very unlikely.
TEST(DiscountCode, GeneratedCodesUseTheWholeAlphabetAndNothingElse) {
    std::set<char> seen;
    for (int i = 0; i < 2000; ++i) {
        std::string code = DiscountCode::generateCode();
        ASSERT_TRUE(isCode(code)) << code;
        seen.insert(code.begin(), code.end());
    }
    EXPECT_EQ(seen.size(), DiscountCode::kCodeAlphabet.size());
    // The digits 0 and 1 must stay out of the alphabet. The size check above would not notice them
    // being added, as it compares with the alphabet itself.
    EXPECT_EQ(seen.count('0') + seen.count('1'), 0u);
    EXPECT_TRUE(isCode(DiscountCode::create().code));
}

// The written names are a format shared with stored texts, so each one is checked when reading,
// when writing and through the name function. Renaming an enumerator must not change its text.
TEST(DiscountCode, TypesTravelByName) {
    const std::pair<const char*, DiscountCodeType> types[] = {
        {"ticketChange", DiscountCodeType::ticketChange},
        {"campaign", DiscountCodeType::campaign},
        {"cashChange", DiscountCodeType::cashChange},
        {"ticketFiller", DiscountCodeType::ticketFiller},
    };
    for (const auto& [name, type] : types) {
        DiscountCode code = readAs<DiscountCode>(std::string(R"({"type":")") + name + R"("})");
        EXPECT_EQ(code.type, type) << name;
        EXPECT_EQ(code.toJson().at("type").as_string(), name);
        EXPECT_EQ(km::discountCodeTypeName(type), name);
    }
    // A null type means the default, whereas an unknown name is an error, as the next test shows.
    EXPECT_EQ(readAs<DiscountCode>(R"({"type":null})").type, DiscountCodeType::campaign);
}

TEST(DiscountCode, WrongValuesFailByKeyPath) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Type names are matched in exact case, so "CashChange" is refused. The nested customer is
    // given a createdAt because it needs one even inside a code. In the last case the null
    // isCustomerNeeded passes and the error is about the usageLimit given as text.
    const Case cases[] = {
        {R"({"type":"CashChange"})",
         R"(type: unknown value, expected one of "ticketChange", "campaign", "cashChange", "ticketFiller")"},
        {R"({"type":2})", "type: expected text, got number"},
        {R"({"code":12345678})", "code: expected text, got number"},
        {R"({"validFrom":"1 marzo"})", "validFrom: expected ISO-8601 date"},
        {R"({"persistent":"false"})", "persistent: expected boolean, got text"},
        {R"({"usageValidityDays":[true]})", "usageValidityDays[0]: expected number, got boolean"},
        {R"({"customer":{"createdAt":"2024-01-01","passwordHash":1}})",
         "customer.passwordHash: expected text, got number"},
        {R"({"campaign":{"searchDescription":1}})", "campaign.searchDescription: expected text, got number"},
        {R"({"campaign":{"isCustomerNeeded":null,"usageLimit":"1"}})",
         "campaign.usageLimit: expected number, got text"},
    };
    for (const auto& c : cases) EXPECT_EQ(readErrorOf<DiscountCode>(c.text), c.message) << c.text;
    EXPECT_EQ(readErrorOf<km::DiscountCodeConfigSection>(R"({"askCustomer":"no"})"),
              "askCustomer: expected boolean, got text");
}

// A decimal comma is accepted, so "2,50" becomes 2.5. Text that is no number raises no error: the
// optional orderTotal ends up without a value, while entity, which always has one, becomes 0.
TEST(DiscountCode, AmountsReadAsMoney) {
    DiscountCode code = readAs<DiscountCode>(R"({"entity":"2,50","orderTotal":"troppo"})");
    EXPECT_EQ(code.entity.toString(), "2.5");
    EXPECT_FALSE(code.orderTotal.has_value());
    EXPECT_EQ(readAs<DiscountCode>(R"({"entity":"niente"})").entity.toString(), "0");
}

TEST(DiscountCodeCampaign, EmptyObjectTakesTheCampaignDefaults) {
    // The slack of one millisecond covers the cut of createdAt to whole milliseconds, which can
    // place it slightly before a clock reading taken earlier.
    const km::DateTime before = km::DateTime::nowUtc().addMicroseconds(-1000);
    DiscountCodeCampaign c = readAs<DiscountCodeCampaign>("{}");
    EXPECT_EQ(c.id.size(), 36u);
    EXPECT_EQ(c.storeName(), "discountCodeCampaigns");
    EXPECT_EQ(c.key(), c.id);
    EXPECT_TRUE(c.createdAt.isUtc());
    EXPECT_GE(c.createdAt, before);
    EXPECT_EQ(c.createdAt.microsecondsSinceEpoch() % 1000, 0);
    // Some defaults are the opposite of those of a plain code: isUsageLimited and isClearingPoints
    // are true here and false there. The search text is code, slash, description, and the slash
    // stays when there is no code, giving "/CAMPAGNA SCONTO".
    EXPECT_EQ(
        textOf(c),
        R"({"_id":")" + c.id +
            R"(","priority":0,"code":null,"description":"CAMPAGNA SCONTO","validityDays":null,)"
            R"("validOnlyOnShopCodes":null,"statTags":null,"validOnlyOnSomeProducts":null,)"
            R"("targetingOnlySomeProducts":null,"createdAt":")" +
            c.createdAt.toIso8601() +
            R"(","deletedAt":null,"updatedAt":null,"version":null,"searchDescription":"/CAMPAGNA SCONTO",)"
            R"("isPercentage":false,"entity":"0","isUsageLimited":true,"isDecreasingPoints":false,)"
            R"("isClearingPoints":true,"isCustomerNeeded":true,"usageLimit":1,"duration":null,)"
            R"("startOffset":null,"minValueToAllowCreation":null,"maxAdmittedValue":null,"validFrom":null,)"
            R"("validTo":null,"isActive":true,"deliveryType":null,"keepRemainder":false,)"
            R"("usageValidityDays":null})");
    EXPECT_EQ(readAs<DiscountCodeCampaign>(R"({"usageLimit":2.9})").usageLimit, 2);
    EXPECT_FALSE(readAs<DiscountCodeCampaign>(R"({"isActive":false})").isActive);
    EXPECT_EQ(readAs<DiscountCodeCampaign>(R"({"code":"X","description":"Y"})").searchDescription(), "X/Y");
}

// Dates given in UTC keep their Z and their three decimals, and an explicit null is written as
// null, so reading and saving a campaign does not shift its period.
TEST(DiscountCodeCampaign, ValidityDatesAreWrittenBackAsRead) {
    DiscountCodeCampaign c = readAs<DiscountCodeCampaign>(
        R"({"validFrom":"2024-03-01T00:00:00.000Z","validTo":"2024-06-01T12:30:00.000Z"})");
    boost::json::value written = c.toJson();
    EXPECT_EQ(written.at("validFrom").as_string(), "2024-03-01T00:00:00.000Z");
    EXPECT_EQ(written.at("validTo").as_string(), "2024-06-01T12:30:00.000Z");
    EXPECT_EQ(readAs<DiscountCodeCampaign>(R"({"validTo":null})").toJson().at("validTo"), nullptr);
}

TEST(DiscountCode, CopyStandsAlone) {
    DiscountCode code = readAs<DiscountCode>(km::test::kDiscountCodeFixture);
    DiscountCode copy = code.copy();
    ASSERT_TRUE(copy.customer);
    // The hash is dropped for nested customers too, so it must be put back before the full texts
    // can be compared.
    EXPECT_FALSE(copy.customer->passwordHash.has_value());  // through the customer's copy
    copy.customer->passwordHash = "h2";
    EXPECT_EQ(textOf(copy), km::test::kDiscountCodeFixture);

    // Touches the nested campaign, two lists and the nested customer, each of which would alter
    // the source's text if the copy shared it.
    copy.campaign->description = "Altro";
    copy.validOnlyOnShopCodes->push_back("S2");
    copy.statTags->clear();
    copy.customer->type = "business";
    EXPECT_EQ(textOf(code), km::test::kDiscountCodeFixture);
}

TEST(DiscountCodeConfigSection, EmptyObjectAsksForTheCustomerOnly) {
    EXPECT_EQ(textOf(readAs<km::DiscountCodeConfigSection>("{}")),
              R"({"printCouponOnChange":false,"askCustomer":true,"disableCashChangeCoupon":false})");
}

KM_RECORD_PROPERTY(km::DiscountCode, km::test::kDiscountCodeFixture.c_str());
KM_RECORD_PROPERTY(km::DiscountCodeCampaign, km::test::kDiscountCampaignFixture.c_str());
// Each flag is the opposite of its default, so a key that is ignored while reading would show up
// as a changed value.
KM_RECORD_PROPERTY(km::DiscountCodeConfigSection,
                   R"({"printCouponOnChange":true,"askCustomer":false,"disableCashChangeCoupon":true})");
