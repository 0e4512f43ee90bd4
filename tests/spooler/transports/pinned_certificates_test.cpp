#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslSocket>

#include <sys/stat.h>

#include "foundation/json.h"
#include "model/config/configuration.h"
#include "spooler/drivers/rch_print_rt_driver.h"
#include "spooler/fiscal_journal.h"
#include "spooler/platform/async_lock.h"
#include "spooler/platform/certificate_policy.h"
#include "spooler/spooler.h"
#include "spooler/spooler_test_support.h"
#include "spooler/transports/ditron_rest_transport.h"
#include "spooler/transports/ditron_test_support.h"
#include "spooler/transports/rch_webserver_transport.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"
#include "support/printers/http_printer_emulator.h"
#include "support/temporary_work_directory.h"

using namespace std::chrono_literals;
using km::FileFingerprintStore;
using km::FingerprintStore;
using km::test::HttpAnswer;
using km::test::HttpPrinterEmulator;
using Certificates = km::test::TestCertificates;

namespace {

int fileMode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// A printer family that reaches its printer over https and pins the certificate it first shows.
struct SecureFamily {
    const char* name;
    // The answer of the printer's https side to every request.
    std::string answer;
    // Delivers one job through a new transport that keeps its pins in the store.
    std::function<bool(std::shared_ptr<FingerprintStore>, const HttpPrinterEmulator& secure)> deliver;
    // The policy logs why it refuses a certificate (the transport's own older one does not).
    bool reportsRefusals = true;
};

bool deliverRch(std::shared_ptr<FingerprintStore> store, const HttpPrinterEmulator& secure) {
    // The printer's plain web server sends every request on to its https side.
    HttpPrinterEmulator plain;
    plain.defaultAnswer = HttpAnswer::redirect(302, secure.url("/service.cgi"));
    if (!plain.start()) return false;
    auto t = km::RCHWebserverTransport::createRCHWebserverTransport("127.0.0.1", plain.port());
    t->connectionTimeout = 3s;
    t->billWaitTimeout = 3s;
    t->certificatePolicy = km::RCHWebserverTransport::defaultCertificatePolicy(std::move(store));
    auto delivering = t->deliver(
        km::test::jobWith(km::RCHPrintRTDriver::document({"=T1"}), km::Printer({.type = "RCH Print! RT"})));
    return km::test::resultOf(delivering);
}

bool deliverDitron(std::shared_ptr<FingerprintStore> store, const HttpPrinterEmulator& secure) {
    auto t = km::DitronRESTTransport::createDitronRESTTransport("127.0.0.1");
    t->port = secure.port();
    t->connectTimeout = 3s;
    t->answerTimeout = 3s;
    t->certificatePolicy = km::DitronRESTTransport::authoritiesOrFirstSeen(std::move(store));
    auto delivering = t->deliver(km::test::jobWith(km::test::ditronPayload({"NOFIS RIGA='x'"}),
                                                   km::test::ditronPrinter("Ditron IT", false)));
    return km::test::resultOf(delivering);
}

// The Ditron REST transport as the spooler makes it for the relay, with the policy of the program:
// the store is the process's.
bool deliverDitronAsSelected(std::shared_ptr<FingerprintStore> store, const HttpPrinterEmulator& secure) {
    FileFingerprintStore::setSharedForTests(std::move(store));
    km::Printer printer = km::test::ditronPrinter("Ditron IT", false);
    printer.transport = "ditron_rest";
    printer.address = "127.0.0.1";
    auto t = std::dynamic_pointer_cast<km::DitronRESTTransport>(km::Spooler::initTransport(printer));
    if (!t) return false;
    t->port = secure.port();
    t->connectTimeout = 3s;
    t->answerTimeout = 3s;
    auto delivering = t->deliver(km::test::jobWith(km::test::ditronPayload({"NOFIS RIGA='x'"}), printer));
    return km::test::resultOf(delivering);
}

class PinnedCertificates : public ::testing::TestWithParam<SecureFamily> {
  protected:
    void SetUp() override {
        if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS back end here";
        if (!Certificates::get().available) GTEST_SKIP() << Certificates::get().problem;
        ASSERT_TRUE(work.isValid());
        km::LockRegistry::resetForTests();
        secure.defaultAnswer = HttpAnswer::ok(QByteArray::fromStdString(GetParam().answer));
        ASSERT_TRUE(secure.startTls(Certificates::get().selfSigned));
    }
    void TearDown() override {
        km::Configuration::instance().printers.clear();
        FileFingerprintStore::setSharedForTests(nullptr);
        // The journal of the transports the spooler made, in the work folder that goes with the test.
        km::FiscalJournal::setSharedForTests(nullptr);
        km::LockRegistry::resetForTests();
    }
    // The store as a new run of the program finds it.
    std::shared_ptr<FingerprintStore> storeOfANewRun() const {
        return std::make_shared<FileFingerprintStore>([this] { return file; });
    }

