/*
 * Checks that a cost center is written back as exactly the text it was read from, and that both
 * keys are required. A null name counts as missing, while a numeric id is reported as a wrong
 * type.
 */
#include "model/config/cost_center.h"

#include <gtest/gtest.h>

#include "support/read_errors.h"
#include "support/record_property.h"

#include "foundation/json.h"

namespace json = km::json;
using km::CostCenter;

TEST(CostCenter, RoundTripAndRequiredKeys) {
    const char* text = R"({"id":"cc1","name":"Sala"})";
    EXPECT_EQ(json::serialize(CostCenter::fromJson(json::parse(text)).toJson()), text);

    km::test::expectReadErrors<CostCenter>({
        {R"({"name":"Sala"})", "id: required key missing"},
        {R"({"id":"cc1","name":null})", "name: required key missing"},
        {R"({"id":1,"name":"Sala"})", "id: expected text, got number"},
    });
}

KM_RECORD_PROPERTY(km::CostCenter, R"({"id":"cc1","name":"Sala"})");
