/*
 * Exercises the cache of operators: the list becomes JSON with PIN and password protected, then
 * gzip, then Base64, and is written to a file that is read back along the reverse path. The
 * protection is one instance for the whole process, so the fixture installs it before each test
 * and removes it afterwards. The tests look at the exact content, at lists that must not be
 * written, at file modes and at unreadable content. The last one checks the gzip functions by
 * themselves.
 */
#include "foundation/operators_cache_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "foundation/base64.h"
#include "foundation/data_protection.h"
#include "foundation/gzip.h"
#include "foundation/json.h"
#include "foundation/shared_preferences_helper.h"
#include "foundation/sodium_data_protection.h"
#include "support/no_protection.h"

#include <sys/stat.h>

namespace json = km::json;
using km::OperatorsCacheFile;
using km::SharedPreferencesHelper;

namespace {

// Two operators as the server sends them: one with PIN and password, one with neither.
constexpr const char* kOperators =
    R"([{"uuid":"6f1c2d3e-0000-4000-8000-000000000001","businessId":"B1","email":"anna@example.it",)"
    R"("password":"p4ssw0rd!","firstName":"Anna","lastName":"Rossi","facebookId":null,"imageUrl":null,)"
    R"("pin":"2468","card":"C9","type":"normal","isTwoFactorAuthenticationEnabled":false,"isActive":true,)"
    R"("isAllowedToInteractOnPOS":true,"isAllowedToInteractOnHandheld":false,"userRights":["all/order@S1"],)"
    R"("createdAt":"2024-01-02T10:00:00.000Z","updatedAt":null,"printerMappings":null,"version":3,)"
    R"("statTags":["sala"]},)"
    R"({"uuid":"6f1c2d3e-0000-4000-8000-000000000002","businessId":null,"email":null,"password":null,)"
    R"("firstName":"Luca","lastName":null,"facebookId":null,"imageUrl":"http://10.0.0.2/luca.png","pin":null,)"
    R"("card":null,"type":"normal","isTwoFactorAuthenticationEnabled":false,"isActive":true,)"
    R"("isAllowedToInteractOnPOS":true,"isAllowedToInteractOnHandheld":true,"userRights":null,)"
    R"("createdAt":"2024-01-02T10:00:00.000Z","updatedAt":null,"printerMappings":null,"version":1,)"
    R"("statTags":null}])";

// Base64 of the standard alphabet, "=" only as padding at the end, no line breaks.
bool isPlainBase64(const std::string& s) {
    // For "TQ==" this is 2, leaving two padding characters. If the text is all "=", the search
    // gives npos and adding 1 wraps to 0, so "====" counts four and is refused.
    const std::size_t end = s.find_last_not_of('=') + 1;  // where the padding starts
    return !s.empty() && s.size() % 4 == 0 && s.size() - end <= 2 &&
           s.substr(0, end).find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") == std::string::npos;
}

// Local ISO-8601 with milliseconds (and microseconds), no zone mark.
bool isLocalIsoTime(const std::string& s) {
    // 23 characters is the length with three decimals, as in 2024-03-05T19:42:07.031, and 26 the
    // length with six. The length is tested before the positions are read, so the indexes stay in
    // range.
    const auto t = km::DateTime::parse(s);
    return t && !t->isUtc() && (s.size() == 23 || s.size() == 26) && s[10] == 'T' && s[19] == '.';
}

// Each test gets its own temporary folder for the key path and the cache. As a member, the folder
// outlives TearDown, which drops the protection first.
class OperatorsCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // folder.
        ASSERT_TRUE(dir.isValid());
        installKey("protection.key");
    }
    void TearDown() override { km::DataProtection::setInstance(nullptr); }

    void installKey(const char* name) {
        km::DataProtection::setInstance(
            std::make_unique<km::SodiumDataProtection>(dir.filePath(name).toStdString()));
    }
    static boost::json::array operators(const char* text = kOperators) {
        return json::parse(text).as_array();
    }
    std::string work() const { return dir.filePath("work").toStdString(); }
    QString cachePath() const { return dir.filePath("work/cv/cv_operators.cfg"); }
    // The marker keeps a file that can't be opened apart from an empty one.
    std::string fileText() const {
        QFile f(cachePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<absent>";
    }
    // The JSON text inside the file's content: Base64, then gzip.
    static std::string inner(const std::string& content) {
        // The bytes 1f 8b open every gzip member. Failures come back as marker texts, which then
        // show up in the comparison that fails.
        const auto compressed = km::base64::decode(content);
        if (!compressed || compressed->size() < 2 || (*compressed)[0] != '\x1f' || (*compressed)[1] != '\x8b')
            return "<not gzip>";
        return km::gzip::decompress(*compressed, 1u << 20).value_or("<bad gzip>");
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(OperatorsCacheTest, ContentIsBase64OfGzipOfJsonWithSecretsOnlyProtected) {
    auto& protection = km::DataProtection::instance();
    const auto content =
        OperatorsCacheFile::encode(operators(), km::DateTime::local(2024, 3, 5, 19, 42, 7, 31), protection);
    ASSERT_TRUE(content);
    EXPECT_TRUE(isPlainBase64(*content));

    const std::string text = inner(*content);
    // The search runs on the decompressed text, since compression and Base64 would hide a clear
    // secret from a search of the content.
    EXPECT_EQ(text.find("2468"), std::string::npos);
    EXPECT_EQ(text.find("p4ssw0rd"), std::string::npos);

    // The same text as the operators given, but for the protected values, which decrypt to them.
    boost::json::value doc = json::parse(text);
    boost::json::object& first = doc.at("value").as_array()[0].as_object();
    EXPECT_EQ(protection.unprotectFromBase64(first["pin"].as_string(), "pin"), "2468");
    EXPECT_EQ(protection.unprotectFromBase64(first["password"].as_string(), "password"), "p4ssw0rd!");
    // The protected texts are taken over from the output, so the comparison can be exact for
    // everything else, including field order, nulls and the time, where 31 milliseconds must
    // appear as .031.
    boost::json::array expected = operators();
    expected[0].as_object()["pin"] = first["pin"];
    expected[0].as_object()["password"] = first["password"];
    EXPECT_EQ(text, R"({"lastUpdate":"2024-03-05T19:42:07.031","value":)" + json::serialize(expected) + "}");
}

TEST_F(OperatorsCacheTest, WrittenFileReadsBackToTheOperatorsGiven) {
    ASSERT_TRUE(SharedPreferencesHelper::setOperators(operators(), work()));
    const auto cached = SharedPreferencesHelper::getOperators(work());
    ASSERT_TRUE(cached);
    // The source text holds the secrets in clear, so equality also shows that reading decrypts
    // them.
    EXPECT_EQ(json::serialize(cached->operators), json::serialize(operators()));
    EXPECT_TRUE(isLocalIsoTime(cached->lastUpdate)) << cached->lastUpdate;
    EXPECT_EQ(fileText().find('\n'), std::string::npos);

    // A later list replaces the whole file.
    ASSERT_TRUE(SharedPreferencesHelper::setOperators(boost::json::array(), work()));
    // Compared from the value onwards, because lastUpdate holds the time of writing and differs
    // between runs.
    EXPECT_EQ(inner(fileText()).substr(inner(fileText()).find(",\"value\"")), R"(,"value":[]})");
}

TEST_F(OperatorsCacheTest, TimeOfWritingKeepsItsMicroseconds) {
    // 31 milliseconds and 250 microseconds give .031250. Six digits appear here, against three in
    // the test with no microseconds.
    const auto content =
        OperatorsCacheFile::encode(boost::json::array(), km::DateTime::local(2024, 3, 5, 19, 42, 7, 31, 250),
                                   km::DataProtection::instance());
    EXPECT_EQ(inner(*content), R"({"lastUpdate":"2024-03-05T19:42:07.031250","value":[]})");
}

TEST_F(OperatorsCacheTest, NothingIsWrittenWhenASecretCannotBeProtected) {
    ASSERT_TRUE(SharedPreferencesHelper::setOperators(operators(), work()));
    // The content of a successful write, which each refused write below must leave untouched.
    const std::string before = fileText();

    struct Case {
        const char* what;
        const char* list;
    };
    // In the second case the PIN is null, which is allowed, so the password alone causes the
    // refusal. In the third the first operator is fine, so one bad element is enough to refuse the
    // whole list.
    const Case cases[] = {
        {"PIN that is a number", R"([{"uuid":"u","pin":2468}])"},
        {"password that is an object", R"([{"uuid":"u","pin":null,"password":{"a":1}}])"},
        {"operator that is not an object", R"([{"uuid":"u"},"2468"])"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(SharedPreferencesHelper::setOperators(operators(c.list), work())) << c.what;
        EXPECT_EQ(fileText(), before) << c.what;
    }
    // The list is the one written successfully at the start, so the refusal comes from the
    // protection and not from the data.
    km::DataProtection::setInstance(std::make_unique<km::test::NoProtection>());
    EXPECT_FALSE(SharedPreferencesHelper::setOperators(operators(), work()));
    EXPECT_EQ(fileText(), before);
    // Without a secret to protect the list is written all the same.
    EXPECT_TRUE(SharedPreferencesHelper::setOperators(operators(R"([{"uuid":"u","pin":null}])"), work()));
}

// Only this user reads the file and its folder, whether new or left open by an earlier run.
TEST_F(OperatorsCacheTest, FileAndFolderAreForThisUserAlone) {
    // A failed stat gives a value outside the 07777 mask, which can't equal an expected mode.
    const auto mode = [](const QString& path) {
        struct stat s = {};
        return ::stat(QFile::encodeName(path).constData(), &s) == 0 ? (s.st_mode & 07777) : 01000000u;
    };
    const QString folder = dir.filePath("work/cv");
    // The fresh pass must come first: the second pass loosens the modes of the folder and file
    // that the first one leaves.
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "earlier file" : "fresh");
        if (earlier) {
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(cachePath()).constData(), 0644), 0);
        }
        // With a umask of 0 the narrow modes can't be owed to the environment. The umask belongs
        // to the whole process, so it is put back before the assertion, which could leave the test
        // early.
        const mode_t umaskBefore = ::umask(0);  // the widest a process could make them
        const bool written = SharedPreferencesHelper::setOperators(operators(), work());
        ::umask(umaskBefore);
        ASSERT_TRUE(written);
        EXPECT_EQ(mode(cachePath()), 0600u);
        EXPECT_EQ(mode(folder), 0700u);
    }
}

