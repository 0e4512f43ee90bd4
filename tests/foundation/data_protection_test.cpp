/*
 * Checks the protection of small secrets with a key kept in a file, using real files in a
 * temporary folder. The tests follow the key through its life: absent, made by the first
 * protection, reused by other objects, and replaced when it is malformed or open to other users.
 * They also check that values which cannot be decrypted come back as none, that the log tells of
 * them without showing content, and that the process-wide instance can be swapped.
 */
#include "foundation/data_protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "foundation/base64.h"
#include "foundation/logger.h"
#include "foundation/sodium_data_protection.h"
#include "support/log_capture.h"

using km::SodiumDataProtection;

namespace {

// Gives each test a fresh temporary folder. The key's path lies in a "data" subfolder that does
// not exist at the start, so the first protection has to make the folder as well as the file.
class DataProtectionTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string keyPath() const { return dir.filePath("data/protection.key").toStdString(); }
    // Returns the permission bits alone, without the file type. A failed stat gives 0xFFFF, which
    // no real mode can equal because the mask allows at most 07777.
    static unsigned mode(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return 0xFFFF;
        return st.st_mode & 07777;
    }
    // A file that cannot be opened reads as empty, the same as a file with no content, so callers
    // that need the file to exist must check its size or text.
    static std::string readFile(const std::string& path) {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    // Does not create folders: the parent must exist. A failed ASSERT here leaves only this
    // helper, and the calling test goes on.
    static void writeFile(const std::string& path, const std::string& bytes) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(DataProtectionTest, KeyFileIsMadeOnFirstProtectionWithMode0600) {
    SodiumDataProtection p(keyPath());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(keyPath())));
    // Nothing to decrypt with before a key exists, and reading makes no key.
    EXPECT_EQ(p.unprotect(std::string(64, 'x')), std::nullopt);
    // Both the constructor and a failed read must leave the disk untouched; only protect may
    // create the key.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(keyPath())));

    const auto sealed = p.protect("1234");
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(mode(keyPath()), 0600u);
    EXPECT_EQ(readFile(keyPath()).size(), 32u);
    // No temporary file is left beside the key.
    EXPECT_EQ(QDir(dir.filePath("data")).entryList(QDir::Files), QStringList{"protection.key"});
    EXPECT_EQ(p.unprotect(*sealed), "1234");
}

TEST_F(DataProtectionTest, ProtectedFormIsNotTheClearTextAndDiffersEachTime) {
    SodiumDataProtection p(keyPath());
    const std::string secret = "password-molto-segreta";
    const auto a = p.protect(secret);
    const auto b = p.protect(secret);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->find(secret), std::string::npos);
    EXPECT_EQ(p.unprotect(*a), secret);
    EXPECT_EQ(p.unprotect(*b), secret);
    // An empty text is a value like others: it must come back as an empty string, not as none.
    const auto empty = p.protect("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(p.unprotect(*empty), "");
}

TEST_F(DataProtectionTest, AnotherProcessReadsWithTheSameKeyFile) {
    // Each object lives for one statement, so the key file is all that the two share, as it would
    // be between processes.
    const auto sealed = SodiumDataProtection(keyPath()).protect("token");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(SodiumDataProtection(keyPath()).unprotect(*sealed), "token");
}

TEST_F(DataProtectionTest, ValuesThatDoNotDecryptAreNone) {
    SodiumDataProtection p(keyPath());
    const std::string sealed = *p.protect("1234");
    std::string tampered = sealed;
    // Flipping a single bit of the last byte must be enough for the whole value to be refused.
    tampered.back() ^= 1;
    QTemporaryDir other;
    SodiumDataProtection otherUser(other.filePath("protection.key").toStdString());
    // Makes the second key exist, so that the refusal below comes from a different key and not
    // from a missing one.
    ASSERT_TRUE(otherUser.protect("x"));

    EXPECT_EQ(p.unprotect(tampered), std::nullopt);
    EXPECT_EQ(p.unprotect(sealed.substr(0, 39)), std::nullopt);  // shorter than nonce and tag
    EXPECT_EQ(p.unprotect(""), std::nullopt);
    EXPECT_EQ(otherUser.unprotect(sealed), std::nullopt);
}

TEST_F(DataProtectionTest, KeyFileWithoutAKeyIsReplaced) {
    // writeFile needs the folder, which is normally made by the first protection.
    QDir().mkpath(dir.filePath("data"));
    writeFile(keyPath(), "short");
    SodiumDataProtection p(keyPath());
    EXPECT_EQ(p.unprotect(std::string(64, 'x')), std::nullopt);
    EXPECT_EQ(readFile(keyPath()), "short");  // reading replaces nothing

    // Protecting, unlike reading, replaces the malformed file, and a new object must be able to
    // read the result.
    const auto sealed = p.protect("1234");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(readFile(keyPath()).size(), 32u);
    EXPECT_EQ(mode(keyPath()), 0600u);
    EXPECT_EQ(SodiumDataProtection(keyPath()).unprotect(*sealed), "1234");
}

