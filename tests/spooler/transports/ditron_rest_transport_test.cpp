#include "spooler/transports/ditron_rest_transport.h"

#include <gtest/gtest.h>

#include <QSslSocket>

#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "model/printing/printer_status.h"
#include "spooler/drivers/ditron_it_non_fiscal_driver.h"
#include "spooler/platform/certificate_policy.h"
#include "spooler/spooler_test_support.h"
#include "spooler/transports/ditron_commands.h"
#include "spooler/transports/ditron_test_support.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"
#include "support/printers/http_printer_emulator.h"
#include "support/printers/tcp_emulator.h"

using km::DitronRESTTransport;
using km::test::HttpAnswer;
using km::test::HttpPrinterEmulator;
using km::test::resultOf;
using km::test::TestCertificates;
using namespace std::chrono_literals;

namespace {

km::Printer restCassa(bool creditCopy) {
    return km::test::ditronPrinter("Ditron IT Non Fiscal ( REST )", creditCopy);
}

// The bodies of the requests the printer received, in order.
std::vector<std::string> bodies(const HttpPrinterEmulator& printer) {
    // The body begins after the four bytes of the blank line. A recorded request must contain one:
    // without it indexOf gives -1 and the cut would fall at the fourth byte.
    std::vector<std::string> out;
    for (const QByteArray& request : printer.requests())
        out.push_back(request.mid(request.indexOf("\r\n\r\n") + 4).toStdString());
    return out;
}

class DitronRestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp at once and keeps the test body from running, so a machine
        // without TLS or without the test certificates reports skipped tests, not failed ones.
        if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS back end here";
        if (!TestCertificates::get().available) GTEST_SKIP() << TestCertificates::get().problem;
        ASSERT_TRUE(printer.startTls(TestCertificates::get().selfSigned));
    }
    std::shared_ptr<DitronRESTTransport> transport() {
        // Each call gives a transport that has not yet asked for a serial number, but the policy
        // uses the fixture's store, so a fingerprint noted through one transport is known to the
        // next. The short pause keeps repeated reads fast.
        auto t = DitronRESTTransport::createDitronRESTTransport("127.0.0.1");
        t->port = printer.port();
        t->connectTimeout = 3s;
        t->answerTimeout = 3s;
        t->retryPause = 5ms;
        t->certificatePolicy = DitronRESTTransport::authoritiesOrFirstSeen(store);
        return t;
    }
    // No journal is set here, unlike in deliverRecorded, and a sale sent this way is not preceded
    // by a read of the printer's last document.
    bool deliver(DitronRESTTransport& t, const std::vector<std::string>& rows, bool creditCopy = false) {
        auto delivering = t.deliver(km::test::jobWith(km::test::ditronPayload(rows), restCassa(creditCopy)));
        return resultOf(delivering);
    }
    std::string peer() const { return "127.0.0.1:" + std::to_string(printer.port()); }

    km::test::LogCapture log;
    HttpPrinterEmulator printer;
    std::shared_ptr<km::MemoryFingerprintStore> store = std::make_shared<km::MemoryFingerprintStore>();
};

const std::string kPrefix = "CLEAR\nRESPRN\n";
// Begins with a line break because the rows are joined without one after the last. The INFO
// requests end with it too, though they go out without the prefix.
const std::string kTrailer = "\nwecfine\n";

}  // namespace

