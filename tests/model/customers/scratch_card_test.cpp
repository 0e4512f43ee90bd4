/*
 * Checks reading and writing of a scratch card and its settings. The card is strict, with a
 * required code and an amount that must be well-formed decimal text, while the settings fall back
 * to defaults for absent keys.
 */
#include "model/customers/scratch_card.h"

#include <gtest/gtest.h>

#include "support/record_property.h"
#include "support/record_test_helpers.h"

#include "foundation/json.h"
#include "model/customers/scratch_card_config.h"

namespace json = km::json;
using km::ScratchCard;
using km::ScratchCardConfig;
using km::test::readAs;
using km::test::readErrorOf;
using km::test::roundTrip;

namespace {

// The code is text because its 22 digits would overflow a 64-bit integer.
constexpr const char* kRichCard = R"({"code":"4711000012345678901234","entity":"12.5"})";
constexpr const char* kRichConfig = R"({"minimumLength":18,"significantPartLength":6,"enable":true})";

}  // namespace

TEST(ScratchCard, RoundTripAndAmounts) {
    EXPECT_EQ(roundTrip<ScratchCard>(kRichCard), kRichCard);
    EXPECT_EQ(roundTrip<ScratchCard>(R"({"code":"A"})"), R"({"code":"A","entity":null})");
    // The amount is normalised: "12.50" prints as 12.5, without the trailing zero.
    EXPECT_EQ(ScratchCard::fromJson(json::parse(R"({"code":"A","entity":"12.50"})")).entity->toString(),
              "12.5");
    const ScratchCard card = ScratchCard::fromJson(json::parse(kRichCard));
    EXPECT_EQ(card.copy(), card);
}

TEST(ScratchCard, ReadFailures) {
    // An absent entity is fine, but one that is present must be decimal text. A comma, an empty
    // text and a JSON number are refused, whereas a reservation drops a bad cost silently.
    const std::pair<const char*, const char*> cases[] = {
        {"{}", "code: required key missing"},
        {R"({"code":null})", "code: required key missing"},
        {R"({"code":12})", "code: expected text, got number"},
        {R"({"code":"A","entity":"12,50"})", "entity: expected decimal text"},
        {R"({"code":"A","entity":12.5})", "entity: expected text, got number"},
        {R"({"code":"A","entity":""})", "entity: expected decimal text"},
    };
    km::test::expectReadErrors<ScratchCard>(cases);
}

TEST(ScratchCardConfig, DefaultsRoundTripAndFailures) {
    EXPECT_EQ(roundTrip<ScratchCardConfig>("{}"),
              R"({"minimumLength":22,"significantPartLength":4,"enable":false})");
    EXPECT_EQ(roundTrip<ScratchCardConfig>(kRichConfig), kRichConfig);
    // The fraction is cut off, so 18.9 gives 18 and not 19.
    EXPECT_EQ(ScratchCardConfig::fromJson(json::parse(R"({"minimumLength":18.9})")).minimumLength, 18);
    EXPECT_EQ(readErrorOf<ScratchCardConfig>(R"({"enable":"true"})"), "enable: expected boolean, got text");
    EXPECT_EQ(readErrorOf<ScratchCardConfig>(R"({"minimumLength":"22"})"),
              "minimumLength: expected number, got text");
}

KM_RECORD_PROPERTY(km::ScratchCard, kRichCard);
KM_RECORD_PROPERTY(km::ScratchCardConfig, kRichConfig);