TEST_F(DataProtectionTest, AKeyFileThatOthersMayReadOrWriteIsExposedAndReplacedByANewKey) {
    struct Case {
        unsigned mode;
        bool reading;  // the first use after the change reads a value, else it protects one
    };
    // The modes open the key to reading by group and others, reading by the group, reading by
    // others, and writing by the group. The flag alternates, so that both a read and a protection
    // are tried as the first use.
    for (const Case c : {Case{0644, true}, Case{0640, false}, Case{0604, true}, Case{0620, false}}) {
        SCOPED_TRACE(c.mode);
        // Removes the previous round's key, so that the value below is sealed under a newly made
        // one.
        QFile::remove(QString::fromStdString(keyPath()));
        const std::string sealed = *SodiumDataProtection(keyPath()).protect("1234");
        const std::string oldKey = readFile(keyPath());
        ASSERT_EQ(::chmod(keyPath().c_str(), c.mode), 0);

        km::test::LogCapture log;
        SodiumDataProtection p(keyPath());
        if (c.reading) {
            // Here even a read replaces the key, as the checks below show, whereas a file that is
            // merely too short stays as it is until the next protection.
            EXPECT_EQ(p.unprotect(sealed), std::nullopt);
        } else {
            EXPECT_TRUE(p.protect("5678"));
        }
        // A new key of this user alone stands in the old one's place, and what the old key sealed
        // reads as absent.
        EXPECT_EQ(mode(keyPath()), 0600u);
        EXPECT_EQ(readFile(keyPath()).size(), 32u);
        EXPECT_NE(readFile(keyPath()), oldKey);
        EXPECT_EQ(p.unprotect(sealed), std::nullopt);
        EXPECT_EQ(SodiumDataProtection(keyPath()).unprotect(sealed), std::nullopt);
        const auto resealed = p.protect("1234");
        ASSERT_TRUE(resealed);
        EXPECT_EQ(SodiumDataProtection(keyPath()).unprotect(*resealed), "1234");
        // The exposure is logged once per round although the key is used several times, since the
        // replacement has mode 0600 and is accepted from then on.
        EXPECT_EQ(log.count("era accessibile ad altri utenti: è considerata esposta"), 1);
    }
}

TEST_F(DataProtectionTest, UnusableKeyFolderGivesNoProtection) {
    // A file where the key's folder should be: no key can be made.
    writeFile(dir.filePath("data").toStdString(), "not a folder");
    SodiumDataProtection p(keyPath());
    EXPECT_EQ(p.protect("1234"), std::nullopt);
}

TEST_F(DataProtectionTest, Base64FormsAndUndecryptableValuesAreLoggedWithoutContent) {
    // The logger is shared by the process: it is reset here, so that the file opened next lies in
    // this test's folder, and again at the end, so that later tests do not write there.
    km::Logging::resetForTests();
    km::Logging::logger().openFile(dir.path().toStdString(), "monitor", false);
    SodiumDataProtection p(keyPath());

    const auto text = p.protectToBase64("4321");
    ASSERT_TRUE(text);
    EXPECT_TRUE(km::base64::decode(*text).has_value());
    EXPECT_EQ(p.unprotectFromBase64(*text, "Token"), "4321");

    // Undecryptable: not Base64, and Base64 of something that is no protected form.
    EXPECT_EQ(p.unprotectFromBase64("%%%", "Token"), std::nullopt);
    // Valid Base64 with recognisable content, so that the checks below can look for both the
    // encoded and the decoded form in the log.
    const std::string forged = km::base64::encode("segreto-in-chiaro-abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(p.unprotectFromBase64(forged, "operators cache file, value[0].pin"), std::nullopt);
    // Lines may still be waiting to be written, so the file is read only after a flush.
    km::Logging::logger().flush();

    const std::string log = readFile(dir.filePath("cv/cv_client.log").toStdString());
    EXPECT_NE(log.find("A protected value (Token) cannot be decrypted; it is taken as absent"),
              std::string::npos);
    EXPECT_NE(log.find("(operators cache file, value[0].pin)"), std::string::npos);
    EXPECT_EQ(log.find(forged), std::string::npos);
    EXPECT_EQ(log.find("segreto"), std::string::npos);
    EXPECT_EQ(log.find("4321"), std::string::npos);
    km::Logging::resetForTests();
}

TEST_F(DataProtectionTest, ProcessWideInstanceCanBeReplaced) {
    auto own = std::make_unique<SodiumDataProtection>(keyPath());
    // The address is kept before the move, which empties the unique_ptr, and serves only for the
    // comparison.
    auto* raw = own.get();
    km::DataProtection::setInstance(std::move(own));
    EXPECT_EQ(&km::DataProtection::instance(), raw);
    // Drops the replacement, so that later tests do not get an instance whose key path lies in
    // this test's folder.
    km::DataProtection::setInstance(nullptr);
    EXPECT_NE(km::DataProtection::defaultKeyFilePath().find("protection.key"), std::string::npos);
}