TEST_F(DitronRestTest, TheStatusAsksTheSerialNumberAlone) {
    km::DitronITNonFiscalDriver driver(restCassa(false));
    printer.enqueue(HttpAnswer::ok("99MEY012345 \r\nOK\n"));
    printer.enqueue(HttpAnswer::ok("ERRORE 8\n"));
    HttpAnswer failing;
    failing.status = 500;
    failing.reason = "Internal Server Error";
    printer.enqueue(failing);
    auto t = transport();
    // One turn for each queued answer. The serial number gives code 1; an ERRORE line and a status
    // 500 both give 0 and 2, as a status and not as a failed call.
    for (const std::vector<std::int64_t>& codes : {std::vector<std::int64_t>{1}, {0, 2}, {0, 2}}) {
        auto reading = t->getDeviceStatus(driver);
        const auto status = resultOf(reading);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->f, codes);
        EXPECT_EQ(status->s, codes.size() == 1 ? std::optional<std::string>("99MEY012345") : std::nullopt);
    }
    // Three readings make three requests, so a refused status read is not repeated, unlike the
    // serial number read after a sale.
    ASSERT_EQ(printer.requests().size(), 3u);
    const QByteArray& first = printer.requests()[0];
    EXPECT_TRUE(first.startsWith("POST /cmd/wec HTTP/1.1\r\n")) << first.toStdString();
    EXPECT_TRUE(first.contains("\r\ncontent-type: text/plain\r\n")) << first.toStdString();
    EXPECT_EQ(bodies(printer), std::vector<std::string>(3, "INFO CODICE=1" + kTrailer));
    EXPECT_TRUE(log.contains("Fatal printer error delivering data: "));

    // Nobody there.
    km::test::DitronLineEmulator nobody;
    ASSERT_TRUE(nobody.start(km::test::TcpEmulator::Mode::NotListening));
    // The port is taken at each exchange, so an existing transport can be pointed elsewhere. A
    // failed connection gives the same codes as a refused command.
    t->port = nobody.port();
    auto reading = t->getDeviceStatus(driver);
    EXPECT_EQ(resultOf(reading)->f, (std::vector<std::int64_t>{0, 2}));
}

TEST_F(DitronRestTest, BatchesAndTheirRequests) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool creditCopy;
        std::vector<QByteArray> replies;
        std::vector<std::string> bodies;
        bool delivered;
        km::StringMap bill;
    };
    const std::vector<std::string> sale{"VEND REP=1 PRE=2.50", "CHIUS TEND=1"};
    const std::vector<std::string> credit{"VEND REP=1 PRE=2.50", "CHIUS TEND=2"};
    const std::string saleFile = kPrefix + "VEND REP=1 PRE=2.50\nCHIUS TEND=1" + kTrailer;
    const std::string creditFile = kPrefix + "VEND REP=1 PRE=2.50\nCHIUS TEND=2" + kTrailer;
    const std::string serial = "INFO CODICE=1" + kTrailer;
    const std::string number = "INFO CODICE=10" + kTrailer;
    // Cut from the answer 00420017: the first four characters are the Z number, 0042, the next
    // four the bill number, 0017. With only the first four present the number becomes 0000.
    const km::StringMap bill{{"serialNumber", "99MEY"}, {"number", "0017"}, {"znumber", "0042"}};
    // After a sale the serial number is read first, then the bill number with INFO CODICE=10. The
    // copy needs the flag and a closing on credit; either alone adds no request. A refused read
    // makes the delivery false although the sale was accepted: the serial number gets three tries,
    // the bill number one.
    const Case cases[] = {
        {"non-fiscal lines only",
         {"NOFIS RIGA='a'", "NOFIS RIGA='b'"},
         true,
         {"OK\nOK\nOK\nOK\n"},
         {kPrefix + "NOFIS RIGA='a'\nNOFIS RIGA='b'" + kTrailer},
         true,
         {}},
        {"a sale",
         sale,
         false,
         {"OK\nOK\nOK\nOK\n", "99MEY \r\n", "00420017\r\n"},
         {saleFile, serial, number},
         true,
         bill},
        {"on credit with the flag",
         credit,
         true,
         {"OK\nOK\nOK\nOK\n", "99MEY\n", "00420017\n", "OK\nOK\nOK\n"},
         {creditFile, serial, number, kPrefix + "INP TERM=TSCOPIASCO" + kTrailer},
         true,
         bill},
        {"on credit without the flag",
         credit,
         false,
         {"OK\nOK\nOK\nOK\n", "99MEY\n", "00420017\n"},
         {creditFile, serial, number},
         true,
         bill},
        {"four characters and blanks",
         sale,
         false,
         {"OK\n", "99MEY\n", "0042   \n"},
         {saleFile, serial, number},
         true,
         km::StringMap{{"serialNumber", "99MEY"}, {"number", "0000"}, {"znumber", "0042"}}},
        {"an error line", sale, true, {"OK\nOK\nOK\nERRORE 12\n"}, {saleFile}, false, {}},
        {"the serial number three times refused",
         sale,
         false,
         {"OK\n", "ERRORE 1\n", "ERRORE 1\n", "ERRORE 1\n"},
         {saleFile, serial, serial, serial},
         false,
         {}},
        {"the bill number refused",
         sale,
         false,
         {"OK\n", "99MEY\n", "ERRORE 1\n"},
         {saleFile, serial, number},
         false,
         {}},
        {"a daily closure forgives its errors",
         {"AZZGIO TIPO=1"},
         false,
         {"OK\nOK\nERRORE 471/125\n"},
         {kPrefix + "AZZGIO TIPO=1" + kTrailer},
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpPrinterEmulator device;
        ASSERT_TRUE(device.startTls(TestCertificates::get().selfSigned));
        for (const QByteArray& reply : c.replies) device.enqueue(HttpAnswer::ok(reply));
        auto t = transport();
        // The store knows printers by address and port, so this emulator's certificate is judged
        // as that of a printer other than the fixture's.
        t->port = device.port();
        EXPECT_EQ(deliver(*t, c.rows, c.creditCopy), c.delivered);
        EXPECT_EQ(bodies(device), c.bodies);
        EXPECT_EQ(t->billResult, c.bill);
        EXPECT_FALSE(t->lock().isLocked());
    }
    EXPECT_TRUE(log.contains("Error getting serial number from printer - try 2"));
}

