/*
 * Sends notification jobs through a transport made by the spooler to a local HTTP emulator, and
 * checks the request, the verdict and the log. The transport takes its target from the printer's
 * address, and the endpoint and token from process-wide settings, which SetUp fills and TearDown
 * clears. The service's last answer can be read from the transport afterwards. The token must stay
 * out of the log, and it must not travel to an address that is neither https nor this machine.
 */
#include "spooler/transports/notify_api_transport.h"

#include <gtest/gtest.h>

#include "model/config/apis.h"
#include "model/config/configuration.h"
#include "spooler/drivers/generic_dual_driver.h"
#include "spooler/spooler.h"
#include "spooler/spooler_test_support.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"
#include "support/printers/notify_api_emulator.h"

using km::NotifyApiTransport;
using km::test::HttpAnswer;
using km::test::NotifyApiEmulator;
using km::test::resultOf;
using namespace std::chrono_literals;

namespace {

constexpr char kToken[] = "tok-3f9a7c1e";

// The kind fills both the printer type and the transport name, and the address is the recipient of
// the message rather than a network address.
km::Printer notificationPrinter(const std::string& kind, const std::string& address) {
    return km::Printer({.name = "Avvisi", .type = kind, .address = address, .transport = kind});
}

const std::string kPayload =
    R"({"subject":"Chiusura cassa","html":"<b>Totale</b> 12,50 €","text":"Totale 12,50 €"})";

class NotifyApiTest : public ::testing::Test {
  protected:
    // The emulator starts first because its URL carries the port it listens on. The reset comes
    // before apiUrl is set, since it would undo that.
    void SetUp() override {
        ASSERT_TRUE(api.start());
        km::Configuration::resetForTests();
        km::Configuration::instance().apiUrl = api.apiUrl();
        km::Apis::setToken(kToken);
    }
    void TearDown() override {
        // Nothing of the token in the log, whatever the test did.
        EXPECT_FALSE(log.contains(kToken));
        EXPECT_FALSE(log.contains("Bearer"));
        km::Apis::setToken(std::nullopt);
        km::Configuration::resetForTests();
    }

    // Goes through the spooler, so a transport name that leads to another class shows up as a
    // failed cast. The timeouts are set on the finished object, since initTransport is given just
    // the printer.
    std::shared_ptr<NotifyApiTransport> transportFor(const std::string& kind, const std::string& address) {
        auto made = std::dynamic_pointer_cast<NotifyApiTransport>(
            km::Spooler::initTransport(notificationPrinter(kind, address)));
        EXPECT_TRUE(made);
        made->connectTimeout = 500ms;
        made->answerTimeout = 500ms;
        return made;
    }
    // The payload defaults to the sample; an explicit std::nullopt means a job without one. The
    // recipient comes from the transport, not from the job.
    bool deliver(NotifyApiTransport& transport, std::optional<std::string> payload = kPayload) {
        auto delivering = transport.deliver(km::test::jobWith(std::move(payload)));
        return resultOf(delivering);
    }

    km::test::LogCapture log;
    NotifyApiEmulator api;
};

}  // namespace

TEST_F(NotifyApiTest, AnEmailJobIsPostedExactlyAsTheServiceTakesIt) {
    auto email = transportFor("email", "cucina@example.com");
    EXPECT_TRUE(deliver(*email));
    ASSERT_EQ(api.requests().size(), 1u);
    const std::string body = R"({"channel":"Email","target":"cucina@example.com","subject":"Chiusura cassa",)"
                             R"("html":"<b>Totale</b> 12,50 €","text":"Totale 12,50 €"})";
    // Compared as one text, so header order counts and an extra header fails the test. body.size()
    // counts bytes, not characters: "€" takes three in UTF-8.
    EXPECT_EQ(api.requests()[0].toStdString(),
              "POST /v3/notifications/send HTTP/1.1\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(api.port()) +
                  "\r\n"
                  "Content-Type: application/json\r\n"
                  "Authorization: Bearer " +
                  std::string(kToken) +
                  "\r\n"
                  "Content-Length: " +
                  std::to_string(body.size()) +
                  "\r\n"
                  "\r\n" +
                  body);
    EXPECT_EQ(email->lastResponse(), R"({"ok":true,"total":1,"failed":0})");
    EXPECT_TRUE(log.contains("Email transport: deliver called for target=cucina@example.com endpoint=" +
                             api.apiUrl() + "/v3/notifications/send"));
    EXPECT_TRUE(log.contains("Email transport: response status=200 ok=true body={\"ok\":true"));
}

TEST_F(NotifyApiTest, ATelegramJobCarriesNoSubject) {
    // An address that ends with "/" leads to the same endpoint.
    km::Configuration::instance().apiUrl = api.apiUrl() + "/";
    auto telegram = transportFor("telegram", "-100123");
    EXPECT_TRUE(deliver(*telegram, R"({"subject":"x","html":"<i>ciao</i>","text":"ciao","other":1})"));
    ASSERT_EQ(api.requests().size(), 1u);
    EXPECT_TRUE(api.requests()[0].startsWith("POST /v3/notifications/send HTTP/1.1\r\n"));
    EXPECT_EQ(NotifyApiEmulator::bodyOf(api.requests()[0]),
              R"({"channel":"Telegram","target":"-100123","html":"<i>ciao</i>","text":"ciao"})");
    // Keys the payload lacks travel as null.
    EXPECT_TRUE(deliver(*telegram, R"({"text":"solo testo"})"));
    EXPECT_EQ(NotifyApiEmulator::bodyOf(api.requests()[1]),
              R"({"channel":"Telegram","target":"-100123","html":null,"text":"solo testo"})");
}