TEST_F(OperatorsCacheTest, FileThatCannotBeWrittenIsReportedAsNotWritten) {
    // A folder at that path can't be opened for writing as a file, even by root, whom plain
    // permissions would not stop.
    ASSERT_TRUE(QDir().mkpath(cachePath()));  // a folder where the file should be
    EXPECT_FALSE(SharedPreferencesHelper::setOperators(operators(), work()));
}

TEST_F(OperatorsCacheTest, SecretsThatDoNotDecryptReadAsNull) {
    ASSERT_TRUE(SharedPreferencesHelper::setOperators(operators(), work()));
    // Changing the key between writing and reading leaves the file intact, so the list is still
    // found. Only PIN and password turn null, and the other fields keep their values.
    installKey("another.key");
    const auto cached = SharedPreferencesHelper::getOperators(work());
    ASSERT_TRUE(cached);
    const auto& first = cached->operators[0].as_object();
    EXPECT_TRUE(first.at("pin").is_null());
    EXPECT_TRUE(first.at("password").is_null());
    EXPECT_EQ(first.at("firstName"), "Anna");
}

TEST_F(OperatorsCacheTest, ContentThatIsNoCacheFileReadsAsNone) {
    auto& protection = km::DataProtection::instance();
    const std::string notJson = km::base64::encode(km::gzip::compress("{non json"));
    const std::string noValue = km::base64::encode(km::gzip::compress(R"({"lastUpdate":"x"})"));
    const std::string notObjects =
        km::base64::encode(km::gzip::compress(R"({"lastUpdate":"x","value":[1]})"));
    // The contents fail at successive steps: Base64, gzip, JSON, the missing value, then a value
    // whose element is no object. Empty content is refused as well.
    for (const std::string& content : {std::string("non è base64!"), km::base64::encode("not gzip"), notJson,
                                       noValue, notObjects, std::string()})
        EXPECT_FALSE(OperatorsCacheFile::decode(content, protection).has_value()) << content;
    EXPECT_FALSE(SharedPreferencesHelper::getOperators(work()).has_value());  // no file
}