TEST_F(DitronRestTest, AFailedBatchIsUncertainOnlyWhenAClosingRowMayHaveBeenTaken) {
    using km::FiscalOutcome;
    HttpAnswer lost;
    lost.closeWithoutAnswer = true;
    const auto answered = [](int status, const char* reason, QByteArray body) {
        HttpAnswer a = HttpAnswer::ok(std::move(body));
        a.status = status;
        a.reason = reason;
        return a;
    };
    // The printer may have run the file and failed only to answer.
    const HttpAnswer failed = answered(500, "Internal Server Error", "");
    const std::vector<std::string> sale{"VEND REP=1 PRE=2.50", "CHIUS TEND=1"};
    const std::vector<std::string> text{"NOFIS RIGA='a'", "NOFIS RIGA='b'"};
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        HttpAnswer answer;
        FiscalOutcome outcome;
    };
    const Case cases[] = {
        {"the closing row refused", sale, HttpAnswer::ok("OK\nOK\nOK\nERRORE 12\n"), FiscalOutcome::notSent},
        {"an error, and no answer for the closing row", sale, HttpAnswer::ok("OK\nOK\nERRORE 12"),
         FiscalOutcome::uncertain},
        {"an error after the closing row",
         {"VEND REP=1 PRE=2.50", "CHIUS TEND=1", "NOFIS RIGA='c'"},
         HttpAnswer::ok("OK\nOK\nOK\nOK\nERRORE 9\n"),
         FiscalOutcome::uncertain},
        {"the answer lost after a closing row left", sale, lost, FiscalOutcome::uncertain},
        {"the answer lost, no closing row in the batch", text, lost, FiscalOutcome::notSent},
        {"a server error without an answer for the rows", sale, failed, FiscalOutcome::uncertain},
        {"a server error without an answer, no closing row in the batch", text, failed,
         FiscalOutcome::notSent},
        {"a server error whose answer refuses the closing row", sale,
         answered(500, "Internal Server Error", "OK\nOK\nOK\nERRORE 12\n"), FiscalOutcome::notSent},
        {"a server error after the closing row was taken", sale,
         answered(503, "Service Unavailable", "OK\nOK\nOK\nOK\n"), FiscalOutcome::uncertain},
        // Refused before the printer ran it.
        {"the request refused", sale, answered(400, "Bad Request", ""), FiscalOutcome::notSent},
        {"no such service", sale, answered(404, "Not Found", ""), FiscalOutcome::notSent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpPrinterEmulator device;
        ASSERT_TRUE(device.startTls(TestCertificates::get().selfSigned));
        // The printer's last document, read before a sale leaves.
        if (km::DitronCommands::anyStartsWith(c.rows, "VEND")) device.enqueue(HttpAnswer::ok("00420016\n"));
        // For a sale this comes second, because the journal set by deliverRecorded makes the
        // transport read the last document first. In the other order the case's answer would go to
        // that read and not to the batch.
        device.enqueue(c.answer);
        auto t = transport();
        t->port = device.port();
        const auto delivery = km::test::deliverRecorded(
            *t, km::test::jobWith(km::test::ditronPayload(c.rows), restCassa(false)));
        EXPECT_FALSE(delivery.printed);
        EXPECT_EQ(delivery.recorded, c.outcome);
    }
}

