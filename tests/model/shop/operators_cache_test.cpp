/*
 * Tests the operator list stored on disk: it is written through OperatorsCache, inspected inside
 * the file and read back. The fixture points LOCALAPPDATA at a temporary folder, selects that
 * folder in the configuration and installs a data protector with its own key file. This has to
 * happen before the cache is used, and the process-wide settings are undone after each test. The
 * file is base64 around gzip around JSON, which fileJson unwraps so that tests can look at the
 * stored text.
 */
#include "model/shop/operators_cache.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "foundation/base64.h"
#include "foundation/data_protection.h"
#include "foundation/gzip.h"
#include "foundation/json.h"
#include "foundation/shared_preferences_helper.h"
#include "foundation/sodium_data_protection.h"
#include "foundation/work_directory.h"
#include "model/config/configuration.h"

namespace json = km::json;
using km::Operator;
using km::OperatorsCache;

namespace {

constexpr const char* kAnna =
    R"({"uuid":"6f1c2d3e-0000-4000-8000-000000000001","businessId":"B1","email":"anna@example.it",)"
    R"("password":"p4ssw0rd!","firstName":"Anna","lastName":"Rossi","facebookId":null,"imageUrl":null,)"
    R"("pin":"2468","card":"C9","type":"normal","isTwoFactorAuthenticationEnabled":false,"isActive":true,)"
    R"("isAllowedToInteractOnPOS":true,"isAllowedToInteractOnHandheld":false,"userRights":["all/order@S1"],)"
    R"("createdAt":"2024-01-02T10:00:00.000Z","updatedAt":null,"printerMappings":null,"version":3,)"
    R"("statTags":["sala"]})";
// Luca has a deletion date and is still expected back, so the cache does not filter out deleted
// operators. His null password and pin cover operators that have no secrets to protect.
constexpr const char* kLuca =
    R"({"uuid":"6f1c2d3e-0000-4000-8000-000000000002","businessId":null,"email":null,"password":null,)"
    R"("firstName":"Luca","lastName":null,"facebookId":null,"imageUrl":null,"pin":null,"card":null,)"
    R"("type":"normal","isTwoFactorAuthenticationEnabled":false,"isActive":true,"isAllowedToInteractOnPOS":true,)"
    R"("isAllowedToInteractOnHandheld":true,"userRights":null,"createdAt":"2024-01-02T10:00:00.000Z",)"
    R"("updatedAt":null,"deletedAt":"2024-03-01T00:00:00.000Z","printerMappings":null,"version":1,)"
    R"("statTags":null})";

// The cache under the local application-data folder, which the configuration chooses here.
class OperatorsCacheTest : public ::testing::Test {
  protected:
    // The key file lies in the temporary folder, so each test protects its data with a key that
    // goes away with the folder.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        km::DataProtection::setInstance(
            std::make_unique<km::SodiumDataProtection>(dir.filePath("protection.key").toStdString()));
        // qgetenv returns an empty array both for an unset and for an empty variable, so a
        // separate flag is needed to restore the right state.
        hadLocalAppData = qEnvironmentVariableIsSet("LOCALAPPDATA");
        savedLocalAppData = qgetenv("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", dir.filePath("local").toUtf8());
        km::Configuration::instance().windowsWorkDirectory = "localappdata";
    }
    // These settings outlive the fixture object. Left in place, they would point later tests in
    // the same process at a deleted folder and key.
    void TearDown() override {
        if (hadLocalAppData)
            qputenv("LOCALAPPDATA", savedLocalAppData);
        else
            qunsetenv("LOCALAPPDATA");
        km::Configuration::resetForTests();
        km::WorkDirectory::resetForTests();
        km::DataProtection::setInstance(nullptr);
    }
    std::string work() const { return dir.filePath("local").toStdString(); }
    // The JSON text inside the cache file.
    std::string fileJson() const {
        QFile f(dir.filePath("local/cv/cv_operators.cfg"));
        if (!f.open(QIODevice::ReadOnly)) return "<absent>";
        const auto packed = km::base64::decode(f.readAll().toStdString());
        // The output is limited to 1u << 20 bytes, that is 1,048,576. Each failing step returns
        // its own marker text, so a failed assertion shows whether opening, decoding or unpacking
        // went wrong.
        return packed ? km::gzip::decompress(*packed, 1u << 20).value_or("<bad gzip>") : "<bad base64>";
    }
    static std::vector<Operator> operators() {
        return {Operator::fromJson(json::parse(kAnna)), Operator::fromJson(json::parse(kLuca))};
    }

    QTemporaryDir dir;
    bool hadLocalAppData = false;
    QByteArray savedLocalAppData;
};

// Operators are compared through their serialized text, which covers all written keys and gives
// readable differences on failure.
std::vector<std::string> texts(const std::vector<Operator>& list) {
    std::vector<std::string> out;
    for (const auto& o : list) out.push_back(json::serialize(o.toJson()));
    return out;
}

}  // namespace

TEST_F(OperatorsCacheTest, OperatorsComeBackAsWrittenWithSecretsOnlyProtectedInTheFile) {
    EXPECT_FALSE(OperatorsCache::read().has_value());  // no file yet

    ASSERT_TRUE(OperatorsCache::write(operators()));
    const std::string inner = fileJson();
    EXPECT_TRUE(inner.starts_with(R"({"lastUpdate":")")) << inner;
    EXPECT_NE(inner.find(R"("firstName":"Anna")"), std::string::npos);
    // The plain pin and password must not appear in the stored text, while the name above does.
    // The reads below then show that the secrets are restored.
    EXPECT_EQ(inner.find("2468"), std::string::npos);
    EXPECT_EQ(inner.find("p4ssw0rd"), std::string::npos);

    const auto back = OperatorsCache::read();
    ASSERT_TRUE(back);
    EXPECT_EQ(texts(*back), texts(operators()));
    EXPECT_EQ(back->at(0).pin, "2468");
    EXPECT_EQ(back->at(0).password, "p4ssw0rd!");

    // A later, empty list replaces the file.
    ASSERT_TRUE(OperatorsCache::write({}));
    EXPECT_TRUE(fileJson().ends_with(R"(,"value":[]})")) << fileJson();
    // A stored empty list reads as a present, empty value, unlike the missing file at the start of
    // the test, which reads as no value.
    EXPECT_TRUE(OperatorsCache::read()->empty());
}

TEST_F(OperatorsCacheTest, AnOperatorThatDoesNotReadIsLeftOutAndTheOthersKept) {
    // The first entry lacks createdAt and the last has a text for isActive, so both fail to read.
    // The valid one sits between them, which shows that reading goes on after a failure.
    boost::json::array list{
        json::parse(R"({"uuid":"u1"})"), json::parse(kLuca),
        json::parse(R"({"uuid":"u3","createdAt":"2024-01-02T10:00:00Z","isActive":"si"})")};
    // The list is stored below OperatorsCache because its write takes Operator objects, which
    // cannot represent these broken entries. work() must name the same folder the configuration
    // selects, or the read would find no file.
    ASSERT_TRUE(km::SharedPreferencesHelper::setOperators(list, work()));
    const auto back = OperatorsCache::read();
    ASSERT_TRUE(back);
    EXPECT_EQ(texts(*back), std::vector<std::string>{json::serialize(json::parse(kLuca))});
}
