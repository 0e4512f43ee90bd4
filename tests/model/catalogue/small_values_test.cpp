/*
 * Reads four small value types from JSON, writes them back and compares the exact text, so key
 * order and number format count too. The cases cover what a missing key becomes, how fractions are
 * handled and which JSON types are refused. Two templates carry the repeated steps: one sends a
 * value through copy() on its way back to text, the other turns a read failure into a boolean.
 */
#include <gtest/gtest.h>

#include "support/record_property.h"

#include "foundation/json.h"
#include "foundation/json_error.h"
#include "model/catalogue/counter_value.h"
#include "model/catalogue/position.h"
#include "model/catalogue/size.h"
#include "model/catalogue/time_period.h"

namespace json = km::json;

namespace {

// Going through copy() means a field that copy() leaves out shows up as a difference in the text.
template <class R>
std::string copiedRoundTrip(const char* text) {
    return json::serialize(R::fromJson(json::parse(text)).copy().toJson());
}

template <class R>
bool fails(const char* text) {
    // Only JsonError counts as a failed read; an exception of another type leaves the helper and
    // fails the test.
    try {
        R::fromJson(json::parse(text));
    } catch (const km::JsonError&) {
        return true;
    }
    return false;
}

}  // namespace

TEST(SmallValues, SizeIsFloatingPoint) {
    km::Size s = km::Size::fromJson(json::parse(R"({"w":100,"h":50.5})"));
    EXPECT_EQ(s.w, 100.0);
    EXPECT_EQ(s.h, 50.5);
    // The integer 100 comes back as 100.0 because the field is floating point, while missing sizes
    // stay null instead of becoming 0.
    EXPECT_EQ(copiedRoundTrip<km::Size>(R"({"w":100,"h":50.5})"), R"({"w":100.0,"h":50.5})");
    EXPECT_EQ(copiedRoundTrip<km::Size>("{}"), R"({"w":null,"h":null})");
    EXPECT_TRUE(fails<km::Size>(R"({"w":"100"})"));
}

TEST(SmallValues, PositionCutsFractionsTowardZero) {
    km::Position p = km::Position::fromJson(json::parse(R"({"x":10.7,"y":-3.2})"));
    // Cutting toward zero turns -3.2 into -3, where rounding down would give -4.
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, -3);
    EXPECT_EQ(json::serialize(p.toJson()), R"({"x":10,"y":-3})");
    EXPECT_EQ(copiedRoundTrip<km::Position>("{}"), R"({"x":null,"y":null})");
    EXPECT_TRUE(fails<km::Position>(R"({"x":"10","y":"3"})"));
}

TEST(SmallValues, TimePeriodDefaultsToEmptyTexts) {
    km::TimePeriod t = km::TimePeriod::fromJson(json::parse("{}"));
    EXPECT_EQ(json::serialize(t.toJson()), R"({"dalle":"","alle":""})");
    const char* text = R"({"dalle":"12:00","alle":"15:30"})";
    EXPECT_EQ(json::serialize(km::TimePeriod::fromJson(json::parse(text)).toJson()), text);
    EXPECT_TRUE(fails<km::TimePeriod>(R"({"dalle":1200})"));
}

TEST(SmallValues, CounterValue) {
    EXPECT_EQ(copiedRoundTrip<km::CounterValue>("{}"), R"({"value":0,"label":"","explicitValue":null})");
    EXPECT_EQ(km::CounterValue::fromJson(json::parse(R"({"value":3.9})")).value, 3);
    const char* text = R"({"value":12,"label":"Coperto","explicitValue":"A12"})";
    EXPECT_EQ(copiedRoundTrip<km::CounterValue>(text), text);
    // A number written as text is refused, not converted, and so is a number where a text belongs.
    EXPECT_TRUE(fails<km::CounterValue>(R"({"value":"3"})"));
    EXPECT_TRUE(fails<km::CounterValue>(R"({"label":3})"));
}

KM_RECORD_PROPERTY(km::Size, R"({"w":100.5,"h":50.25})");
KM_RECORD_PROPERTY(km::Position, R"({"x":10,"y":-3})");
KM_RECORD_PROPERTY(km::TimePeriod, R"({"dalle":"12:00","alle":"15:30"})");
KM_RECORD_PROPERTY(km::CounterValue, R"({"value":12,"label":"Coperto","explicitValue":"A12"})");