TEST_F(DitronRestTest, TheSerialNumberIsKeptAndADailyClosureWaitsTwice) {
    auto t = transport();
    // Three answers for the first batch (rows, serial number, bill number) and two for the second,
    // which already has the serial number: five requests.
    for (const char* reply : {"OK\n", "99MEY\n", "00420017\n", "OK\n", "00420018\n"})
        printer.enqueue(HttpAnswer::ok(reply));
    ASSERT_TRUE(deliver(*t, {"VEND REP=1"}));
    ASSERT_TRUE(deliver(*t, {"VEND REP=1"}));
    EXPECT_EQ(bodies(printer).size(), 5u) << "the serial number is asked once";
    EXPECT_EQ(*(t->billResult.get("number")), "0018");

    // The answer comes half a time-out past one whole time-out, from the request's arrival: a
    // margin of half a second either way, which the TLS exchange of a busy machine does not eat.
    t->answerTimeout = 1s;
    // 1500 ms lies between one time-out, 1 s, and two, 2 s. The AZZGIO batch waits twice as long
    // and gets its answer; the NOFIS batch gives up after 1 s.
    HttpAnswer slow = HttpAnswer::ok("OK\n");
    slow.delayMs = 1500;
    printer.enqueue(slow);
    printer.enqueue(slow);
    EXPECT_TRUE(deliver(*t, {"AZZGIO TIPO=1"}));
    EXPECT_FALSE(deliver(*t, {"NOFIS RIGA='x'"}));
}

TEST_F(DitronRestTest, TheCertificateSeenFirstIsTheOnlyOneTrusted) {
    printer.defaultAnswer = HttpAnswer::ok("OK\nOK\nOK\n");
    auto t = transport();
    EXPECT_TRUE(deliver(*t, {"NOFIS RIGA='x'"}));
    EXPECT_EQ(store->find(peer()),
              km::certificateFingerprint(TestCertificates::get().selfSigned.certificate));
    EXPECT_TRUE(deliver(*t, {"NOFIS RIGA='x'"}));

    // The printer now shows another key: refused, nothing sent.
    store->remember(peer(),
                    km::certificateFingerprint(TestCertificates::get().signedByAuthority.certificate));
    // The emulator kept its certificate; it is the stored fingerprint that was replaced, which
    // makes the same mismatch. The count stays at 2 because the certificate is checked before the
    // request leaves.
    EXPECT_FALSE(deliver(*t, {"NOFIS RIGA='x'"}));
    EXPECT_EQ(printer.requests().size(), 2u);

    // A configured fingerprint: only that certificate.
    t->certificatePolicy = km::CertificatePolicy::pinned(
        km::certificateFingerprint(TestCertificates::get().selfSigned.certificate));
    // Goes through although the store still holds the other fingerprint: a pinned policy does not
    // depend on the store.
    EXPECT_TRUE(deliver(*t, {"NOFIS RIGA='x'"}));
    t->certificatePolicy = km::CertificatePolicy::pinned(
        km::certificateFingerprint(TestCertificates::get().signedByAuthority.certificate));
    EXPECT_FALSE(deliver(*t, {"NOFIS RIGA='x'"}));
    EXPECT_EQ(printer.requests().size(), 3u);

    // Made by the selection: the standard port, the process's store, the host as device key.
    auto made = DitronRESTTransport::createDitronRESTTransport("fp.local");
    EXPECT_EQ(made->port, 443);
    EXPECT_EQ(made->deviceKey(), "fp.local");
    EXPECT_TRUE(made->certificatePolicy);
}
