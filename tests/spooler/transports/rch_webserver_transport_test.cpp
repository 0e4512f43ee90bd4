/*
 * Runs the web-server transport against an HTTP printer emulator on the loopback address and
 * judges it by the requests the emulator recorded. A delivery first posts a state query, then any
 * resets that state asks for, then the document, with key commands around it or a copy after it
 * where needed. Answers queued on the emulator are used up first and its default answer serves the
 * rest, so a test scripts only the exchanges it cares about. The fixture's start has to come
 * before a transport is made, because the port is known only then. The last tests cover redirects,
 * the lock shared per device, and certificate pinning over TLS.
 */
#include "spooler/transports/rch_webserver_transport.h"

#include <gtest/gtest.h>

#include <QSslSocket>

#include "model/printing/status_command.h"
#include "spooler/drivers/rch_print_rt_driver.h"
#include "spooler/platform/certificate_policy.h"
#include "spooler/platform/http_client.h"
#include "spooler/spooler_test_support.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"
#include "support/printers/http_printer_emulator.h"

using km::PrinterStatus;
using km::RCHPrintRTDriver;
using km::RCHWebserverTransport;
using km::test::HttpAnswer;
using km::test::HttpPrinterEmulator;
using km::test::resultOf;
using namespace std::chrono_literals;

namespace {

// Two of the three idleState elements hold 1, and the delivery is expected to send one =k for each
// of them. The fiscalState of 1 adds no reset.
const std::string kIdle =
    "<Service><Request><errorCode>0</errorCode><ECRStatus><fiscalState>1</fiscalState><idleState>1</"
    "idleState>"
    "<idleState>1</idleState><idleState>0</idleState></ECRStatus></Request></Service>";
// Nothing to reset, and no Enq value, so this text can be told apart from kDone when the last
// reply is checked.
const std::string kReady =
    "<Service><Request><ECRStatus><idleState>0</idleState></ECRStatus></Request></Service>";
// Answers every query: the state, the identification and a document.
const std::string kDone =
    "<Service><Request><ECRStatus><idleState>0</idleState></ECRStatus><Enq><value>80E1</value></Enq>"
    "</Request></Service>";

// Only the status is overridden. A 404 still carries a readable body by default, so the failure it
// causes can come only from the status.
HttpAnswer rchAnswer(int status, const std::string& body = kDone) {
    HttpAnswer a = HttpAnswer::ok(QByteArray::fromStdString(body));
    a.status = status;
    return a;
}

km::Printer webServerPrinter(bool copyOfCredit = false) {
    km::Printer p({.name = "Cassa", .type = "RCH Print! RT"});
    p.setBoolFlag("print_copy_of_credit_billed_documento_commerciale", copyOfCredit);
    return p;
}

class RCHWebserverTest : public ::testing::Test {
  protected:
    // Transports for the same device share a lock through the registry, so it is emptied before
    // and after each test to keep one test's lock out of the next.
    void SetUp() override {
        km::LockRegistry::resetForTests();
        printer.defaultAnswer = rchAnswer(200);
        ASSERT_TRUE(printer.start());
    }
    void TearDown() override { km::LockRegistry::resetForTests(); }

    std::shared_ptr<RCHWebserverTransport> transport() {
        auto t = RCHWebserverTransport::createRCHWebserverTransport("127.0.0.1", printer.port());
        t->connectionTimeout = 500ms;
        t->billWaitTimeout = 500ms;
        return t;
    }
    // Waits for the result, so the recorded requests can be read straight after. Tests that need
    // overlapping work call the transport's own deliver instead.
    bool deliver(RCHWebserverTransport& t, const std::string& payload, km::Printer p = webServerPrinter()) {
        auto delivering = t.deliver(km::test::jobWith(payload, std::move(p)));
        return resultOf(delivering);
    }
    // The body of each request, in order.
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        // The body starts after the first blank line, hence the 4 for its two line ends. The bytes
        // are kept as sent, which equals a doc() string as long as the commands are plain ASCII.
        for (const QByteArray& r : printer.requests())
            out.push_back(r.mid(r.indexOf("\r\n\r\n") + 4).toStdString());
        return out;
    }
    static std::string doc(const std::vector<std::string>& commands) {
        return RCHPrintRTDriver::document(commands);
    }

