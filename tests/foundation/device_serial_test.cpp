/*
 * Checks how a device gets its serial: a forced one from the preferences comes first, then one
 * derived from the device identifier, then a random one that is saved as forced. The kept serial,
 * the identifier source and the preference stores are shared by the whole process, so the fixture
 * sets them up and clears them around each test. Within a test, DeviceSerial::clear() is what
 * makes the next call choose again.
 */
#include "foundation/device_serial.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/shared_preferences_helper.h"

using km::DeviceSerial;
using km::SharedPreferencesHelper;

namespace {

// Fits random serials only: one derived from an identifier may hold other letters, such as
// "BCDEFG".
bool isSerial(const std::string& s) {
    return s.size() == 6 && s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

class DeviceSerialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test works on stores
        // without a directory.
        ASSERT_TRUE(dir.isValid());
        SharedPreferencesHelper::useStores(dir.filePath("preferences.ini").toStdString(),
                                           dir.filePath("legacy.ini").toStdString());
        DeviceSerial::clear();
    }
    void TearDown() override {
        DeviceSerial::setDeviceIdentifierSource(nullptr);
        DeviceSerial::clear();
        SharedPreferencesHelper::resetForTests();
    }
    static void deviceId(std::string id) {
        // The source is called later, when the parameter is gone, so the lambda owns the text and
        // returns a copy on each call.
        DeviceSerial::setDeviceIdentifierSource([id = std::move(id)] { return id; });
    }

    QTemporaryDir dir;
};

}  // namespace

TEST(DeviceSerialText, FromTheDeviceIdentifier) {
    struct Case {
        const char* identifier;
        const char* serial;
    };
    // Dashes and white space drop out, the last six characters stay, in upper case:
    // "a-b-c-d-e-f-g" becomes "abcdefg", then "BCDEFG". A shorter rest is not padded.
    const Case cases[] = {
        {"3d1219c7-c4c5-404a-aa1f-6d2a48adfda4", "ADFDA4"},
        {"  abc-12  ", "ABC12"},
        {"a-b-c-d-e-f-g", "BCDEFG"},
        {"------", ""},
        {"", ""},
        {"\t\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceSerial::fromDeviceIdentifier(c.identifier), c.serial) << c.identifier;
}

TEST(DeviceSerialText, RandomSerialIsSixUpperCaseHexDigits) {
    // Two digits for each byte, with a leading zero: 10 is 0A, 63 is 3F, 194 is C2.
    EXPECT_EQ(DeviceSerial::formatSerial({10, 63, 194}), "0A3FC2");
    EXPECT_EQ(DeviceSerial::formatSerial({0, 0, 255}), "0000FF");
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(isSerial(DeviceSerial::generateRandomSN()));
}

TEST_F(DeviceSerialTest, DeviceInfoIsDerivedOnceAndKept) {
    EXPECT_EQ(DeviceSerial::kept(), std::nullopt);
    deviceId("0000-1111-abcdef");
    EXPECT_EQ(DeviceSerial::getDeviceInfo(), "ABCDEF");
    // The new source has no effect while a serial is kept; only after clear() is "999999" derived.
    deviceId("other-999999");
    EXPECT_EQ(DeviceSerial::getDeviceInfo(), "ABCDEF");
    EXPECT_EQ(DeviceSerial::kept(), "ABCDEF");
    DeviceSerial::clear();
    EXPECT_EQ(DeviceSerial::getDeviceInfo(), "999999");

    DeviceSerial::clear();
    deviceId("");
    // getDeviceInfo does not fall back to a random serial; resolve does.
    EXPECT_EQ(DeviceSerial::getDeviceInfo(), std::nullopt);
    EXPECT_EQ(DeviceSerial::kept(), std::nullopt);
}

TEST_F(DeviceSerialTest, ForcedSerialComesFirst) {
    deviceId("abcdef123456");
    SharedPreferencesHelper::setFixedSN("FORZATA");
    EXPECT_EQ(DeviceSerial::resolve(), "FORZATA");
    EXPECT_EQ(DeviceSerial::kept(), "FORZATA");

    // An empty forced serial counts as none.
    DeviceSerial::clear();
    SharedPreferencesHelper::setFixedSN("");
    EXPECT_EQ(DeviceSerial::resolve(), "123456");
    EXPECT_EQ(SharedPreferencesHelper::getFixedSN(), "");
}

TEST_F(DeviceSerialTest, WithoutDeviceIdentifierARandomSerialIsSavedAsForced) {
    deviceId("");
    const std::string serial = DeviceSerial::resolve();
    EXPECT_TRUE(isSerial(serial)) << serial;
    EXPECT_EQ(DeviceSerial::kept(), serial);
    SharedPreferencesHelper::resetForTests();  // a restart
    EXPECT_EQ(SharedPreferencesHelper::getFixedSN(), serial);
    // Forgets the kept serial but not the forced one, so the same serial can only come back from
    // the preferences.
    DeviceSerial::clear();
    EXPECT_EQ(DeviceSerial::resolve(), serial);
}

TEST_F(DeviceSerialTest, RandomSerialIsUsedWhenItCannotBeSaved) {
    deviceId("");
    SharedPreferencesHelper::useStores(dir.filePath("blocked").toStdString(), std::nullopt);
    // A directory stands where the preferences file would go, so the save fails.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("blocked")));
    const std::string serial = DeviceSerial::resolve();
    EXPECT_TRUE(isSerial(serial)) << serial;
    EXPECT_EQ(DeviceSerial::kept(), serial);
}