    km::test::TemporaryWorkDirectory work;
    std::string file = work.path("cv/cv_pinned_certificates.json");
    km::test::LogCapture log;
    // The printer's https side, with its self-signed certificate.
    HttpPrinterEmulator secure;
};

}  // namespace

TEST_P(PinnedCertificates, HoldAcrossARestartAndAChangedCertificateIsRefused) {
    const SecureFamily& family = GetParam();

    // First use: the certificate is pinned, in a file that only this user may read.
    EXPECT_TRUE(family.deliver(storeOfANewRun(), secure));
    const std::size_t reached = secure.requests().size();
    EXPECT_GT(reached, 0u);
    EXPECT_EQ(fileMode(file), 0600);
    const std::string peer = "127.0.0.1:" + std::to_string(secure.port());
    EXPECT_EQ(storeOfANewRun()->find(peer),
              km::certificateFingerprint(Certificates::get().selfSigned.certificate));

    // After a restart the same certificate is still the trusted one.
    EXPECT_TRUE(family.deliver(storeOfANewRun(), secure));
    EXPECT_EQ(secure.requests().size(), 2 * reached);

    // After a restart the printer shows another key: refused, nothing reaches it, the pin stays.
    secure.useIdentity(Certificates::get().signedByAuthority);
    EXPECT_FALSE(family.deliver(storeOfANewRun(), secure));
    EXPECT_EQ(secure.requests().size(), 2 * reached);
    EXPECT_EQ(storeOfANewRun()->find(peer),
              km::certificateFingerprint(Certificates::get().selfSigned.certificate));
    // Whoever replaced the printer reads what to remove, with both fingerprints.
    if (family.reportsRefusals) {
        EXPECT_TRUE(log.contains(
            "⚠️  - Certificato della stampante " + peer +
            " rifiutato: non è quello fissato al primo collegamento "
            "(fissato " +
            km::certificateFingerprint(Certificates::get().selfSigned.certificate) + ", presentato " +
            km::certificateFingerprint(Certificates::get().signedByAuthority.certificate) +
            "). Se la stampante è stata sostituita, togliere la voce \"" + peer + "\" (il file " + file +
            ")"))
            << log.text();
    }
}

// A pin file that cannot be read is never taken as empty: no certificate is pinned anew, nothing
// is sent, the file stays as it is, and the log names it.
TEST_P(PinnedCertificates, APinFileThatCannotBeReadRefusesEveryExchange) {
    const SecureFamily& family = GetParam();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(work.path("cv"))));
    const QByteArray broken = "{\"127.0.0.1:443\": ";
    {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(broken);
    }
    EXPECT_FALSE(family.deliver(storeOfANewRun(), secure));
    EXPECT_EQ(secure.requests().size(), 0u);
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), broken);
    EXPECT_TRUE(log.contains("I certificati fissati in " + file + " non sono leggibili"));
    if (family.reportsRefusals) {
        EXPECT_TRUE(log.contains("il file dei certificati fissati " + file + " non è leggibile"))
            << log.text();
    }
}