    // Declared before the emulator, so it is destroyed after it and the capture covers the
    // emulator's whole life.
    km::test::LogCapture log;
    HttpPrinterEmulator printer;
};

}  // namespace

TEST_F(RCHWebserverTest, PostsServiceDocumentsWithTheExactHeaders) {
    auto t = transport();
    // The last letter of the word is two bytes in UTF-8 but one in Latin-1, so the length sent
    // must be one less than receipt.size().
    const std::string receipt = doc({"=R1/$100/(Caff\xc3\xa8)", "=T1"});
    EXPECT_TRUE(deliver(*t, receipt));
    ASSERT_EQ(printer.requests().size(), 2u);
    // The two less-than signs are already written as entities here, as the query must appear
    // inside XML.
    const QByteArray status = QByteArray::fromStdString(doc({"&lt;&lt;/?s"}));
    // The whole request is compared, so an extra header or a changed order fails too.
    EXPECT_EQ(printer.requests()[0],
              "POST /service.cgi HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(printer.port()) +
                  "\r\nContent-Type: application/xml\r\nAccept: */*\r\nContent-Length: " +
                  QByteArray::number(status.size()) + "\r\n\r\n" + status);
    const QByteArray body = *km::latin1Bytes(receipt);
    EXPECT_TRUE(printer.requests()[1].endsWith("Content-Length: " + QByteArray::number(body.size()) +
                                               "\r\n\r\n" + body))
        << "one byte per character";
    EXPECT_EQ(t->lastReply(), kDone);
    EXPECT_EQ(t->deviceKey(), "127.0.0.1:" + std::to_string(printer.port()));
}

TEST_F(RCHWebserverTest, TheStateDecidesTheResetsAndTheDocumentTheKeyCommands) {
    struct Case {
        const char* name;
        std::string state;
        std::string payload;
        km::Printer printer;
        std::vector<std::string> sent;  // after the state query
        bool delivered;
    };
    const std::string c45 = doc({"=C45", "=R1/$100"});
    // Holds =C45 behind other text of the same command; a search for it anywhere in the payload
    // would wrongly add =C3 and =C1.
    const std::string c45Inline = doc({"=R1/$100 <cmd>=C45</cmd>"});
    const std::string credit = doc({"=R1/$100", "=T2"});
    // In the first case kIdle leads to four requests: the state query, =k twice, then =T1. A
    // missing Request lets the document go out, while a Request lacking its ECRStatus stops the
    // job after the query.
    const Case cases[] = {
        {"two idle states reset twice",
         kIdle,
         doc({"=T1"}),
         webServerPrinter(),
         {doc({"=k"}), doc({"=k"}), doc({"=T1"})},
         true},
        {"a C45 document between the key commands",
         kReady,
         c45,
         webServerPrinter(),
         {doc({"=C3"}), c45, doc({"=C1"})},
         true},
        {"C45 after other characters is no C45 document",
         kReady,
         c45Inline,
         webServerPrinter(),
         {c45Inline},
         true},
        {"a credit receipt copied when the flag asks",
         kReady,
         credit,
         webServerPrinter(true),
         {credit, doc({"=T5", "=K"})},
         true},
        {"no copy without the flag", kReady, credit, webServerPrinter(false), {credit}, true},
        {"no Request: nothing to reset",
         "<Service/>",
         doc({"=T1"}),
         webServerPrinter(),
         {doc({"=T1"})},
         true},
        {"a Request without ECRStatus stops the delivery",
         "<Service><Request><errorCode>0</errorCode></Request></Service>",
         doc({"=T1"}),
         webServerPrinter(),
         {},
         false},
        {"an unreadable state stops the delivery", "<html>", doc({"=T1"}), webServerPrinter(), {}, false},
    };
    auto t = transport();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The emulator's record grows over the whole table, so each case looks only at what came
        // after this count.
        const std::size_t before = printer.requests().size();
        // Only the state is scripted; resets, key commands, document and copy all get the default
        // kDone.
        printer.enqueue(rchAnswer(200, c.state));
        EXPECT_EQ(deliver(*t, c.payload, c.printer), c.delivered);
        const std::vector<std::string> all = bodies();
        ASSERT_EQ(all.size(), before + 1 + c.sent.size());
        EXPECT_EQ(all[before], doc({"&lt;&lt;/?s"}));
        EXPECT_EQ(std::vector<std::string>(all.begin() + qsizetype(before) + 1, all.end()), c.sent);
        // Every state answer in the table differs from kDone, so a reply left over from the state
        // query would show here.
        if (c.delivered) {
            EXPECT_EQ(t->lastReply(), kDone) << "the document's answer, not the copy's";
        }
    }
    EXPECT_TRUE(log.contains("Reset printer because of its status"));
    EXPECT_TRUE(log.contains("Processing element idleState => text: 1"));
}