TEST(Gzip, KnownMemberAndBounds) {
    // A ready-made member, so decompress is checked without relying on compress.
    const std::string known = *km::base64::decode("H4sIAAAAAAAAA0vOTMwHAHFROu4EAAAA");
    EXPECT_EQ(km::gzip::decompress(known, 100), "ciao");
    // The text has four bytes, one over the limit: the result is nothing, not a shortened text.
    EXPECT_EQ(km::gzip::decompress(known, 3), std::nullopt);
    EXPECT_EQ(km::gzip::decompress(known.substr(0, known.size() - 4), 100), std::nullopt);  // no trailer
    std::string corrupt = known;
    // A gzip member ends with four bytes of CRC and four of length, so the sixth byte from the end
    // lies inside the CRC.
    corrupt[corrupt.size() - 6] ^= 1;  // fails its CRC
    EXPECT_EQ(km::gzip::decompress(corrupt, 100), std::nullopt);

    const std::string big(1u << 20, 'a');
    const std::string packed = km::gzip::compress(big);
    EXPECT_LT(packed.size(), 10000u);
    // The limit is inclusive: exactly 1048576 bytes pass, and one less is refused.
    EXPECT_EQ(km::gzip::decompress(packed, big.size()), big);
    EXPECT_EQ(km::gzip::decompress(packed, big.size() - 1), std::nullopt);
    // Empty text fits a limit of 0 and comes back as an empty string, which is distinct from the
    // nullopt of a failure.
    EXPECT_EQ(km::gzip::decompress(km::gzip::compress(""), 0), "");
}
