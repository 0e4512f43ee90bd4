#include "model/config/cost_center.h"

#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"

#include "foundation/json.h"

namespace json = km::json;
using km::CostCenter;

TEST(CostCenter, RoundTripAndRequiredKeys) {
    const char* text = R"({"id":"cc1","name":"Sala"})";
    EXPECT_EQ(json::serialize(CostCenter::fromJson(json::parse(text)).toJson()), text);

    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {R"({"name":"Sala"})", "id: required key missing"},
        {R"({"id":"cc1","name":null})", "name: required key missing"},
        {R"({"id":1,"name":"Sala"})", "id: expected text, got number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(km::test::jsonErrorOf([&] { CostCenter::fromJson(json::parse(c.text)); }), c.message)
            << c.text;
}

KM_RECORD_PROPERTY(km::CostCenter, R"({"id":"cc1","name":"Sala"})");
