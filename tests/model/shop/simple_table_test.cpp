/*
 * Checks the plain table record: its exact round trip, the optional region and the required keys.
 * Apart from tableRegionId, leaving out a key or giving it as null makes the read fail.
 */
#include "model/shop/simple_table.h"

#include <gtest/gtest.h>

#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"

namespace json = km::json;
using km::SimpleTable;

using km::test::readAs;

namespace {

constexpr const char* kRichSimpleTable =
    R"({"id":"t1","description":"Tavolo 1","places":4,"reservationConfigId":"rc1","tableRegionId":"dehors"})";

}  // namespace

TEST(SimpleTable, RoundTripAndOptionalRegion) {
    EXPECT_EQ(json::serialize(readAs<SimpleTable>(kRichSimpleTable).toJson()), kRichSimpleTable);
    // A whole number given as 4.0 is accepted and written back as 4. The missing region is written
    // as null instead of being left out.
    const SimpleTable t = readAs<SimpleTable>(
        R"({"id":"t1","description":"Tavolo 1","places":4.0,"reservationConfigId":"rc1"})");
    EXPECT_EQ(t.places, 4);
    EXPECT_EQ(
        json::serialize(t.toJson()),
        R"({"id":"t1","description":"Tavolo 1","places":4,"reservationConfigId":"rc1","tableRegionId":null})");
}

TEST(SimpleTable, RequiredKeys) {
    // Null for a required key gives the same message as an absent key, while a value of the wrong
    // type gets its own.
    km::test::expectReadErrors<km::SimpleTable>({
        {R"({"description":"T","places":4,"reservationConfigId":"rc"})", "id: required key missing"},
        {R"({"id":"t","places":4,"reservationConfigId":"rc"})", "description: required key missing"},
        {R"({"id":"t","description":"T","reservationConfigId":"rc"})", "places: required key missing"},
        {R"({"id":"t","description":"T","places":4,"reservationConfigId":null})",
         "reservationConfigId: required key missing"},
        {R"({"id":"t","description":"T","places":"4","reservationConfigId":"rc"})",
         "places: expected number, got text"},
    });
}

KM_RECORD_PROPERTY(km::SimpleTable, kRichSimpleTable);