TEST_F(NotifyApiTest, OnlyAnAcceptedMessageCountsAsDelivered) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool delivered;
        std::string logLine;
    };
    // A service's answer reaches the log as an excerpt with its size.
    const QByteArray longAnswer = R"({"ok":true,"x":")" + QByteArray(100'000, 'x') + R"("})";
    // The answer has 16 characters before the run of x, 100,000 of x and 2 to close it, which
    // makes 100018 bytes. The excerpt is its first 80: the same 16 and 64 of the x.
    const std::string shownOfLong = R"({"ok":true,"x":")" + std::string(64, 'x') + " … (100018 byte)";
    // The verdict needs both status 200 and a JSON true: the text "true" and a 201 are refused. A
    // partial delivery, 1 of 3 failed, still counts as delivered but leaves a warning in the log.
    // The "\n" after the long excerpts proves that nothing follows them on the line.
    const Case cases[] = {
        {"accepted", 200, R"({"ok":true})", true, "Email transport: response status=200 ok=true"},
        {"refused", 200, R"({"ok":false})", false, "Email transport: response status=200 ok=false"},
        {"ok not a flag", 200, R"({"ok":"true"})", false, "ok=false"},
        {"created is not 200", 201, R"({"ok":true})", false, "Email transport: response status=201 ok=false"},
        {"not JSON", 200, "fatto", false, "body=fatto"},
        {"server error", 500, R"({"error":"boom"})", false,
         "Email transport: HTTP error type=stato status=500 message=127.0.0.1:"},
        {"partly delivered", 200, R"({"ok":true,"failed":1,"total":3})", true,
         "Partial Email delivery: 1/3 failed"},
        {"long answer", 200, longAnswer, true, "ok=true body=" + shownOfLong + "\n"},
        {"long answer to an error", 500, longAnswer, false, "response=" + shownOfLong + "\n"},
    };
    auto email = transportFor("email", "cucina@example.com");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAnswer answer = HttpAnswer::ok(c.body);
        answer.status = c.status;
        api.enqueue(answer);
        EXPECT_EQ(deliver(*email), c.delivered);
        EXPECT_TRUE(log.contains(c.logLine));
        EXPECT_EQ(email->lastResponse(), c.body.toStdString());
    }
    EXPECT_TRUE(log.contains("response={\"error\":\"boom\"}"));
    EXPECT_EQ(log.count("Partial Email delivery"), 1);
}

TEST_F(NotifyApiTest, NothingIsSentWithoutTokenPayloadOrSafeAddress) {
    auto email = transportFor("email", "cucina@example.com");
    km::Apis::setToken("");
    EXPECT_FALSE(deliver(*email));
    EXPECT_TRUE(log.contains("Email transport: Apis.token is empty/null — cannot authenticate POST to " +
                             api.apiUrl() + "/v3/notifications/send"));
    // Put back so that the failures below have their own causes.
    km::Apis::setToken(kToken);

    EXPECT_FALSE(deliver(*email, std::nullopt));
    EXPECT_TRUE(log.contains("Email transport: job.doc.payload is null"));
    EXPECT_FALSE(deliver(*email, "[1,2]"));
    EXPECT_FALSE(deliver(*email, "{\"text\":\"\xff\"}"));
    // The array and the text with a byte that is not UTF-8 end here; the missing payload has its
    // own message.
    EXPECT_EQ(log.count("Email transport: unexpected error: "), 2);

    // The token travels over https only, plain http being allowed to this machine alone.
    for (const char* address :
         {"http://api.example.com", "http://192.168.1.10:8080", "ftp://127.0.0.1", ""}) {
        SCOPED_TRACE(address);
        // The transport was made earlier, so this works because the address is read anew at each
        // delivery. The ftp case shows that being on this machine is not enough without http.
        km::Configuration::instance().apiUrl = address;
        EXPECT_FALSE(deliver(*email));
    }
    EXPECT_EQ(log.count("non è un indirizzo https: il token di accesso non viene inviato"), 4);
    // No connection was opened at all, which is stricter than finding no request.
    EXPECT_EQ(api.connectionCount(), 0);
}

TEST_F(NotifyApiTest, AServiceWhoseCertificateIsNotTrustedGetsNoToken) {
    const auto& certificates = km::test::TestCertificates::get();
    if (!certificates.available) GTEST_SKIP() << certificates.problem;
    NotifyApiEmulator secure;
    ASSERT_TRUE(secure.startTls(certificates.selfSigned));
    km::Configuration::instance().apiUrl = secure.apiUrl();
    // The address is https and passes the address check, so it is the certificate that stops the
    // job.
    auto email = transportFor("email", "cucina@example.com");
    EXPECT_FALSE(deliver(*email));
    // The handshake fails before the request is written, so the token is not sent.
    EXPECT_TRUE(secure.requests().empty());
    EXPECT_TRUE(log.contains("Email transport: HTTP error type=connessione sicura"));
}

TEST_F(NotifyApiTest, TheStatusIsOnlineWithoutAsking) {
    auto telegram = transportFor("telegram", "-100123");
    km::GenericDualDriver driver(notificationPrinter("Telegram", "-100123"));
    // The reading is made without the service, so it says nothing of whether the service answers.
    auto reading = telegram->getDeviceStatus(driver);
    EXPECT_EQ(resultOf(reading)->f, std::vector<std::int64_t>{1});
    EXPECT_EQ(api.connectionCount(), 0);
}