TEST_F(RCHWebserverTest, AnswersOutsideSuccessFailTheJob) {
    struct Case {
        const char* name;
        std::vector<HttpAnswer> answers;
        std::size_t requests;
        bool delivered;
    };
    // The request is taken but never answered, so only the bill wait can end the exchange.
    HttpAnswer hang;
    hang.hang = true;
    // Each case uses up exactly the answers it queues; one left over would be served to the next
    // case. In the last one they go to the state query, =C3, the document and =C1, so the 500
    // arrives once the document has been accepted.
    const Case cases[] = {
        {"document refused", {rchAnswer(200, kReady), rchAnswer(500, "<html>Errore</html>")}, 2, false},
        {"state query not found", {rchAnswer(404)}, 1, false},
        {"redirect without location", {rchAnswer(200, kReady), rchAnswer(302)}, 2, false},
        {"no answer in time", {rchAnswer(200, kReady), hang}, 2, false},
        {"C1 refused after the document: still printed",
         {rchAnswer(200, kReady), rchAnswer(200), rchAnswer(200), rchAnswer(500)},
         4,
         true},
    };
    auto t = transport();
    t->billWaitTimeout = 150ms;
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const HttpAnswer& a : c.answers) printer.enqueue(a);
        // The only case with four answers is the one that needs a C45 document, which adds the two
        // key commands.
        const bool c45 = c.answers.size() == 4;
        EXPECT_EQ(deliver(*t, c45 ? doc({"=C45"}) : doc({"=T1"})), c.delivered);
        EXPECT_EQ(printer.requests().size() - before, c.requests);
        before = printer.requests().size();
    }
    EXPECT_TRUE(log.contains("No answer from the printer"));
    EXPECT_TRUE(log.contains("Redirect response but no location header found"));
}

TEST_F(RCHWebserverTest, RedirectsAreFollowedOnTheSameHostOnly) {
    auto t = transport();
    // A relative location resolves against the current address; the body travels again.
    printer.enqueue(HttpAnswer::redirect(302, "/cgi-bin/service2.cgi"));
    RCHPrintRTDriver driver(webServerPrinter());
    auto reading = t->getDeviceStatus(driver);
    const PrinterStatus status = *resultOf(reading);
    EXPECT_EQ(status.f, (std::vector<std::int64_t>{1}));
    // A reading makes two queries. The first is counted twice, at the old and the new address.
    ASSERT_EQ(printer.requests().size(), 3u);
    EXPECT_TRUE(printer.requests()[1].startsWith("POST /cgi-bin/service2.cgi HTTP/1.1\r\n"));
    EXPECT_EQ(bodies()[0], bodies()[1]);

    // Five redirects in a row: no sixth request.
    for (int i = 0; i < 5; ++i) printer.enqueue(HttpAnswer::redirect(307, "/service.cgi"));
    // The state query alone uses up all five redirects, so the document is never posted.
    EXPECT_FALSE(deliver(*t, doc({"=T1"})));
    EXPECT_EQ(printer.requests().size(), 3u + 5u);

    // Another host, even this machine under another name, is refused.
    printer.enqueue(
        HttpAnswer::redirect(302, "http://localhost:" + std::to_string(printer.port()) + "/service.cgi"));
    EXPECT_FALSE(deliver(*t, doc({"=T1"})));
    EXPECT_EQ(printer.requests().size(), 3u + 5u + 1u);
    EXPECT_TRUE(log.contains("Reindirizzamento verso un altro host rifiutato"));
}

