/*
 * Checks sale targets, whose absent identifier and start are filled in at the moment of reading.
 * The tests therefore compare against the generated values themselves or against a time span, not
 * against fixed texts. A filled record, with its nested manager, must survive both a read and
 * write and a copy without any change to the text.
 */
#include "model/config/sale_target.h"

#include <gtest/gtest.h>

#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"

namespace json = km::json;
using km::DateTime;
using km::SaleTarget;

using km::test::readAs;

namespace {

// The start has no Z and the expiration has one, so the round trip also checks that each date
// keeps its own form.
constexpr const char* kRichSaleTarget =
    R"({"id":"0b6f3c1e-8a4d-4f7e-9c2b-1d5e6f7a8b9c","description":"Obiettivo estate",)"
    R"("manager":{"uuid":"u1","businessId":null,"email":null,"password":null,"firstName":"Anna",)"
    R"("lastName":"Rossi","facebookId":null,"imageUrl":null,"pin":null,"card":null,"type":"normal",)"
    R"("isTwoFactorAuthenticationEnabled":false,"isActive":true,"isAllowedToInteractOnPOS":true,)"
    R"("isAllowedToInteractOnHandheld":true,"userRights":null,"createdAt":"2024-02-01T08:00:00.000Z",)"
    R"("updatedAt":null,"printerMappings":null,"version":2,"statTags":null},)"
    R"("start":"2024-06-01T00:00:00.000","expiration":"2024-09-01T00:00:00.000Z","value":"15000.5",)"
    R"("statTags":["estate","bar"]})";

std::string write(const SaleTarget& t) {
    return json::serialize(t.toJson());
}

}  // namespace

TEST(SaleTarget, RichRecordRoundTripsExactly) {
    EXPECT_EQ(write(readAs<SaleTarget>(kRichSaleTarget)), kRichSaleTarget);
    EXPECT_EQ(write(readAs<SaleTarget>(kRichSaleTarget).copy()), kRichSaleTarget);
    // A decimal comma is accepted here, so "12,50" becomes 12.5, unlike in the menu's general
    // amounts. Text that is no number gives an empty value, not an error.
    EXPECT_EQ(readAs<SaleTarget>(R"({"value":"12,50"})").value->toString(), "12.5");  // money text
    EXPECT_FALSE(readAs<SaleTarget>(R"({"value":"dodici"})").value.has_value());
}

TEST(SaleTarget, EmptyObjectTakesANewIdentifierAndTheTimeOfReading) {
    // The two clock readings enclose both reads, so the default start must lie between them.
    // Taking either reading at another point would break the comparison.
    const DateTime before = DateTime::nowLocal();
    const SaleTarget a = readAs<SaleTarget>("{}");
    // A null identifier or start is treated as absent, so this target also gets a new identifier.
    const SaleTarget b = readAs<SaleTarget>(R"({"id":null,"start":null})");
    const DateTime after = DateTime::nowLocal();

    EXPECT_EQ(a.id.size(), 36u);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.description, "Nuovo obiettivo di vendita");
    EXPECT_FALSE(a.start.isUtc());
    EXPECT_LE(before, a.start);
    EXPECT_LE(a.start, after);
    EXPECT_EQ(write(a), R"({"id":")" + a.id +
                            R"(","description":"Nuovo obiettivo di vendita","manager":null,)" +
                            R"("start":")" + a.start.toIso8601() +
                            R"(","expiration":null,"value":null,"statTags":null})");
}

TEST(SaleTarget, ReadFailuresNameTheKey) {
    // A list may be absent, but a null inside it is refused. A date with month 13 fails just like
    // a word does.
    km::test::expectReadErrors<km::SaleTarget>({
        {R"({"start":"ieri"})", "start: expected ISO-8601 date"},
        {R"({"expiration":"2024-13-01"})", "expiration: expected ISO-8601 date"},
        {R"({"manager":{"uuid":"u"}})", "manager.createdAt: required key missing"},
        {R"({"description":false})", "description: expected text, got boolean"},
        {R"({"statTags":[null]})", "statTags[0]: expected list element, got null"},
    });
}

KM_RECORD_PROPERTY(km::SaleTarget, kRichSaleTarget);