// A full store takes no new pin: the new printer's exchange is refused before anything is sent,
// and every pin it held stays.
TEST_P(PinnedCertificates, AFullStoreRefusesTheNewPrinterAndKeepsItsPins) {
    const SecureFamily& family = GetParam();
    {
        FileFingerprintStore earlier([this] { return file; });
        ASSERT_TRUE(earlier.pin("192.168.1.50:443", "ab12"));
        ASSERT_TRUE(earlier.pin("fp.local:443", "cd34"));
    }
    auto store = std::make_shared<FileFingerprintStore>([this] { return file; });
    store->maxPins = 2;
    EXPECT_FALSE(family.deliver(store, secure));
    EXPECT_EQ(secure.requests().size(), 0u);
    const auto reread = storeOfANewRun();
    EXPECT_EQ(reread->find("127.0.0.1:" + std::to_string(secure.port())), std::nullopt);
    EXPECT_EQ(reread->find("192.168.1.50:443"), "ab12");
    EXPECT_EQ(reread->find("fp.local:443"), "cd34");
    if (family.reportsRefusals) {
        EXPECT_TRUE(log.contains("Certificato di 127.0.0.1:" + std::to_string(secure.port()) +
                                 " non fissato: il file " + file +
                                 " ha già 2 certificati fissati di stampanti che non sono nella "
                                 "configurazione del negozio, il massimo. Per fissarne altri, togliere "
                                 "le voci che non servono più tra queste: \"192.168.1.50:443\", "
                                 "\"fp.local:443\""))
            << log.text();
    }
}

