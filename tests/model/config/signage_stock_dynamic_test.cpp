/*
 * Checks three unrelated configuration records: signage, stock and dynamic fields. Each test first
 * compares defaults and a rich round trip as text, then runs a table of bad inputs through
 * expectReadErrors, which is given the expected message for each one. Messages list the accepted
 * enum names in a fixed order, so adding or moving a name changes the expected texts here. The
 * macros at the end reuse the rich fixtures and also cover the nested stock records on their own.
 */
#include <gtest/gtest.h>

#include "support/record_property.h"
#include "support/record_test_helpers.h"

#include "foundation/json.h"
#include "model/config/dynamic_fields_factory.h"
#include "model/config/signage_config.h"
#include "model/config/stock_config_section.h"

namespace json = km::json;
using km::AutoUnloadConfig;
using km::DynamicFieldsFactory;
using km::SignageConfig;
using km::StockConfigSection;
using km::test::readAs;
using km::test::readErrorOf;
using km::test::roundTrip;

namespace {

// Every value differs from the defaults listed in the test below, for example 120 against 300 and
// 12 against 40, so a key that was read but not stored would be noticed.
constexpr const char* kRichSignage =
    R"({"enabled":true,"layout":"menu_ticker","theme":"high_contrast","menuRefreshSeconds":120,)"
    R"("queueRefreshSeconds":3,"menuScrollDelaySeconds":8,"frameEnabled":true,"frameType":"gold_baroque",)"
    R"("frameCustomImg":"https://example.com/frame.png","frameThickness":12})";
// The nested values are the opposite of the defaults: isFiscal is false and isVoided true, while a
// default filter has them the other way round. Swapping the two keys in the reader or writer would
// still pass this text, but not the checks on partial input.
constexpr const char* kRichStock =
    R"({"warehouses":[{"code":"W1","description":"Cantina"},{"code":"W2","description":"Cucina"}],)"
    R"("autoUnload":{"enabled":true,"missingRecipeBehavior":"warn","autoConfirm":false,"defaultWarehouse":"W2",)"
    R"("includeVariants":false,"billFilter":{"isFiscal":false,"isVoided":true},"logLevel":"debug"}})";
// The value mixes an integer, a fraction and a text to show that a list is kept element by
// element; 1 must not turn into 1.0.
constexpr const char* kRichField =
    R"({"key":"allergie","value":[1,2.5,"tre"],"type":"multiple","shortDescription":"Allergie",)"
    R"("longDescription":"Indicare le allergie","options":["noci","latte"],"required":false})";

}  // namespace

TEST(SignageConfig, DefaultsRoundTripAndNames) {
    // Several defaults are not zero: menus refresh after 300 seconds, queues after 10, and the
    // frame is 40 thick. Changing one of them changes what an existing configuration without that
    // key means.
    EXPECT_EQ(
        roundTrip<SignageConfig>("{}"),
        R"({"enabled":false,"layout":"split_horizontal","theme":"dark","menuRefreshSeconds":300,)"
        R"("queueRefreshSeconds":10,"menuScrollDelaySeconds":5,"frameEnabled":false,"frameType":"none",)"
        R"("frameCustomImg":"","frameThickness":40})");
    EXPECT_EQ(roundTrip<SignageConfig>(kRichSignage), kRichSignage);
    EXPECT_EQ(readAs<SignageConfig>(R"({"layout":"menu_ticker"})").layout, km::SignageLayout::menu_ticker);
    // Whole-number settings cut the fraction, so 12.7 gives 12.
    EXPECT_EQ(readAs<SignageConfig>(R"({"menuRefreshSeconds":12.7})").menuRefreshSeconds, 12);
    // toString puts the type name in front, unlike the JSON form, which holds the bare name. The
    // two texts are not interchangeable.
    EXPECT_EQ(km::toString(km::SignageLayout::image_slideshow), "SignageLayout.image_slideshow");
    EXPECT_EQ(km::toString(km::SignageTheme::light), "SignageTheme.light");
    EXPECT_EQ(km::toString(km::SignageFrameType::wood_rustic), "SignageFrameType.wood_rustic");

    // Enum names are matched with their case, so SPLIT_HORIZONTAL is unknown although
    // split_horizontal is accepted.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"layout":"SPLIT_HORIZONTAL"})",
         R"(layout: unknown value, expected one of "menu_full", "queue_full", "split_horizontal", )"
         R"("split_vertical", "menu_ticker", "image_slideshow")"},
        {R"({"theme":1})", "theme: expected text, got number"},
        {R"({"frameType":"oak"})",
         R"(frameType: unknown value, expected one of "none", "wood_classic", "wood_rustic", "gold_baroque", )"
         R"("modern_black", "modern_white", "industrial", "custom")"},
        {R"({"frameThickness":"40"})", "frameThickness: expected number, got text"},
        {R"({"frameCustomImg":false})", "frameCustomImg: expected text, got boolean"},
    };
    km::test::expectReadErrors<SignageConfig>(cases);
}

