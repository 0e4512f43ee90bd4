/*
 * Checks that the configuration is a single shared object with fixed defaults, and that the logger
 * takes its buffering choice from it. Both tests change state that outlives them, so each one
 * resets it at the start and again at the end; without that, a shop code or a buffering choice set
 * here would show up in whichever test runs next.
 */
#include "model/config/configuration.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "foundation/logger.h"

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
    // The reset is observed through the reference taken earlier, so it has to restore the values
    // inside the existing object. Replacing the object would leave b dangling.
    km::Configuration::resetForTests();
    EXPECT_EQ(b.shopCode, "INVALID");
}

TEST(Configuration, LoggerReadsItsSettings) {
    km::Configuration::resetForTests();
    km::Logging::resetForTests();
    km::Configuration::installLoggerSettings();
    km::Configuration::instance().bufferedLogging = true;
    QTemporaryDir dir;
    km::Logging::logger().openFile(dir.path().toStdString(), "monitor - ABC123", false);
    km::Logging::logger().i("riga");
    QFile file(dir.filePath("cv/cv_client.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().isEmpty());  // buffered: nothing before the flush
    km::Logging::logger().flush();
    file.seek(0);
    EXPECT_TRUE(file.readAll().endsWith("riga\n"));
    km::Logging::resetForTests();
    km::Configuration::resetForTests();
}