// A host on the network can name in relay requests as many printers of its own as it likes: a
// store full of their pins still pins every printer at the host of a printer of the shop's
// configuration, and keeps every pin it held. A printer that the configuration does not name is
// refused before anything is sent, and the log names the entries to choose from.
TEST_P(PinnedCertificates, AStoreFullOfOtherPeersStillPinsThePrintersOfTheShop) {
    const SecureFamily& family = GetParam();
    const std::string peer = "127.0.0.1:" + std::to_string(secure.port());
    const std::string shown = km::certificateFingerprint(Certificates::get().selfSigned.certificate);
    // What an earlier run pinned: the most peers that no printer of the configuration is at.
    const std::size_t most = km::MemoryFingerprintStore::kMaxPins;
    const auto nameOf = [](std::size_t i) {
        const std::string digits = std::to_string(i);
        return "stampante-" + std::string(4 - digits.size(), '0') + digits + ".lan:443";
    };
    boost::json::object earlier;
    for (std::size_t i = 0; i < most; ++i) earlier[nameOf(i)] = "ab12";
    const std::string earlierText = km::json::serialize(earlier);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(work.path("cv"))));

    struct Case {
        const char* name;
        std::vector<std::string> configured;  // the addresses of the configuration's printers
        bool pinned;
    };
    const Case cases[] = {
        {"a printer of the configuration", {"192.168.1.60", "127.0.0.1"}, true},
        {"at the host of a printer of the configuration", {"127.0.0.1:9100"}, true},
        {"no printer of the configuration at its host", {"192.168.1.60", "127.0.0.10"}, false},
        {"before the configuration arrives", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile f(QString::fromStdString(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(earlierText.data(), qint64(earlierText.size()));
        }
        auto& printers = km::Configuration::instance().printers;
        printers.clear();
        for (const std::string& address : c.configured)
            printers.push_back(km::Printer(
                {.name = "Cassa", .type = "Ditron IT", .address = address, .transport = "ditron_rest"}));
        km::test::LogCapture caseLog;
        const std::size_t reached = secure.requests().size();

        EXPECT_EQ(family.deliver(storeOfANewRun(), secure), c.pinned);
        const FileFingerprintStore reread([this] { return file; });
        EXPECT_EQ(reread.find(nameOf(0)), "ab12");
        EXPECT_EQ(reread.find(nameOf(most - 1)), "ab12");
        if (c.pinned) {
            EXPECT_GT(secure.requests().size(), reached);
            EXPECT_EQ(reread.find(peer), shown);
            EXPECT_EQ(reread.size(), most + 1);
        } else {
            EXPECT_EQ(secure.requests().size(), reached);
            EXPECT_NE(reread.pinOf(peer).state, FingerprintStore::Pin::State::pinned);
            EXPECT_EQ(reread.size(), most);
            if (family.reportsRefusals) {
                std::string named;
                for (std::size_t i = 0; i < 10; ++i) named += (i ? ", \"" : "\"") + nameOf(i) + "\"";
                EXPECT_TRUE(caseLog.contains(
                    "Certificato di " + peer + " non fissato: il file " + file + " ha già " +
                    std::to_string(most) +
                    " certificati fissati di stampanti che non sono nella configurazione del negozio, il "
                    "massimo. Per fissarne altri, togliere le voci che non servono più tra queste: " +
                    named + " e altre " + std::to_string(most - 10)))
                    << caseLog.text();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    SecureFamilies, PinnedCertificates,
    ::testing::Values(
        SecureFamily{"RCH",
                     "<Service><Request><ECRStatus><idleState>0</idleState></ECRStatus></Request></Service>",
                     deliverRch},
        SecureFamily{"DitronREST", "OK\nOK\nOK\n", deliverDitron, false},
        SecureFamily{"DitronRESTAsSelected", "OK\nOK\nOK\n", deliverDitronAsSelected}),
    [](const ::testing::TestParamInfo<SecureFamily>& info) { return std::string(info.param.name); });

TEST(PinnedCertificateFile, IsTheProcessStoreInTheWorkDirectory) {
    km::test::TemporaryWorkDirectory work;
    ASSERT_TRUE(work.isValid());
    FileFingerprintStore::setSharedForTests(nullptr);
    const auto store = FileFingerprintStore::shared();
    EXPECT_EQ(km::RCHWebserverTransport::pinnedCertificates(), store);
    EXPECT_EQ(km::DitronRESTTransport::fingerprints(), store);
    store->remember("fp.local:443", "ab12");
    const std::string file = work.path("cv/cv_pinned_certificates.json");
    EXPECT_EQ(fileMode(file), 0600);
    EXPECT_EQ(FileFingerprintStore([&] { return file; }).find("fp.local:443"), "ab12");

    FileFingerprintStore::setSharedForTests(nullptr);
}

// Whatever makes the file unreadable, the store is closed: every peer reads as closed (an empty
// fingerprint for the callers that only look one up), no pin is taken, the file is left alone.
TEST(PinnedCertificateFile, AFileThatCannotBeReadIsNeverTakenAsEmpty) {
    km::test::TemporaryWorkDirectory work;
    ASSERT_TRUE(work.isValid());
    const std::string file = work.path("cv/cv_pinned_certificates.json");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(work.path("cv"))));
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* why;
    };
    const auto write = [&](const QByteArray& content) {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    const Case cases[] = {
        {"cut", [&] { write("{\"fp.local:443\": "); }, "invalid JSON text"},
        {"not an object", [&] { write("[\"fp.local:443\"]"); }, "non è un oggetto JSON"},
        {"an entry that is no fingerprint", [&] { write(R"({"fp.local:443":"ab12","127.0.0.1:443":1})"); },
         "la voce 127.0.0.1:443 non è un'impronta"},
        {"too large", [&] { write("{\"a:1\":\"" + QByteArray(9 << 20, 'f') + "\"}"); }, "file troppo grande"},
        {"a folder in its place", [&] { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(file))); },
         "non è un file"},
        {"a link in its place",
         [&] {
             ASSERT_TRUE(QFile::link(QString::fromStdString(work.path("elsewhere.json")),
                                     QString::fromStdString(file)));
         },
         "collegamento"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(file)).removeRecursively();
        QFile::remove(QString::fromStdString(file));
        c.make();
        const QFileInfo before(QString::fromStdString(file));
        km::test::LogCapture log;
        FileFingerprintStore store([&] { return file; });
        const auto pin = store.pinOf("fp.local:443");
        EXPECT_EQ(pin.state, FingerprintStore::Pin::State::closed);
        EXPECT_NE(pin.why.find(file), std::string::npos) << pin.why;
        EXPECT_EQ(store.find("fp.local:443"), "");
        EXPECT_EQ(store.find("other:443"), "");
        EXPECT_FALSE(store.pin("other:443", "cd34"));
        EXPECT_TRUE(log.contains("I certificati fissati in " + file + " non sono leggibili: ")) << log.text();
        EXPECT_TRUE(log.contains(c.why)) << log.text();
        const QFileInfo after(QString::fromStdString(file));
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.size(), before.size());
    }
}