TEST_F(RCHWebserverTest, TheDeviceLockIsWaitedForAtMostTheBillWait) {
    auto t = transport();
    auto sibling = RCHWebserverTransport::createRCHWebserverTransport("127.0.0.1", printer.port());
    EXPECT_EQ(t->lock(), sibling->lock()) << "the fiscal and the non-fiscal printer share the device";
    t->billWaitTimeout = 50ms;
    {
        // The guard holds the shared lock until the end of this block, longer than the 50 ms
        // either attempt will wait.
        auto held = sibling->lock().tryLock();
        ASSERT_TRUE(held);
        EXPECT_FALSE(deliver(*t, doc({"=T1"})));
        km::test::spinFor(5ms);
        RCHPrintRTDriver driver(webServerPrinter());
        auto reading = t->getDeviceStatus(driver);
        // A poll that misses the lock still yields a status instead of failing, and not the 1 of a
        // ready printer.
        EXPECT_EQ(resultOf(reading)->f, (std::vector<std::int64_t>{0, 2}));
    }
    EXPECT_EQ(printer.requests().size(), 0u) << "nothing is sent without the lock";
    // Both waiters gave up earlier, so releasing the guard must not hand the lock to either of
    // them.
    EXPECT_FALSE(t->lock().isLocked());
    EXPECT_TRUE(deliver(*t, doc({"=T1"})));

    // A delivery and a status poll on the same device take turns, one exchange at a time.
    t->billWaitTimeout = 2s;
    HttpAnswer slow = rchAnswer(200, kReady);
    // Keeps the delivery busy with its first exchange while the poll starts; the 2 s wait leaves
    // the poll ample time for its turn.
    slow.delayMs = 50;
    printer.enqueue(slow);
    auto delivering = t->deliver(km::test::jobWith(doc({"=T1"}), webServerPrinter()));
    RCHPrintRTDriver driver(webServerPrinter());
    auto polling = sibling->getDeviceStatus(driver);
    EXPECT_TRUE(resultOf(delivering));
    EXPECT_EQ(resultOf(polling)->f, (std::vector<std::int64_t>{1}));
    const std::vector<std::string> all = bodies();
    // Two requests from the delivery above, then two for this delivery and two for the poll.
    ASSERT_EQ(all.size(), 2u + 4u);
    EXPECT_EQ(all[2], doc({"&lt;&lt;/?s"})) << "the delivery's state query came first";
}

class RCHWebserverTlsTest : public RCHWebserverTest {
  protected:
    void SetUp() override {
        RCHWebserverTest::SetUp();
        // A machine without TLS or test certificates skips these tests instead of failing them.
        if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS back end here";
        if (!km::test::TestCertificates::get().available)
            GTEST_SKIP() << km::test::TestCertificates::get().problem;
    }
};

TEST_F(RCHWebserverTlsTest, ASelfSignedCertificateIsPinnedAndAChangedOneRefused) {
    HttpPrinterEmulator secure;
    secure.defaultAnswer = rchAnswer(200, kReady);
    ASSERT_TRUE(secure.startTls(km::test::TestCertificates::get().selfSigned));
    const std::string location = "https://127.0.0.1:" + std::to_string(secure.port()) + "/service.cgi";
    auto store = std::make_shared<km::MemoryFingerprintStore>();
    auto t = transport();
    t->connectionTimeout = 3s;
    t->certificatePolicy = RCHWebserverTransport::defaultCertificatePolicy(store);

    printer.defaultAnswer = HttpAnswer::redirect(302, location);
    EXPECT_TRUE(deliver(*t, doc({"=T1"})));
    EXPECT_EQ(secure.requests().size(), 2u);
    const std::string peer = "127.0.0.1:" + std::to_string(secure.port());
    // The store began empty: the first connection is accepted and its fingerprint kept under host
    // and port.
    EXPECT_EQ(store->find(peer),
              km::certificateFingerprint(km::test::TestCertificates::get().selfSigned.certificate));

    // The printer now shows another key: refused, nothing sent to it.
    store->remember(
        peer, km::certificateFingerprint(km::test::TestCertificates::get().signedByAuthority.certificate));
    EXPECT_FALSE(deliver(*t, doc({"=T1"})));
    EXPECT_EQ(secure.requests().size(), 2u);
}
