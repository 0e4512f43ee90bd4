#include "model/shop/totem_mode_settings.h"

#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"

namespace json = km::json;
using km::TotemModeSettings;

using km::test::readAs;

namespace {

constexpr const char* kFixtureTotemModeSettings =
    R"({"askTableNumber":true,"payAtCash":false,"payHere":true,"showDailyClosure":false,)"
    R"("printerNames":["CASSA","BAR"],"inactivityTimeout":45})";

}  // namespace

TEST(TotemModeSettings, RoundTripKeepsWriterOrder) {
    const TotemModeSettings t = readAs<TotemModeSettings>(kFixtureTotemModeSettings);
    EXPECT_EQ(json::serialize(t.toJson()), kFixtureTotemModeSettings);

    TotemModeSettings copy = t.copy();
    copy.printerNames->push_back("CUCINA");
    EXPECT_EQ(t.printerNames->size(), 2u);
}

TEST(TotemModeSettings, EmptyObjectTakesDefaults) {
    EXPECT_EQ(json::serialize(readAs<TotemModeSettings>("{}").toJson()),
              R"({"askTableNumber":false,"payAtCash":true,"payHere":false,"showDailyClosure":true,)"
              R"("printerNames":null,"inactivityTimeout":120})");
    EXPECT_EQ(readAs<TotemModeSettings>(R"({"payAtCash":null,"inactivityTimeout":null})"),
              readAs<TotemModeSettings>("{}"));
}

TEST(TotemModeSettings, InactivityTimeoutDropsTheFraction) {
    EXPECT_EQ(readAs<TotemModeSettings>(R"({"inactivityTimeout":59.9})").inactivityTimeout, 59);
    EXPECT_EQ(readAs<TotemModeSettings>(R"({"inactivityTimeout":-1.5})").inactivityTimeout, -1);
}

TEST(TotemModeSettings, WrongTypesFailTheRead) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {R"({"askTableNumber":0})", "askTableNumber: expected boolean, got number"},
        {R"({"printerNames":"CASSA"})", "printerNames: expected list, got text"},
        {R"({"printerNames":["CASSA",2]})", "printerNames[1]: expected text, got number"},
        {R"({"inactivityTimeout":"120"})", "inactivityTimeout: expected number, got text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(km::test::jsonErrorOf([&] { readAs<TotemModeSettings>(c.text); }), c.message) << c.text;
}

KM_RECORD_PROPERTY(km::TotemModeSettings, kFixtureTotemModeSettings);