// One key per peer, whatever text names it; forms that readers take for other hosts are refused.
TEST(PinnedCertificateFile, APeerHasOneKey) {
    const std::tuple<std::string, const char*, const char*> cases[] = {
        // text, key, key read from an older file
        {"127.0.0.1:443", "127.0.0.1:443", "127.0.0.1:443"},
        {"::ffff:127.0.0.1:443", "127.0.0.1:443", "127.0.0.1:443"},
        {"FE80::0001:8443", "[fe80::1]:8443", "[fe80::1]:8443"},
        {"[fe80::1]:443", "[fe80::1]:443", "[fe80::1]:443"},
        {"FP.Local:443", "fp.local:443", "fp.local:443"},
        {"0177.0.0.1:443", "none", "127.0.0.1:443"},
        {"127.1:443", "none", "127.0.0.1:443"},
        {"0x7f.0.0.1:443", "none", "127.0.0.1:443"},
        {"2130706433:443", "none", "127.0.0.1:443"},
        {"127.000.000.001:443", "none", "127.0.0.1:443"},
        {"192.168.001.050:443", "none", "192.168.1.40:443"},
        {"127.0.0.1 :443", "none", "127.0.0.1:443"},
        {"fp.local", "none", "none"},
        {"fp.local:0", "none", "none"},
        {"fp.local:65536", "none", "none"},
        {"fp.local:+443", "none", "none"},
        {":443", "none", "none"},
        {std::string(254, 'a') + ":443", "none", "none"},
    };
    for (const auto& [text, key, lenient] : cases) {
        EXPECT_EQ(km::pinKey(text).value_or("none"), key) << text;
        EXPECT_EQ(km::pinKey(text, true).value_or("none"), lenient) << text;
    }
    km::test::LogCapture log;
    km::MemoryFingerprintStore store;
    EXPECT_TRUE(store.pin("127.0.0.1:443", "ab12"));
    EXPECT_EQ(store.find("::ffff:127.0.0.1:443"), "ab12");
    EXPECT_EQ(store.pinOf("0177.0.0.1:443").state, FingerprintStore::Pin::State::closed);
    EXPECT_EQ(store.find("0177.0.0.1:443"), "");
    EXPECT_FALSE(store.pin("0177.0.0.1:443", "cd34"));
    EXPECT_TRUE(log.contains("Certificato di 0177.0.0.1:443 non accettato"));
    EXPECT_EQ(store.size(), 1u);
}

