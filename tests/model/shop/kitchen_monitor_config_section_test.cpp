/*
 * Checks how the kitchen monitor section of the configuration is read from JSON, written back and
 * queried for its printer names. The tests parse a short literal, then compare fields, the
 * serialized text or the error message, so key order and message wording are pinned along with the
 * values. The fixture text serves both the round-trip test and the property macro at the end.
 */
#include "model/shop/kitchen_monitor_config_section.h"

#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"

namespace json = km::json;
using km::KitchenMonitorConfigSection;
using km::KitchenWorkFlow;

using km::test::readAs;

namespace {

constexpr const char* kFixtureKitchenMonitorConfigSection =
    R"({"virtualPrinterName":"KM1,KM2","emergencyPrinterName":"EMERGENZA","workFlow":"chinese",)"
    R"("startStopEnabled":true,"startStopTimerEnabled":true})";

}  // namespace

TEST(KitchenMonitorConfigSection, RoundTripKeepsWriterOrder) {
    const KitchenMonitorConfigSection s =
        readAs<KitchenMonitorConfigSection>(kFixtureKitchenMonitorConfigSection);
    EXPECT_EQ(s.workFlow, KitchenWorkFlow::chinese);
    // Comparing text rather than values makes this fail when toJson emits the same keys in another
    // order.
    EXPECT_EQ(json::serialize(s.toJson()), kFixtureKitchenMonitorConfigSection);
    EXPECT_EQ(s.copy(), s);
}

TEST(KitchenMonitorConfigSection, EmptyObjectTakesDefaults) {
    const KitchenMonitorConfigSection s = readAs<KitchenMonitorConfigSection>("{}");
    EXPECT_EQ(s.workFlow, KitchenWorkFlow::italian);
    // An absent name gives no set at all. That differs from an empty text, which gives a set
    // holding one empty name, as the next test shows.
    EXPECT_FALSE(s.virtualPrinterNames().has_value());
    EXPECT_EQ(json::serialize(s.toJson()),
              R"({"virtualPrinterName":null,"emergencyPrinterName":null,"workFlow":"italian",)"
              R"("startStopEnabled":false,"startStopTimerEnabled":false})");
    // null reads as absent; the work flow is never written null.
    EXPECT_EQ(readAs<KitchenMonitorConfigSection>(R"({"workFlow":null,"startStopEnabled":null})"), s);
}

TEST(KitchenMonitorConfigSection, VirtualPrinterNamesAreASetOfUntrimmedParts) {
    struct Case {
        const char* names;
        std::set<std::string> expected;
    };
    // The split is on the comma alone. "KM1, KM2" keeps the blank in " KM2", and ",KM1," yields
    // the parts "", "KM1" and "", whose two empty ones collapse into a single entry.
    const Case cases[] = {
        {"KM1,KM2,KM1", {"KM1", "KM2"}}, {"KM1, KM2", {"KM1", " KM2"}}, {"", {""}}, {"KM1", {"KM1"}},
        {",KM1,", {"", "KM1"}},
    };
    for (const auto& c : cases) {
        KitchenMonitorConfigSection s;
        s.virtualPrinterName = c.names;
        EXPECT_EQ(s.virtualPrinterNames(), c.expected) << '"' << c.names << '"';
    }
}

TEST(KitchenMonitorConfigSection, WorkFlowNamesAndTextForm) {
    EXPECT_EQ(km::kitchenWorkFlowName(KitchenWorkFlow::italian), "italian");
    EXPECT_EQ(km::kitchenWorkFlowText(KitchenWorkFlow::chinese), "KitchenWorkFlow.chinese");
}

TEST(KitchenMonitorConfigSection, WrongValuesFailTheRead) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The work flow is matched by letter case, so "Chinese" is refused although "chinese" is
    // valid. Numbers and texts are not converted to booleans.
    const Case cases[] = {
        {R"({"workFlow":"Chinese"})", R"(workFlow: unknown value, expected one of "chinese", "italian")"},
        {R"({"workFlow":1})", "workFlow: expected text, got number"},
        {R"({"virtualPrinterName":["KM1"]})", "virtualPrinterName: expected text, got list"},
        {R"({"emergencyPrinterName":3})", "emergencyPrinterName: expected text, got number"},
        {R"({"startStopEnabled":"true"})", "startStopEnabled: expected boolean, got text"},
        {R"({"startStopTimerEnabled":1})", "startStopTimerEnabled: expected boolean, got number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(km::test::jsonErrorOf([&] { readAs<KitchenMonitorConfigSection>(c.text); }), c.message)
            << c.text;
    // A list at the top level has no key to name, so this message comes without the "key: "
    // prefix.
    EXPECT_EQ(km::test::jsonErrorOf([] { KitchenMonitorConfigSection::fromJson(json::parse("[]")); }),
              "expected object, got list");
}

KM_RECORD_PROPERTY(km::KitchenMonitorConfigSection, kFixtureKitchenMonitorConfigSection);
