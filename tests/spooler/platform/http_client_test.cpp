#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include "foundation/logger.h"
#include "spooler/platform/certificate_policy.h"
#include "spooler/platform/http_client.h"
#include "support/printers/event_loop.h"
#include "support/printers/http_printer_emulator.h"
#include "support/printers/tcp_emulator.h"

using km::CertificatePolicy;
using km::HttpClient;
using km::HttpError;
using km::HttpHeader;
using km::HttpRequest;
using km::HttpResponse;
using km::test::HttpAnswer;
using km::test::HttpPrinterEmulator;
using km::test::TestCertificates;
using HttpKind = HttpError::Kind;
using namespace std::chrono_literals;

namespace {

HttpRequest requestTo(const std::string& method, const std::string& url, std::vector<HttpHeader> headers = {},
                      QByteArray body = {}) {
    auto request = HttpRequest::to(method, url);
    EXPECT_TRUE(request) << url;
    request->headers = std::move(headers);
    request->body = std::move(body);
    return *request;
}

// The answer, or the kind of HttpError the exchange ended with (the answer it carried, if any).
struct Outcome {
    std::optional<HttpKind> error;
    std::optional<HttpResponse> response;
    std::string message;
};

Outcome exchange(HttpClient& client, const HttpRequest& request) {
    auto task = client.send(request);
    Outcome outcome;
    HttpResponse response;
    const std::exception_ptr failure = km::test::failureOf(task, response);
    if (!failure) {
        outcome.response = std::move(response);
        return outcome;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError& e) {
        outcome.error = e.kind();
        outcome.response = e.response();
        outcome.message = e.what();
    } catch (const std::exception& e) {
        outcome.message = e.what();
        ADD_FAILURE() << "not an HTTP error: " << e.what();
    }
    return outcome;
}

HttpClient quickClient() {
    HttpClient client;
    client.connectTimeout = 300ms;
    client.answerTimeout = 300ms;
    return client;
}

}  // namespace

TEST(HttpClient, SendsExactlyTheGivenHeaders) {
    struct Case {
        const char* name;
        HttpRequest request;
        QByteArray expected;  // with PORT for the emulator's port
    };
    HttpPrinterEmulator printer;
    printer.defaultAnswer = HttpAnswer::ok("<response success=\"true\"/>");
    ASSERT_TRUE(printer.start());
    const std::string base = printer.url("");
    const Case cases[] = {
        {"credentials, one byte per character, the length given",
         requestTo("POST", base + "/xml/printer.htm",
                   {{"Authorization", "Basic dXNlcjpwYXNz"},
                    {"Content-Type", "text/plain"},
                    {"Accept", "*/*"},
                    {"Content-Length", "6"}},
                   *km::latin1Bytes("caff\xc3\xa8\n")),
         "POST /xml/printer.htm HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"
         "Content-Type: text/plain\r\nAccept: */*\r\nContent-Length: 6\r\n\r\ncaff\xe8\n"},
        {"names in their own letter case, the length added last",
         requestTo("POST", base + "/cgi-bin/fpmate.cgi",
                   {{"content-type", "application/xml"}, {"Connection", "close"}}, "<a/>"),
         "POST /cgi-bin/fpmate.cgi HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\ncontent-type: application/xml\r\n"
         "Connection: close\r\nContent-Length: 4\r\n\r\n<a/>"},
        {"a query sent as written, no body and no length",
         requestTo("GET", base + "/_io?cmd=4&js=1&pkt=%2B%2F0%2F"),
         "GET /_io?cmd=4&js=1&pkt=%2B%2F0%2F HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n"},
        {"an empty POST states its zero length", requestTo("POST", base + "/service.cgi"),
         "POST /service.cgi HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nContent-Length: 0\r\n\r\n"},
    };
    HttpClient client = quickClient();
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = exchange(client, c.request);
        ASSERT_FALSE(outcome.error) << outcome.message;
        EXPECT_EQ(outcome.response->status, 200);
        EXPECT_EQ(outcome.response->body, "<response success=\"true\"/>");
        ASSERT_EQ(printer.requests().size(), ++sent);
        QByteArray expected = c.expected;
        expected.replace("PORT", QByteArray::number(printer.port()));
        EXPECT_EQ(printer.requests().back(), expected);
    }
}