// Each part of a store has its own bound: a full part refuses its new peers while the other still
// takes pins, and no pin is dropped, also when a printer leaves the configuration.
TEST(PinnedCertificateFile, EachPartOfAStoreHasItsOwnBound) {
    auto& printers = km::Configuration::instance().printers;
    printers = {km::Printer({.address = "10.0.0.1:9100"}), km::Printer({.address = "FP.Local"})};
    km::test::LogCapture log;
    km::MemoryFingerprintStore store;
    store.maxPins = 2;
    store.maxShopPins = 2;
    const std::pair<const char*, bool> steps[] = {
        {"192.168.1.50:443", true},  {"relay.lan:443", true},
        {"192.168.1.51:443", false},  // the part of the other peers is full
        {"10.0.0.1:443", true},      {"fp.local:8443", true},
        {"10.0.0.1:8443", false},    // the part of the shop's printers is full
        {"192.168.1.50:443", true},  // a peer it holds takes its new pin
    };
    for (const auto& [peer, pinned] : steps) EXPECT_EQ(store.pin(peer, "ab12"), pinned) << peer;
    EXPECT_EQ(store.size(), 4u);
    EXPECT_TRUE(
        log.contains("Certificato di 10.0.0.1:8443 non fissato: la memoria del programma ha già 2 "
                     "certificati fissati di stampanti della configurazione del negozio, il massimo. Per "
                     "fissarne altri, togliere le voci che non servono più tra queste: \"10.0.0.1:443\", "
                     "\"fp.local:8443\""))
        << log.text();

    // A printer leaves the configuration: its pin stays, counted with the other peers.
    printers.pop_back();
    EXPECT_EQ(store.find("fp.local:8443"), "ab12");
    EXPECT_TRUE(store.pin("10.0.0.1:8443", "cd34"));
    EXPECT_FALSE(store.pin("relay2.lan:443", "cd34"));
    EXPECT_EQ(store.size(), 5u);
    printers.clear();
}

// A file written before the keys had one form: every pin stays, under its peer's one key; where
// two texts of one peer were pinned, the one written in that form stands. About 1,300 texts of
// one host, over a megabyte, become one pin.
TEST(PinnedCertificateFile, AFileOfEarlierKeysReadsUnderTheOneKeyOfEachPeer) {
    km::test::TemporaryWorkDirectory work;
    ASSERT_TRUE(work.isValid());
    const std::string file = work.path("cv/cv_pinned_certificates.json");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(work.path("cv"))));
    boost::json::object old{
        {"0177.0.0.1:443", "aa11"}, {"127.0.0.1:443", "bb22"}, {"FP.Local:443", "cc33"}, {"appunto", "dd44"}};
    // Zero-padded forms of 127.0.0.1, as a reader takes them.
    for (std::size_t zeros = 1; old.size() < 1300; ++zeros)
        old["127." + std::string(zeros % 800 + 100, '0') + "." + std::string(zeros / 800 + 1, '0') + ".0" +
            std::string(zeros % 900, '0') + "1:443"] = "bb22";
    const std::string text = km::json::serialize(old);
    {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
    }
    EXPECT_GT(text.size(), 1u << 20);

    km::test::LogCapture log;
    FileFingerprintStore store([&] { return file; });
    EXPECT_EQ(store.find("127.0.0.1:443"), "bb22");
    EXPECT_EQ(store.find("fp.local:443"), "cc33");
    EXPECT_EQ(store.size(), 3u);
    EXPECT_TRUE(
        log.contains("il certificato di 127.0.0.1:443 era fissato due volte, con impronte diverse: vale "
                     "bb22, non aa11"))
        << log.text();
    // The next pin writes the file anew, small, and keeps what it could not place.
    EXPECT_TRUE(store.pin("192.168.1.50:443", "ee55"));
    const FileFingerprintStore reread([&] { return file; });
    EXPECT_EQ(reread.find("127.0.0.1:443"), "bb22");
    EXPECT_EQ(reread.find("192.168.1.50:443"), "ee55");
    EXPECT_EQ(reread.size(), 4u);
    EXPECT_LT(QFileInfo(QString::fromStdString(file)).size(), 200);
}
