/*
 * Checks that CalculatorSettings::current() follows the terminal and the configuration in force at
 * the moment of the call. Both are process-wide, so the fixture resets them around the test and
 * keeps the preferences in a temporary folder. The test reads the settings first with nothing set,
 * then after a configuration and a terminal are put in place, and last after the terminal is
 * replaced.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "foundation/json.h"
#include "foundation/shared_preferences_helper.h"
#include "model/config/configuration.h"
#include "model/shop/terminal.h"
#include "monitor/widgets/calculator_widget.h"

using km::CalculatorSettings;
using km::Configuration;
using km::Terminal;

namespace {

// The current terminal and the configuration in force, with the preferences in a temporary folder.
class CalculatorSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so nothing is read from a store
        // that could not be created.
        ASSERT_TRUE(dir.isValid());
        km::SharedPreferencesHelper::useStores(dir.filePath("preferences.ini").toStdString(), std::nullopt);
        Terminal::resetForTests();
        Configuration::resetForTests();
    }
    // These states outlive the fixture object, so they are put back for whichever test runs next
    // in the process.
    void TearDown() override {
        Terminal::resetForTests();
        Configuration::resetForTests();
        km::SharedPreferencesHelper::resetForTests();
    }
    // Destroyed with the fixture, after TearDown has let go of the stores kept in it.
    QTemporaryDir dir;
};

}  // namespace

TEST_F(CalculatorSettingsTest, ReadTheTerminalsCentsModeAndTheShopsPrecisions) {
    // With neither a terminal nor a configuration set, the defaults apply: no cents mode, 2
    // currency decimals and 4 entity decimals.
    const CalculatorSettings before = CalculatorSettings::current();
    EXPECT_FALSE(before.centsMode);
    EXPECT_EQ(before.currencyDecimalPrecision, 2);
    EXPECT_EQ(before.entityDecimals, 4);

    // The result is not used: the call itself puts the configuration in force, as the 3 and 2 read
    // below show. A terminal, by contrast, must be handed to setMe.
    Configuration::fromJson(
        km::json::parse(R"({"shop":{},"currencyDecimalPrecision":3,"entityDecimals":2})"));
    Terminal::setMe(
        Terminal::fromJson(km::json::parse(R"({"sn":"KM1","flags":{"money_calc_in_cents":"1"}})")));
    const CalculatorSettings after = CalculatorSettings::current();
    EXPECT_TRUE(after.centsMode);
    EXPECT_EQ(after.currencyDecimalPrecision, 3);
    EXPECT_EQ(after.entityDecimals, 2);

    Terminal::setMe(
        Terminal::fromJson(km::json::parse(R"({"sn":"KM1","flags":{"money_calc_in_cents":"true"}})")));
    EXPECT_FALSE(CalculatorSettings::current().centsMode);  // only "1" turns a flag on
}
