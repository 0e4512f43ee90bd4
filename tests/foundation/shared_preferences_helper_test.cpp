/*
 * Checks the preference helper against real INI files in a temporary folder, reading values back
 * both at once and after a simulated restart. The helper's stores and the data protection instance
 * belong to the whole process, so the fixture installs them before a test and drops them after it.
 * Where the form on disk matters, as with the token or a deleted serial, a test reads the raw text
 * of the store. The migration tests fill a second, legacy file and then ask the helper to copy
 * from it.
 */
#include "foundation/shared_preferences_helper.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/data_protection.h"
#include "foundation/sodium_data_protection.h"
#include "support/no_protection.h"

using km::SharedPreferencesHelper;

namespace {

class PreferencesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The key lives in the test folder, so a later instance on the same path can decrypt what
        // this one protected.
        km::DataProtection::setInstance(std::make_unique<km::SodiumDataProtection>(path("protection.key")));
        SharedPreferencesHelper::useStores(path("preferences.ini"), path("legacy.ini"));
    }
    void TearDown() override {
        SharedPreferencesHelper::resetForTests();
        km::DataProtection::setInstance(nullptr);
    }
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    // Drops what the helper holds in memory, so the next getter has to read the file. The tests
    // need the store paths to survive this, as none of them calls useStores again afterwards.
    static void restart() { SharedPreferencesHelper::resetForTests(); }
    // Gives an empty string when the file can't be opened, so a search that expects nothing also
    // succeeds without a file. The token test therefore looks for "Token=" as well.
    std::string storeText() const {
        QFile f(dir.filePath("preferences.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    // Adds to the legacy file without clearing it: entries of an earlier call stay unless the same
    // key is given. The sync puts them on disk before the helper opens the file.
    void writeLegacy(std::initializer_list<std::pair<const char*, const char*>> entries) const {
        QSettings legacy(dir.filePath("legacy.ini"), QSettings::IniFormat);
        for (const auto& [k, v] : entries) legacy.setValue(k, v);
        legacy.sync();
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(PreferencesTest, FirstRunDefaults) {
    EXPECT_EQ(SharedPreferencesHelper::getArea(), "1");
    EXPECT_EQ(SharedPreferencesHelper::getServerIp(), std::nullopt);
    EXPECT_EQ(SharedPreferencesHelper::getFixedSN(), std::nullopt);
    EXPECT_EQ(SharedPreferencesHelper::getToken(), std::nullopt);
    EXPECT_EQ(SharedPreferencesHelper::getWideTouchSlop(), std::nullopt);
}

TEST_F(PreferencesTest, ValuesPersistAcrossARestart) {
    SharedPreferencesHelper::setArea("3");
    SharedPreferencesHelper::setServerIP("192.168.1.20");
    SharedPreferencesHelper::setFixedSN("A1B2C3");
    SharedPreferencesHelper::setWideTouchSlop(true);
    restart();
    EXPECT_EQ(SharedPreferencesHelper::getArea(), "3");
    EXPECT_EQ(SharedPreferencesHelper::getServerIp(), "192.168.1.20");
    EXPECT_EQ(SharedPreferencesHelper::getFixedSN(), "A1B2C3");
    EXPECT_EQ(SharedPreferencesHelper::getWideTouchSlop(), true);
    // A stored false must come back as false, not as the nullopt that stands for "never set".
    SharedPreferencesHelper::setWideTouchSlop(false);
    restart();
    EXPECT_EQ(SharedPreferencesHelper::getWideTouchSlop(), false);
}

TEST_F(PreferencesTest, DeletedForcedSerialIsGoneAtOnceAndAfterARestart) {
    SharedPreferencesHelper::setFixedSN("A1B2C3");
    SharedPreferencesHelper::deleteFixedSN();
    EXPECT_EQ(SharedPreferencesHelper::getFixedSN(), std::nullopt);
    restart();
    EXPECT_EQ(SharedPreferencesHelper::getFixedSN(), std::nullopt);
    EXPECT_EQ(storeText().find("FixedSN"), std::string::npos);
}

TEST_F(PreferencesTest, EmptyAreaReadsAsTheDefault) {
    SharedPreferencesHelper::setArea("");
    EXPECT_EQ(SharedPreferencesHelper::getArea(), "1");
}

TEST_F(PreferencesTest, MigrationCopiesTheLegacyEntriesOnce) {
    writeLegacy({{"ZULArea", "7"}, {"ZULServerIP", "10.0.0.9"}, {"FixedSN", "LEGACY"}});
    SharedPreferencesHelper::setServerIP("10.0.0.1");  // already in the store: kept
    SharedPreferencesHelper::migrateLegacyPreferences();
    restart();
    EXPECT_EQ(SharedPreferencesHelper::getArea(), "7");
    EXPECT_EQ(SharedPreferencesHelper::getServerIp(), "10.0.0.1");
    EXPECT_EQ(SharedPreferencesHelper::getFixedSN(), "LEGACY");
    EXPECT_NE(storeText().find("migrationCompleted=true"), std::string::npos);

    // A second start copies nothing again, not even what was deleted since.
    SharedPreferencesHelper::deleteFixedSN();
    // The legacy file now holds area 8 and still has the serial LEGACY. A second copy would bring
    // that serial back, so its absence below shows that the completion mark was obeyed.
    writeLegacy({{"ZULArea", "8"}});
    restart();
    SharedPreferencesHelper::migrateLegacyPreferences();
    EXPECT_EQ(SharedPreferencesHelper::getArea(), "7");
    EXPECT_EQ(SharedPreferencesHelper::getFixedSN(), std::nullopt);
}

TEST_F(PreferencesTest, MigrationWithoutALegacyStoreOnlyMarksCompletion) {
    SharedPreferencesHelper::migrateLegacyPreferences();
    restart();
    EXPECT_EQ(SharedPreferencesHelper::getArea(), "1");
    // The legacy file appears only after the first migration marked its completion, so area 5 is
    // ignored and the default "1" stays.
    writeLegacy({{"ZULArea", "5"}});
    SharedPreferencesHelper::migrateLegacyPreferences();
    EXPECT_EQ(SharedPreferencesHelper::getArea(), "1");
}

TEST_F(PreferencesTest, TokenIsStoredOnlyInProtectedForm) {
    const std::string token = "eyJhbGciOiJIUzI1NiJ9.segreto.firma";
    SharedPreferencesHelper::setToken(token);
    // Looks for the middle part of the token, which would show up in the file if the text were
    // stored in clear.
    EXPECT_EQ(storeText().find("segreto"), std::string::npos);
    EXPECT_NE(storeText().find("Token="), std::string::npos);
    restart();
    EXPECT_EQ(SharedPreferencesHelper::getToken(), token);

    SharedPreferencesHelper::setToken("nuovo");
    EXPECT_EQ(SharedPreferencesHelper::getToken(), "nuovo");
}

TEST_F(PreferencesTest, FailedTokenStoreKeepsTheEarlierToken) {
    SharedPreferencesHelper::setToken("vecchio");
    // With this instance setToken throws, and it must do so before it touches the entry already
    // stored.
    km::DataProtection::setInstance(std::make_unique<km::test::NoProtection>());
    EXPECT_THROW(SharedPreferencesHelper::setToken("nuovo"), km::PreferencesError);
    // Same key file as at the start, so the earlier token can be decrypted again.
    km::DataProtection::setInstance(std::make_unique<km::SodiumDataProtection>(path("protection.key")));
    restart();
    EXPECT_EQ(SharedPreferencesHelper::getToken(), "vecchio");
    EXPECT_EQ(storeText().find("nuovo"), std::string::npos);
}

TEST_F(PreferencesTest, TokenThatCannotBeDecryptedReadsAsAbsent) {
    SharedPreferencesHelper::setToken("vecchio");
    // Another key: the stored token no longer decrypts.
    QFile::remove(dir.filePath("protection.key"));
    km::DataProtection::setInstance(std::make_unique<km::SodiumDataProtection>(path("protection.key")));
    EXPECT_EQ(SharedPreferencesHelper::getToken(), std::nullopt);
    QSettings raw(dir.filePath("preferences.ini"), QSettings::IniFormat);
    // Second way to fail: the stored text isn't even base64. It is written behind the helper's
    // back, so the restart is needed for the helper to see it.
    raw.setValue("Token", "non-base64-%%%");
    raw.sync();
    restart();
    EXPECT_EQ(SharedPreferencesHelper::getToken(), std::nullopt);
}

TEST_F(PreferencesTest, StoreThatCannotBeWrittenThrowsAndKeepsNothing) {
    // A folder in place of the settings file.
    SharedPreferencesHelper::useStores(path("blocked"), path("legacy.ini"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("blocked")));
    try {
        // FAIL is reached only if the write raises nothing; another type of exception would escape
        // the catch and fail the test too.
        SharedPreferencesHelper::setArea("4");
        FAIL() << "no error";
    } catch (const km::PreferencesError& e) {
        EXPECT_STREQ(e.what(), "Impossibile salvare l'impostazione ZULArea");
    }
    // The refused "4" must not linger in memory either: the getter still gives the default.
    EXPECT_EQ(SharedPreferencesHelper::getArea(), "1");

    // Once the file can be written, writes succeed again.
    ASSERT_TRUE(QDir().rmdir(dir.filePath("blocked")));
    SharedPreferencesHelper::setArea("5");
    restart();
    EXPECT_EQ(SharedPreferencesHelper::getArea(), "5");
}