TEST(StockConfigSection, DefaultsRoundTripAndFailures) {
    const StockConfigSection empty = readAs<StockConfigSection>("{}");
    EXPECT_TRUE(empty.warehouses.empty());
    EXPECT_EQ(empty.autoUnload, AutoUnloadConfig{});
    // An absent autoUnload is written out in full with its defaults, not as null, and so is the
    // billFilter inside it.
    EXPECT_EQ(
        json::serialize(empty.toJson()),
        R"({"warehouses":[],"autoUnload":{"enabled":false,"missingRecipeBehavior":"skip","autoConfirm":true,)"
        R"("defaultWarehouse":"default","includeVariants":true,"billFilter":{"isFiscal":true,"isVoided":false},)"
        R"("logLevel":"info"}})");
    EXPECT_EQ(roundTrip<StockConfigSection>(kRichStock), kRichStock);
    // The designated initialiser sets one member and leaves the others at their defaults, which
    // shows that a partial object does not reset the absent keys to false or zero.
    EXPECT_EQ(readAs<StockConfigSection>(R"({"autoUnload":{"enabled":true}})").autoUnload,
              (AutoUnloadConfig{.enabled = true}));

    // A warehouse has no defaults: code and description are both required, although the list of
    // warehouses itself may be missing.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"warehouses":[{"code":"W1"}]})", "warehouses[0].description: required key missing"},
        {R"({"warehouses":[{"description":"x"}]})", "warehouses[0].code: required key missing"},
        {R"({"warehouses":["W1"]})", "warehouses[0]: expected object, got text"},
        {R"({"autoUnload":{"billFilter":{"isFiscal":"1"}}})",
         "autoUnload.billFilter.isFiscal: expected boolean, got text"},
        {R"({"autoUnload":true})", "autoUnload: expected object, got boolean"},
    };
    km::test::expectReadErrors<StockConfigSection>(cases);
}

TEST(DynamicFieldsFactory, RoundTripDefaultsAndFailures) {
    EXPECT_EQ(roundTrip<DynamicFieldsFactory>(kRichField), kRichField);
    // Only key and type are given, the smallest input that reads. Required then defaults to true,
    // and the absent options are written as null, not as an empty list.
    const auto minimal = readAs<DynamicFieldsFactory>(R"({"key":"k","type":"timeOfDay"})");
    EXPECT_TRUE(minimal.required);
    EXPECT_EQ(json::serialize(minimal.toJson()),
              R"({"key":"k","value":null,"type":"timeOfDay","shortDescription":null,"longDescription":null,)"
              R"("options":null,"required":true})");
    // The value is not checked against the type: an object is accepted and kept under "int".
    EXPECT_EQ(readAs<DynamicFieldsFactory>(R"({"key":"k","type":"int","value":{"a":[true]}})").value,
              json::parse(R"({"a":[true]})"));
    // The enumerator ends in an underscore because double is a C++ keyword; the text form drops
    // it.
    EXPECT_EQ(km::toString(km::DynamicFactoryType::double_), "DynamicFactoryType.double");

    // A missing type has its own message, which lists the accepted names, while a missing key
    // gives the general one.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"type":"int"})", "key: required key missing"},
        {R"({"key":"k"})",
         R"(type: a value must be provided, one of "boolean", "string", "int", "double", "dateTime", "timeOfDay", )"
         R"("single", "multiple")"},
        {R"({"key":"k","type":"Int"})",
         R"(type: unknown value, expected one of "boolean", "string", "int", "double", "dateTime", "timeOfDay", )"
         R"("single", "multiple")"},
        {R"({"key":"k","type":"int","options":[1]})", "options[0]: expected text, got number"},
        {R"({"key":"k","type":"int","required":"no"})", "required: expected boolean, got text"},
    };
    km::test::expectReadErrors<DynamicFieldsFactory>(cases);
}

KM_RECORD_PROPERTY(km::SignageConfig, kRichSignage);
KM_RECORD_PROPERTY(km::StockConfigSection, kRichStock);
KM_RECORD_PROPERTY(km::WarehouseDefinition, R"({"code":"W1","description":"Cantina"})");
// Repeats the autoUnload part of kRichStock, so a change to that record has to be made in both
// texts.
KM_RECORD_PROPERTY(
    km::AutoUnloadConfig,
    R"({"enabled":true,"missingRecipeBehavior":"warn","autoConfirm":false,"defaultWarehouse":"W2",)"
    R"("includeVariants":false,"billFilter":{"isFiscal":false,"isVoided":true},"logLevel":"debug"})");
KM_RECORD_PROPERTY(km::AutoUnloadBillFilter, R"({"isFiscal":false,"isVoided":true})");
KM_RECORD_PROPERTY(km::DynamicFieldsFactory, kRichField);