TEST(HttpClient, RefusesRequestsThatWouldChangeTheirOwnFraming) {
    HttpPrinterEmulator printer;
    ASSERT_TRUE(printer.start());
    const std::string url = printer.url("/service.cgi");
    struct Case {
        const char* name;
        HttpRequest request;
    };
    HttpRequest badTarget = requestTo("GET", url);
    badTarget.target = "/a b";
    HttpRequest badMethod = requestTo("GET", url);
    badMethod.method = "GET /x HTTP/1.1\r\n";
    const Case cases[] = {
        {"line break in a value", requestTo("GET", url, {{"Accept", "*/*\r\nX-Injected: 1"}})},
        {"blank in a name", requestTo("GET", url, {{"Bad Name", "1"}})},
        {"host from the caller", requestTo("GET", url, {{"host", "elsewhere"}})},
        {"transfer encoding", requestTo("POST", url, {{"Transfer-Encoding", "chunked"}}, "abc")},
        {"length that is not the body's", requestTo("POST", url, {{"Content-Length", "4"}}, "abc")},
        {"length given twice",
         requestTo("POST", url, {{"Content-Length", "3"}, {"content-length", "3"}}, "abc")},
        {"blank in the target", badTarget},
        {"method with a request line", badMethod},
    };
    HttpClient client = quickClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = client.send(c.request);
        EXPECT_NE(km::test::messageOf<std::invalid_argument>(km::test::failureOf(task)), "no error");
    }
    km::test::spinFor(20ms);
    EXPECT_EQ(printer.connectionCount(), 0) << "nothing is sent";
}

