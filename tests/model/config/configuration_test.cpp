#include "model/config/configuration.h"

#include <gtest/gtest.h>

TEST(Configuration, OneObjectWithDefaults) {
    km::Configuration::resetForTests();
    auto& a = km::Configuration::instance();
    auto& b = km::Configuration::instance();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.priceComputingDecimalPrecision, 4);
    EXPECT_EQ(a.currencyDecimalPrecision, 2);
    EXPECT_EQ(a.shopCode, "INVALID");
    EXPECT_EQ(a.windowsWorkDirectory, "auto");
    EXPECT_EQ(a.defaultLanguage, "IT");
    EXPECT_TRUE(a.isNegativeVariantQuantityAllowed);
    EXPECT_EQ(a.printBillWaitTimeout, 30);
    EXPECT_EQ(a.printConnectionTimeout, 5);
    EXPECT_FALSE(a.loggingServer.has_value());
    EXPECT_FALSE(a.logsToRetain.has_value());
    EXPECT_FALSE(a.apiUrl.empty());
    a.shopCode = "S1";
    EXPECT_EQ(b.shopCode, "S1");
    km::Configuration::resetForTests();
    EXPECT_EQ(b.shopCode, "INVALID");
}
