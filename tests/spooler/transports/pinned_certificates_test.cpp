#include <gtest/gtest.h>

#include <QFile>
#include <QSslSocket>

#include <sys/stat.h>

#include "spooler/drivers/rch_print_rt_driver.h"
#include "spooler/platform/async_lock.h"
#include "spooler/platform/certificate_policy.h"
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

class PinnedCertificates : public ::testing::TestWithParam<SecureFamily> {
  protected:
    void SetUp() override {
        if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS back end here";
        if (!Certificates::get().available) GTEST_SKIP() << Certificates::get().problem;
        ASSERT_TRUE(work.isValid());
        km::LockRegistry::resetForTests();
    }
    void TearDown() override {
        FileFingerprintStore::setSharedForTests(nullptr);
        km::LockRegistry::resetForTests();
    }
    // The store as a new run of the program finds it.
    std::shared_ptr<FingerprintStore> storeOfANewRun() const {
        return std::make_shared<FileFingerprintStore>([this] { return file; });
    }

    km::test::TemporaryWorkDirectory work;
    std::string file = work.path("cv/cv_pinned_certificates.json");
    km::test::LogCapture log;
};

}  // namespace

TEST_P(PinnedCertificates, HoldAcrossARestartAndAChangedCertificateIsRefused) {
    const SecureFamily& family = GetParam();
    HttpPrinterEmulator secure;
    secure.defaultAnswer = HttpAnswer::ok(QByteArray::fromStdString(family.answer));
    ASSERT_TRUE(secure.startTls(Certificates::get().selfSigned));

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
}

INSTANTIATE_TEST_SUITE_P(
    SecureFamilies, PinnedCertificates,
    ::testing::Values(
        SecureFamily{"RCH",
                     "<Service><Request><ECRStatus><idleState>0</idleState></ECRStatus></Request></Service>",
                     deliverRch},
        SecureFamily{"DitronREST", "OK\nOK\nOK\n", deliverDitron}),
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

    // A file that cannot be read counts as empty, is logged, and is replaced at the next pin.
    km::test::LogCapture log;
    QFile broken(QString::fromStdString(file));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{\"fp.local:443\": ");
    broken.close();
    FileFingerprintStore reread([&] { return file; });
    EXPECT_EQ(reread.find("fp.local:443"), std::nullopt);
    EXPECT_TRUE(log.contains("non sono leggibili"));
    reread.remember("other:443", "cd34");
    EXPECT_EQ(FileFingerprintStore([&] { return file; }).find("other:443"), "cd34");
    FileFingerprintStore::setSharedForTests(nullptr);
}
