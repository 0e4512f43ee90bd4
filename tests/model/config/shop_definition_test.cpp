/*
 * Checks the JSON form of the shop definition with its nested records, and of the weekly opening
 * times. Both follow the same pattern: a rich text must come back unchanged, sparse input must
 * fill in defaults, and a wrong type must fail with the path to the key.
 */
#include "model/config/shop_definition.h"

#include <gtest/gtest.h>

#include "support/record_property.h"
#include "support/record_test_helpers.h"

#include "foundation/json.h"
#include "model/config/opening_time.h"

namespace json = km::json;
using km::OpeningTime;
using km::ShopDefinition;
using km::test::readAs;
using km::test::readErrorOf;
using km::test::roundTrip;

namespace {

constexpr const char* kRichShop =
    R"({"name":"Da Mario","description":"Trattoria","address":"Via Roma 1","city":"Milano",)"
    R"("fiscalCode":"MRARSS80A01F205X","vatCode":"01234567890","phone":"+39021234",)"
    R"("geolocation":{"latitude":45.4642,"longitude":9.19},"extendedAssistance":{"phoneNumber":"+39800","code":"A1"}})";
// Days are written from LU to DO, and a closed day is an empty list, not a missing key. LU has two
// ranges so that their order is covered too, and "24:00" must survive as it is.
constexpr const char* kRichWeek =
    R"({"LU":[{"dalle":"12:00","alle":"15:00"},{"dalle":"19:00","alle":"23:00"}],"MA":[],)"
    R"("ME":[{"dalle":"12:00","alle":"15:00"}],"GI":[],"VE":[],"SA":[{"dalle":"18:00","alle":"24:00"}],"DO":[]})";

}  // namespace

TEST(ShopDefinition, DefaultsRoundTripAndFailures) {
    EXPECT_EQ(
        roundTrip<ShopDefinition>("{}"),
        R"({"name":null,"description":null,"address":null,"city":null,"fiscalCode":null,"vatCode":null,)"
        R"("phone":null,"geolocation":null,"extendedAssistance":null})");
    EXPECT_EQ(roundTrip<ShopDefinition>(kRichShop), kRichShop);
    // A position may be half filled: the missing longitude becomes null, and the integer 45 is
    // written as 45.0.
    EXPECT_EQ(roundTrip<km::ShopGeolocation>(R"({"latitude":45})"), R"({"latitude":45.0,"longitude":null})");
    EXPECT_EQ(readErrorOf<ShopDefinition>(R"({"geolocation":"45,9"})"),
              "geolocation: expected object, got text");
    EXPECT_EQ(readErrorOf<ShopDefinition>(R"({"extendedAssistance":{"code":1}})"),
              "extendedAssistance.code: expected text, got number");
}

TEST(OpeningTime, DaysByTheirItalianKeys) {
    EXPECT_EQ(roundTrip<OpeningTime>(kRichWeek), kRichWeek);
    const OpeningTime monday =
        OpeningTime::fromJson(json::parse(R"({"LU":[{"dalle":"08:00","alle":"12:00"}]})"));
    EXPECT_EQ(monday.monday.size(), 1u);
    EXPECT_EQ(json::serialize(monday.toJson()),
              R"({"LU":[{"dalle":"08:00","alle":"12:00"}],"MA":[],"ME":[],"GI":[],"VE":[],"SA":[],"DO":[]})");
    // A null day and an absent day both read as an empty list, so this equals a default week.
    EXPECT_EQ(OpeningTime{}, OpeningTime::fromJson(json::parse(R"({"DO":null})")));
    EXPECT_EQ(readErrorOf<OpeningTime>(R"({"VE":["12-15"]})"), "VE[0]: expected object, got text");
}

KM_RECORD_PROPERTY(km::ShopDefinition, kRichShop);
KM_RECORD_PROPERTY(km::ShopGeolocation, R"({"latitude":45.4642,"longitude":9.19})");
KM_RECORD_PROPERTY(km::ExtendedAssistanceConfig, R"({"phoneNumber":"+39800","code":"A1"})");
KM_RECORD_PROPERTY(km::OpeningTime, kRichWeek);
