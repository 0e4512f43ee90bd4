/*
 * Checks the JSON form of the terminal display record: key order, equality of copies, defaults and
 * read errors.
 */
#include "model/shop/terminal_display_spec.h"

#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"

namespace json = km::json;
using km::TerminalDisplaySpec;

using km::test::readAs;

namespace {

constexpr const char* kFixtureTerminalDisplaySpec =
    R"({"type":"vfd","device":"COM3","baudRate":"19200","mediaUrl":"http://10.0.0.5/promo.mp4"})";

}  // namespace

TEST(TerminalDisplaySpec, RoundTripKeepsWriterOrder) {
    const TerminalDisplaySpec d = readAs<TerminalDisplaySpec>(kFixtureTerminalDisplaySpec);
    EXPECT_EQ(json::serialize(d.toJson()), kFixtureTerminalDisplaySpec);
    EXPECT_EQ(d.copy(), d);
}

// Type and device are required. The baud rate falls back to "9600" when it is missing or null,
// while a missing media address stays null.
TEST(TerminalDisplaySpec, OnlyTypeAndDeviceTakeDefaultsForTheRest) {
    EXPECT_EQ(json::serialize(readAs<TerminalDisplaySpec>(R"({"type":"vfd","device":"COM3"})").toJson()),
              R"({"type":"vfd","device":"COM3","baudRate":"9600","mediaUrl":null})");
    EXPECT_EQ(readAs<TerminalDisplaySpec>(R"({"type":"vfd","device":"COM3","baudRate":null})").baudRate,
              "9600");
}

TEST(TerminalDisplaySpec, ReadFailures) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A null for a required key is reported like a missing one. The baud rate is text, so the
    // number 9600 is refused, not converted.
    const Case cases[] = {
        {R"({"type":"vfd"})", "device: required key missing"},
        {R"({"type":"vfd","device":null})", "device: required key missing"},
        {R"({"device":"COM3"})", "type: required key missing"},
        {R"({"type":"vfd","device":"COM3","baudRate":9600})", "baudRate: expected text, got number"},
        {R"({"type":"vfd","device":"COM3","mediaUrl":true})", "mediaUrl: expected text, got boolean"},
    };
    // The read runs inside the lambda so that its error is raised within the helper, which hands
    // back the message to compare.
    for (const auto& c : cases)
        EXPECT_EQ(km::test::jsonErrorOf([&] { readAs<TerminalDisplaySpec>(c.text); }), c.message) << c.text;
}

KM_RECORD_PROPERTY(km::TerminalDisplaySpec, kFixtureTerminalDisplaySpec);
