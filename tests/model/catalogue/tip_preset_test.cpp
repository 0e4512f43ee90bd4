/*
 * Checks how a tip preset is read from JSON and written back. The value is a decimal that may
 * arrive as text or as a number and leaves as text; percentageBase and sortOrder may be missing,
 * while id, name, type and value may not. Failures are compared by their full message, which names
 * the key.
 */
#include "model/catalogue/tip_preset.h"

#include <gtest/gtest.h>

#include "support/record_property.h"

#include "support/json_test_helpers.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "foundation/json_error.h"

namespace json = km::json;
using km::TipPreset;

using km::test::readErrorOf;

TEST(TipPreset, RoundTripAndDefaults) {
    const char* text =
        R"({"id":"t1","name":"Dieci","type":"fixed","value":"2.5","percentageBase":"beforeDiscounts","sortOrder":3})";
    EXPECT_EQ(json::serialize(TipPreset::fromJson(json::parse(text)).toJson()), text);

    TipPreset p =
        TipPreset::fromJson(json::parse(R"({"id":"t","name":"n","type":"percentage","value":"10.0"})"));
    // Without the key the base is afterDiscounts and the sort order 0. The value "10.0" is written
    // as "10", so a round trip keeps the number but not its spelling.
    EXPECT_EQ(p.percentageBase, km::TipPercentageBase::afterDiscounts);
    EXPECT_EQ(
        json::serialize(p.toJson()),
        R"({"id":"t","name":"n","type":"percentage","value":"10","percentageBase":"afterDiscounts","sortOrder":0})");
}

TEST(TipPreset, ValueIsReadFromItsTextForm) {
    // Four spellings of ten, two quoted and two bare, must give the same decimal. The quotes are
    // part of the raw strings because each value is pasted into the document as it stands.
    for (const char* value : {R"("10")", "10", "10.0", R"("1e1")"}) {
        std::string text = std::string(R"({"id":"t","name":"n","type":"fixed","value":)") + value + "}";
        EXPECT_EQ(TipPreset::fromJson(json::parse(text)).value, km::Decimal(10)) << value;
    }
    // A fractional sort order is cut, not refused: 2.9 becomes 2.
    EXPECT_EQ(TipPreset::fromJson(
                  json::parse(R"({"id":"t","name":"n","type":"fixed","value":"1.5","sortOrder":2.9})"))
                  .sortOrder,
              2);
}

TEST(TipPreset, ReadFailures) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A decimal comma as in "1,5" and a boolean both fail as decimals, and "Percentage" fails
    // because names are matched by case. Unlike value, sortOrder doesn't take a number written as
    // text.
    const Case cases[] = {
        {R"({"name":"n","type":"fixed","value":"1"})", "id: required key missing"},
        {R"({"id":"t","type":"fixed","value":"1"})", "name: required key missing"},
        {R"({"id":"t","name":"n","value":"1"})", "type: required key missing"},
        {R"({"id":"t","name":"n","type":"Percentage","value":"1"})",
         R"(type: unknown value, expected one of "percentage", "fixed")"},
        {R"({"id":"t","name":"n","type":"fixed"})", "value: required key missing"},
        {R"({"id":"t","name":"n","type":"fixed","value":"1,5"})", "value: expected decimal number"},
        {R"({"id":"t","name":"n","type":"fixed","value":true})", "value: expected decimal number"},
        {R"({"id":"t","name":"n","type":"fixed","value":"1","percentageBase":"before"})",
         R"(percentageBase: unknown value, expected one of "beforeDiscounts", "afterDiscounts")"},
        {R"({"id":"t","name":"n","type":"fixed","value":"1","sortOrder":"1"})",
         "sortOrder: expected number, got text"},
        {R"({"id":1,"name":"n","type":"fixed","value":"1"})", "id: expected text, got number"},
    };
    for (const auto& c : cases) EXPECT_EQ(readErrorOf<TipPreset>(c.text), c.message) << c.text;
}

KM_RECORD_PROPERTY(
    km::TipPreset,
    R"({"id":"t1","name":"Dieci","type":"fixed","value":"2.5","percentageBase":"beforeDiscounts","sortOrder":3})");
