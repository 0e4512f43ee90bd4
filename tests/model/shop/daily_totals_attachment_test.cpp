/*
 * Checks that an attachment keeps its type and content through reading and writing, and that
 * faulty input is refused with a message naming the key.
 */
#include "model/shop/daily_totals_attachment.h"

#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"

#include "foundation/json.h"

namespace json = km::json;
using km::DailyTotalsAttachment;

TEST(DailyTotalsAttachment, TypeAndContentAreRequired) {
    const char* text = R"({"type":"text","content":"TOTALE 12,50"})";
    EXPECT_EQ(json::serialize(DailyTotalsAttachment::fromJson(json::parse(text)).toJson()), text);
    // Null counts as a missing key, and a number is not converted to text. The message names only
    // the faulty key, since the record is read on its own here.
    const std::pair<const char*, const char*> failures[] = {
        {R"({"content":"x"})", "type: required key missing"},
        {R"({"type":"text","content":null})", "content: required key missing"},
        {R"({"type":"text","content":1})", "content: expected text, got number"},
    };
    for (const auto& [input, message] : failures)
        EXPECT_EQ(km::test::jsonErrorOf([&] { DailyTotalsAttachment::fromJson(json::parse(input)); }),
                  message);
}

KM_RECORD_PROPERTY(km::DailyTotalsAttachment, R"({"type":"text","content":"TOTALE 12,50"})");
