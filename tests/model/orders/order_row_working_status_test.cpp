/*
 * Checks the working status of a row: defaults, exact round trip, copying and read errors. The
 * rule behind most tests is that updatedAt follows the status: reading without a stamp and setting
 * a new status both take the current time, while copying and reading a given stamp preserve it.
 */
#include "model/orders/order_row_working_status.h"

#include <gtest/gtest.h>

#include "support/record_property.h"

#include "foundation/json.h"
#include "foundation/json_error.h"

using km::DateTime;
using km::OrderRowWorkingStatus;

namespace {
// Age of a stamp in microseconds. The tests accept anything under 5'000'000, that is five seconds,
// instead of expecting an exact time.
std::int64_t ageUs(const DateTime& t) {
    return DateTime::nowLocal().microsecondsSinceEpoch() - t.microsecondsSinceEpoch();
}
}  // namespace

TEST(OrderRowWorkingStatus, ReadFromEmptyIsPendingStampedNow) {
    auto s = OrderRowWorkingStatus::fromJson(km::json::parse("{}"));
    EXPECT_EQ(s.workingStatus(), "pending");
    EXPECT_EQ(s.finishedQuantity, 0);
    EXPECT_FALSE(s.isNew);
    ASSERT_TRUE(s.updatedAt.has_value());
    EXPECT_FALSE(s.updatedAt->isUtc());
    EXPECT_LT(ageUs(*s.updatedAt), 5'000'000);
}

TEST(OrderRowWorkingStatus, RoundTripKeepsTheStamp) {
    const char* text =
        R"({"updatedAt":"2024-03-05T19:42:07.031","finishedQuantity":2,"isNew":true,"workingStatus":"started"})";
    auto s = OrderRowWorkingStatus::fromJson(km::json::parse(text));
    EXPECT_EQ(km::json::serialize(s.toJson()), text);
    // A fractional quantity is cut, not rounded: 2.9 becomes 2.
    EXPECT_EQ(
        OrderRowWorkingStatus::fromJson(km::json::parse(R"({"finishedQuantity":2.9})")).finishedQuantity, 2);
}

TEST(OrderRowWorkingStatus, SetterStampsCopyKeeps) {
    auto s = OrderRowWorkingStatus::fromJson(km::json::parse(R"({"updatedAt":"2020-01-01T00:00:00.000"})"));
    auto copy = s.copy();
    // The stamp starts in 2020, so a recent age afterwards can only come from the setter.
    s.setWorkingStatus("stopped");
    EXPECT_EQ(s.workingStatus(), "stopped");
    EXPECT_LT(ageUs(*s.updatedAt), 5'000'000);
    EXPECT_EQ(copy.updatedAt->toIso8601(), "2020-01-01T00:00:00.000");
    EXPECT_EQ(copy.workingStatus(), "pending");
}

TEST(OrderRowWorkingStatus, BadValuesFailTheRead) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {R"({"updatedAt":"ieri"})", "updatedAt: expected ISO-8601 date"},
        {R"({"finishedQuantity":"2"})", "finishedQuantity: expected number, got text"},
        {R"({"isNew":1})", "isNew: expected boolean, got number"},
        {R"({"workingStatus":3})", "workingStatus: expected text, got number"},
    };
    for (const auto& c : cases) {
        try {
            OrderRowWorkingStatus::fromJson(km::json::parse(c.text));
            // Reached only when the read did not throw. It records a failure and lets the loop go
            // on to the remaining cases.
            ADD_FAILURE() << c.text;
        } catch (const km::JsonError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

KM_RECORD_PROPERTY(
    km::OrderRowWorkingStatus,
    R"({"updatedAt":"2024-03-05T19:42:07.031","finishedQuantity":2,"isNew":true,"workingStatus":"started"})");