TEST(HttpClient, StatusesOutsideSuccessAndRedirectsAreReported) {
    HttpPrinterEmulator printer;
    HttpAnswer error;
    error.status = 500;
    error.reason = "Internal Server Error";
    error.body = "<html>errore</html>";
    printer.enqueue(error);
    printer.enqueue(HttpAnswer::redirect(302, "/cgi-bin/other.cgi?x=1"));
    HttpAnswer accepted = HttpAnswer::ok("");
    accepted.status = 202;
    accepted.reason = "Accepted";
    printer.enqueue(accepted);
    ASSERT_TRUE(printer.start());
    HttpClient client = quickClient();

    const Outcome failed = exchange(client, requestTo("POST", printer.url("/xml/printer.htm"), {}, "x"));
    EXPECT_EQ(failed.error, HttpKind::Status);
    ASSERT_TRUE(failed.response);
    EXPECT_EQ(failed.response->status, 500);
    EXPECT_EQ(failed.response->body, "<html>errore</html>") << "the caller may still read the page";
    EXPECT_EQ(failed.message,
              "127.0.0.1:" + std::to_string(printer.port()) + " ha risposto con lo stato 500");

    const HttpRequest first =
        requestTo("POST", printer.url("/service.cgi"), {{"Accept", "*/*"}}, "<Service/>");
    const Outcome moved = exchange(client, first);
    EXPECT_EQ(moved.error, HttpKind::Redirect);
    ASSERT_TRUE(moved.response);
    EXPECT_EQ(moved.response->values("location"), std::vector<std::string>{"/cgi-bin/other.cgi?x=1"});
    EXPECT_EQ(printer.requests().size(), 2u) << "a redirect is not followed";

    auto next = HttpClient::redirected(first, *moved.response->header("Location"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->url(), printer.url("/cgi-bin/other.cgi?x=1"));
    EXPECT_EQ(next->method, "POST");
    EXPECT_EQ(next->body, "<Service/>");
    const Outcome second = exchange(client, *next);
    EXPECT_FALSE(second.error);
    EXPECT_EQ(second.response->status, 202);
}

TEST(HttpClient, RedirectLocationsResolveAgainstTheRequest) {
    const HttpRequest request = requestTo("POST", "http://192.0.2.10:8080/cgi/service.cgi?a=1",
                                          {{"Authorization", "Basic eDp5"}, {"Accept", "*/*"}}, "b");
    struct Case {
        const char* location;
        std::optional<std::string> url;
        bool keepsCredentials;
    };
    const Case cases[] = {
        {"/service2.cgi", "http://192.0.2.10:8080/service2.cgi", true},
        {"other.cgi?b=2", "http://192.0.2.10:8080/cgi/other.cgi?b=2", true},
        {"https://192.0.2.10/service.cgi", "https://192.0.2.10/service.cgi", false},
        {"//printer.local/x", "http://printer.local/x", false},
        {"ftp://192.0.2.10/x", std::nullopt, false},
        {"  ", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const auto next = HttpClient::redirected(request, c.location);
        ASSERT_EQ(next.has_value(), c.url.has_value());
        if (!next) continue;
        EXPECT_EQ(next->url(), *c.url);
        EXPECT_EQ(next->headers.size(), c.keepsCredentials ? 2u : 1u) << "credentials stay with their peer";
        EXPECT_EQ(next->headers.back(), (HttpHeader{"Accept", "*/*"}));
    }
}

TEST(HttpClient, ConnectAndAnswerTimeOutsAreKeptApart) {
    km::test::RawPrinterEmulator unanswered;
    ASSERT_TRUE(unanswered.start(km::test::TcpEmulator::Mode::NeverAccept));
    km::test::RawPrinterEmulator refusing;
    ASSERT_TRUE(refusing.start(km::test::TcpEmulator::Mode::NotListening));
    HttpPrinterEmulator printer;
    HttpAnswer hang;
    hang.hang = true;
    // The head at once, the body never.
    HttpAnswer noBody = HttpAnswer::ok("never");
    noBody.bodyDelayMs = 60000;
    // The head half an answer time-out late, the body more than half of one after it: the whole
    // answer comes after one answer time-out and each part within its own.
    HttpAnswer inTwoParts = HttpAnswer::ok("in time");
    inTwoParts.delayMs = 400;
    inTwoParts.bodyDelayMs = 440;
    printer.enqueue(hang);
    printer.enqueue(noBody);
    printer.enqueue(inTwoParts);
    ASSERT_TRUE(printer.start());

    // What is withheld runs into its time-out, however late the loop runs.
    HttpClient client;
    client.connectTimeout = 300ms;
    client.answerTimeout = 400ms;
    const auto url = [](std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; };
    EXPECT_EQ(exchange(client, requestTo("GET", url(unanswered.port()))).error, HttpKind::ConnectTimeout);
    EXPECT_EQ(exchange(client, requestTo("GET", url(refusing.port()))).error, HttpKind::Connect);
    const Outcome hung = exchange(client, requestTo("GET", printer.url("/")));
    EXPECT_EQ(hung.error, HttpKind::AnswerTimeout);
    EXPECT_EQ(hung.message,
              "Nessuna risposta da 127.0.0.1:" + std::to_string(printer.port()) + " entro 400 ms");
    EXPECT_EQ(exchange(client, requestTo("GET", printer.url("/"))).error, HttpKind::AnswerTimeout)
        << "the body has a time-out of its own";

    // The answer in two parts is read: the head and the body each get the whole answer time-out. A
    // single time-out for both would have run out before the body left the printer.
    HttpClient patient;
    patient.answerTimeout = 800ms;
    const Outcome inTime = exchange(patient, requestTo("GET", printer.url("/")));
    ASSERT_FALSE(inTime.error) << inTime.message;
    EXPECT_EQ(inTime.response->body, "in time");
}

TEST(HttpClient, ReadsEveryBodyFramingAndRefusesBrokenAnswers) {
    HttpPrinterEmulator printer;
    HttpAnswer chunked = HttpAnswer::ok("{\"response\":\"0/0/0/0\"}");
    chunked.chunked = true;
    HttpAnswer untilClose = HttpAnswer::ok("a body that ends with the connection");
    untilClose.noLength = true;
    HttpAnswer dropped;
    dropped.closeWithoutAnswer = true;
    HttpAnswer big = HttpAnswer::ok(QByteArray(2000, 'x'));
    printer.enqueue(chunked);
    printer.enqueue(untilClose);
    printer.enqueue(dropped);
    printer.enqueue(big);
    ASSERT_TRUE(printer.start());
    HttpClient client = quickClient();
    client.maxBodyBytes = 1000;

    const Outcome a = exchange(client, requestTo("GET", printer.url("/_io?cmd=5&js=1")));
    ASSERT_FALSE(a.error) << a.message;
    EXPECT_EQ(a.response->body, "{\"response\":\"0/0/0/0\"}");
    const Outcome b = exchange(client, requestTo("GET", printer.url("/")));
    ASSERT_FALSE(b.error) << b.message;
    EXPECT_EQ(b.response->body, "a body that ends with the connection");
    EXPECT_EQ(exchange(client, requestTo("GET", printer.url("/"))).error, HttpKind::Closed);
    EXPECT_EQ(exchange(client, requestTo("GET", printer.url("/"))).error, HttpKind::TooLarge);

    km::test::RawPrinterEmulator notHttp;
    notHttp.setReply("\r\n\r\n", "SSH-2.0 hello\r\n\r\n");
    ASSERT_TRUE(notHttp.start());
    EXPECT_EQ(
        exchange(client, requestTo("GET", "http://127.0.0.1:" + std::to_string(notHttp.port()) + "/")).error,
        HttpKind::Protocol);
}

TEST(HttpClient, CredentialsNeverReachTheLog) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    km::Logging::resetForTests();
    km::Logging::logger().openFile(dir.path().toStdString(), "km-test", false);
    HttpPrinterEmulator printer;
    ASSERT_TRUE(printer.start());
    HttpClient client = quickClient();
    const Outcome outcome = exchange(client, requestTo("POST", printer.url("/xml/printer.htm"),
                                                       {{"Authorization", "Basic c2VncmV0bzpwYXNzd29yZA=="},
                                                        {"Content-Type", "text/plain"}},
                                                       "x"));
    EXPECT_FALSE(outcome.error);
    km::Logging::logger().flush();
    QFile log(QDir(dir.path()).filePath("cv/cv_client.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    km::Logging::resetForTests();
    EXPECT_TRUE(text.contains("HttpClient -> POST")) << text.toStdString();
    EXPECT_TRUE(text.contains("Authorization: <nascosto>"));
    EXPECT_TRUE(text.contains("Content-Type: text/plain"));
    EXPECT_FALSE(text.contains("c2VncmV0bzpwYXNzd29yZA"));
}

class HttpsClient : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS back end here";
        if (!TestCertificates::get().available) GTEST_SKIP() << TestCertificates::get().problem;
    }
    static const TestCertificates& certificates() { return TestCertificates::get(); }

    // One GET to an HTTPS printer with the identity, under the policy.
    static Outcome fetch(const km::test::TestIdentity& identity, std::shared_ptr<CertificatePolicy> policy,
                         std::string* peer = nullptr) {
        HttpPrinterEmulator printer;
        printer.defaultAnswer = HttpAnswer::ok("OK 1");
        if (!printer.startTls(identity)) return {};
        if (peer) *peer = "127.0.0.1:" + std::to_string(printer.port());
        HttpClient client = quickClient();
        client.connectTimeout = 3s;
        client.certificatePolicy = std::move(policy);
        return exchange(client, requestTo("POST", printer.url("/cmd/wec"), {{"content-type", "text/plain"}},
                                          "INFO CODICE=1\nwecfine\n"));
    }
};

TEST_F(HttpsClient, SystemAuthoritiesVouchForThePeer) {
    const Outcome unknown = fetch(certificates().selfSigned, CertificatePolicy::systemAuthorities());
    EXPECT_EQ(unknown.error, HttpKind::Tls) << unknown.message;

    // The test authority joins the system's authorities for this case only.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(certificates().authority);
    QSslConfiguration::setDefaultConfiguration(trusting);
    const Outcome vouched = fetch(certificates().signedByAuthority, CertificatePolicy::systemAuthorities());
    QSslConfiguration::setDefaultConfiguration(saved);
    ASSERT_FALSE(vouched.error) << vouched.message;
    EXPECT_EQ(vouched.response->body, "OK 1");
}

TEST_F(HttpsClient, APinnedFingerprintTrustsThatCertificateAlone) {
    const std::string fingerprint = km::certificateFingerprint(certificates().selfSigned.certificate);
    ASSERT_EQ(fingerprint.size(), 64u);
    // Written as people copy it: upper case with colons.
    std::string written;
    for (std::size_t i = 0; i < fingerprint.size(); i += 2)
        written +=
            (i ? ":" : "") + QByteArray::fromStdString(fingerprint.substr(i, 2)).toUpper().toStdString();
    EXPECT_EQ(km::normalizedFingerprint(written), fingerprint);

    const Outcome pinned = fetch(certificates().selfSigned, CertificatePolicy::pinned(written));
    ASSERT_FALSE(pinned.error) << pinned.message;
    const Outcome other = fetch(certificates().signedByAuthority, CertificatePolicy::pinned(written));
    EXPECT_EQ(other.error, HttpKind::Tls);
    EXPECT_EQ(other.message.rfind("Certificato di 127.0.0.1:", 0), 0u) << other.message;
}

TEST_F(HttpsClient, PinnedOnFirstUseRefusesAChangedCertificate) {
    auto store = std::make_shared<km::MemoryFingerprintStore>();
    auto policy = CertificatePolicy::pinnedOnFirstUse(store);
    std::string peer;
    const Outcome first = fetch(certificates().selfSigned, policy, &peer);
    ASSERT_FALSE(first.error) << first.message;
    EXPECT_EQ(store->find(peer), km::certificateFingerprint(certificates().selfSigned.certificate));

    // The same peer showing another certificate, even one an authority signed, is refused.
    store->remember(peer, km::certificateFingerprint(certificates().signedByAuthority.certificate));
    HttpPrinterEmulator printer;
    ASSERT_TRUE(printer.startTls(certificates().selfSigned));
    store->remember("127.0.0.1:" + std::to_string(printer.port()),
                    km::certificateFingerprint(certificates().signedByAuthority.certificate));
    HttpClient client = quickClient();
    client.connectTimeout = 3s;
    client.certificatePolicy = policy;
    EXPECT_EQ(exchange(client, requestTo("GET", printer.url("/"))).error, HttpKind::Tls);
    EXPECT_EQ(printer.requests().size(), 0u) << "nothing is sent to a refused peer";
}

// A request with an address goes there, without looking its host up, and its host still names the
// peer: in the "Host" header, to the certificate check and to the policy; a redirect to the same
// host keeps the address.
TEST_F(HttpsClient, ARequestGoesToItsAddressWhileItsHostNamesThePeer) {
    HttpPrinterEmulator plain;
    plain.defaultAnswer = HttpAnswer::ok("OK");
    ASSERT_TRUE(plain.start());
    HttpClient client = quickClient();
    HttpRequest request = requestTo("GET", "http://Cassa.invalid:" + std::to_string(plain.port()) + "/a");
    request.address = "127.0.0.1";
    ASSERT_FALSE(exchange(client, request).error);
    ASSERT_EQ(plain.requests().size(), 1u);
    EXPECT_TRUE(plain.requests()[0].contains("\r\nHost: Cassa.invalid:" + QByteArray::number(plain.port())));
    EXPECT_EQ(HttpClient::redirected(request, "/b")->address, "127.0.0.1");
    EXPECT_EQ(HttpClient::redirected(request, "http://cassa.INVALID:81/b")->address, "127.0.0.1");
    EXPECT_EQ(HttpClient::redirected(request, "http://other.invalid/b")->address, "");

    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(certificates().authority);
    QSslConfiguration::setDefaultConfiguration(trusting);
    HttpPrinterEmulator secure;
    secure.defaultAnswer = HttpAnswer::ok("OK");
    ASSERT_TRUE(secure.startTls(certificates().signedByAuthority));
    client.connectTimeout = 3s;
    // The certificate is for localhost: checked against the host, not the address.
    const std::string port = std::to_string(secure.port());
    HttpRequest named = requestTo("GET", "https://localhost:" + port + "/");
    named.address = "127.0.0.1";
    const Outcome vouched = exchange(client, named);
    HttpRequest other = requestTo("GET", "https://cassa.invalid:" + port + "/");
    other.address = "127.0.0.1";
    const Outcome refused = exchange(client, other);
    // Pinned on first use: under the host.
    auto store = std::make_shared<km::MemoryFingerprintStore>();
    client.certificatePolicy = CertificatePolicy::pinnedOnFirstUse(store);
    const Outcome pinned = exchange(client, other);
    QSslConfiguration::setDefaultConfiguration(saved);
    EXPECT_FALSE(vouched.error) << vouched.message;
    EXPECT_EQ(refused.error, HttpKind::Tls) << refused.message;
    EXPECT_FALSE(pinned.error) << pinned.message;
    EXPECT_TRUE(store->find("cassa.invalid:" + port));
    EXPECT_FALSE(store->find("127.0.0.1:" + port));
}

TEST(Latin1Bytes, OneBytePerCharacterOrNone) {
    EXPECT_EQ(km::latin1Bytes("Citt\xc3\xa0 \xc3\xbf"), QByteArray("Citt\xe0 \xff"));
    EXPECT_EQ(km::latin1Bytes(""), QByteArray());
    EXPECT_EQ(km::latin1Bytes("\xe2\x82\xac"), std::nullopt) << "the euro sign is outside ISO-8859-1";
    EXPECT_EQ(km::latin1Bytes("\xc3"), std::nullopt) << "broken UTF-8";
}
