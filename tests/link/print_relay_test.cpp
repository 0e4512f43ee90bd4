#include "link/print_relay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTimer>

#include <boost/json/object.hpp>

#include "client_fixture.h"
#include "foundation/json.h"
#include "model/config/apis.h"
#include "model/config/configuration.h"
#include "model/printing/document.h"
#include "relay_jobs.h"
#include "spooler/fiscal_journal.h"
#include "spooler/platform/async_lock.h"
#include "spooler/platform/certificate_policy.h"
#include "spooler/transports/ditron_test_support.h"
#include "spooler/transports/transport.h"
#include "support/name_lookup.h"
#include "support/printers/event_loop.h"
#include "support/printers/http_printer_emulator.h"
#include "support/printers/notify_api_emulator.h"
#include "support/printers/own_name_server.h"
#include "support/printers/tcp_emulator.h"
#include "support/printers/unread_devices.h"

namespace json = km::json;
using km::LoginIdentity;
using km::test::ClientTest;
using km::test::indirectJob;
using km::test::LogCapture;
using km::test::PosAnswer;
using km::test::printerJson;
using km::test::RawPrinterEmulator;
using km::test::waitFor;

namespace {

boost::json::object receiptPrinter(const RawPrinterEmulator& printer) {
    return printerJson("Generic ESC/POS", "127.0.0.1:" + std::to_string(printer.port()), "socket");
}

// A ready printer, with the paper sensor's reply given.
void answerEveryStatusRequest(RawPrinterEmulator& printer, const QByteArray& sensor = QByteArray(1, '\0')) {
    printer.setReply(QByteArray("\x10\x04\x01", 3), "\x12");
    printer.setReply(QByteArray("\x10\x04\x02", 3), QByteArray(1, '\0'));
    printer.setReply(QByteArray("\x10\x04\x04", 3), sensor);
}

class RelayTest : public ClientTest {
  protected:
    void SetUp() override {
        km::LockRegistry::resetForTests();
        // The fiscal printers' journal in the test's own folder.
        km::FiscalJournal::setSharedForTests(std::make_shared<km::FiscalJournal>(
            [this] { return journalDir.filePath("cv_fiscal_jobs.json").toStdString(); }));
        ClientTest::SetUp();
        server.answer("indirectJobPrinted", PosAnswer::withResult(true));
        client->currentTerminal = [] { return LoginIdentity{"34EF56", false}; };
        linkTo();
    }
    void TearDown() override {
        ClientTest::TearDown();
        km::Apis::setToken(std::nullopt);
        km::Configuration::resetForTests();
        km::FiscalJournal::setSharedForTests(nullptr);
    }

    // The index among the frames the server received of the first one that matches.
    template <class Match>
    std::ptrdiff_t frameIndex(Match match) const {
        const auto& frames = server.frames();
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (match(frames[i])) return std::ptrdiff_t(i);
        return -1;
    }
    boost::json::value relay(const boost::json::object& job) { return notify("indirectPrintJob", job); }
    boost::json::value statusOf(const std::string& hash, const boost::json::value& printer) {
        return replyTo(server.call("printerIndirectStatus", {{"transportHash", hash}, {"printer", printer}}));
    }
    std::shared_ptr<km::Transport> cached(const std::string& hash) const {
        const auto& cache = client->printRelay().transportCache();
        const auto found = cache.find(hash);
        return found == cache.end() ? nullptr : found->second.transport;
    }
    // Tickets for names that never answer (`dead` of them, "morta-N.test", made so by
    // `neverAnswers`) to the dead printer; then to the good printer one for a new name,
    // "nuova.test" (made to answer by `answers`), one by number and one for "nota.test", which
    // resolved before: those two print at once while the few look-ups that run at once are taken.
    void sendPastDeadNames(std::size_t dead, std::uint16_t deadPort, std::uint16_t goodPort,
                           const std::function<void(const std::string&)>& neverAnswers,
                           const std::function<void(const std::string&)>& answers,
                           std::vector<std::string>& deadIds);

    QTemporaryDir journalDir;
    LogCapture log;
};

}  // namespace

TEST_F(RelayTest, AJobGoesToThePrinterAndIsConfirmedBeforeTheNotifyIsAnswered) {
    RawPrinterEmulator printer;
    ASSERT_TRUE(printer.start());
    const auto id = server.sendNotify(km::test::LoopbackPosServer::envelope(
        "indirectPrintJob", indirectJob("j-1", receiptPrinter(printer), "uno")));
    EXPECT_EQ(replyTo(id).at("result"), nullptr);
    EXPECT_EQ(printer.allReceived(), "uno");

    const auto confirmations = server.requests("indirectJobPrinted");
    ASSERT_EQ(confirmations.size(), 1u);
    EXPECT_EQ(json::serialize(confirmations[0].params()), R"({"sn":"34EF56","jobId":"j-1","ok":true})");
    const auto confirmation =
        frameIndex([](const km::test::PosFrame& f) { return f.method() == "indirectJobPrinted"; });
    const auto answer = frameIndex([&](const km::test::PosFrame& f) {
        return f.method().empty() && f.json.is_object() && f.json.at("id") == id;
    });
    EXPECT_LT(confirmation, answer);
    EXPECT_TRUE(log.contains("Indirect print job for: Sala"));
    EXPECT_TRUE(log.contains("Sending back notification for job: j-1 - true"));

    // The next job for the printer goes through the same transport, kept for its device.
    const std::string device = "127.0.0.1:" + std::to_string(printer.port());
    const auto transport = cached(device);
    ASSERT_TRUE(transport);
    relay(indirectJob("j-2", receiptPrinter(printer), "due"));
    EXPECT_EQ(cached(device), transport);
    EXPECT_EQ(client->printRelay().transportCache().size(), 1u);
    EXPECT_EQ(printer.allReceived(), "unodue");
    ASSERT_EQ(server.requests("indirectJobPrinted").size(), 2u);
    EXPECT_EQ(json::serialize(server.requests("indirectJobPrinted")[1].params()),
              R"({"sn":"34EF56","jobId":"j-2","ok":true})");
}

TEST_F(RelayTest, AJobThatCannotBeDeliveredIsReportedNotPrinted) {
    RawPrinterEmulator nobody;
    ASSERT_TRUE(nobody.start(RawPrinterEmulator::Mode::NotListening));
    struct Case {
        const char* id;
        boost::json::object printer;
    };
    const Case cases[] = {
        // No transport for an e-mail printer without address.
        {"j-no-transport", printerJson("Email", "", "email")},
        // A fiscal printer whose web server refuses the connection.
        {"j-fiscal-refused",
         printerJson("RCH Print! RT", "127.0.0.1:" + std::to_string(nobody.port()), "rch_webserver")},
        // Nothing listens.
        {"j-refused", receiptPrinter(nobody)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(relay(indirectJob(c.id, c.printer, "x")).at("result"), nullptr);
        ASSERT_TRUE(waitFor([&] { return !server.requests("indirectJobPrinted").empty(); }));
        EXPECT_EQ(json::serialize(server.requests("indirectJobPrinted").back().params()),
                  std::string(R"({"sn":"34EF56","jobId":")") + c.id + R"(","ok":false})");
        EXPECT_TRUE(log.contains(std::string("Sending back notification for job: ") + c.id + " - false"));
    }
    EXPECT_EQ(client->printRelay().transportCache().size(), 2u);

    // A job without payload: the delivery fails with an error, which counts as not printed.
    auto noPayload = indirectJob("j-empty", receiptPrinter(nobody), "x");
    noPayload["job"].as_object()["doc"].as_object().erase("payload");
    relay(noPayload);
    EXPECT_EQ(json::serialize(server.requests("indirectJobPrinted").back().params()),
              R"({"sn":"34EF56","jobId":"j-empty","ok":false})");
    EXPECT_TRUE(log.contains("Error delivering job: "));
}

TEST_F(RelayTest, AFiscalReceiptIsPrintedAtMostOnceWhateverTheServerSendsAgain) {
    km::test::HttpPrinterEmulator printer;
    ASSERT_TRUE(printer.start());
    const auto fiscal = printerJson("Epson FP", "127.0.0.1:" + std::to_string(printer.port()), "http");
    const std::string receipt =
        "<printerFiscalReceipt><printRecTotal payment=\"1,20\" /></printerFiscalReceipt>";
    const auto confirmation = [&] {
        return json::serialize(server.requests("indirectJobPrinted").back().params());
    };

    // Printed, then sent again by the server: confirmed without a second receipt.
    printer.enqueue(km::test::HttpAnswer::ok("<response success=\"true\"/>"));
    relay(indirectJob("j-fiscal", fiscal, receipt));
    EXPECT_EQ(confirmation(), R"({"sn":"34EF56","jobId":"j-fiscal","ok":true})");
    relay(indirectJob("j-fiscal", fiscal, receipt));
    EXPECT_EQ(confirmation(), R"({"sn":"34EF56","jobId":"j-fiscal","ok":true})");
    EXPECT_EQ(printer.requests().size(), 1u);

    // The printer takes the next receipt and closes without an answer: it may have printed it.
    km::test::HttpAnswer lost;
    lost.closeWithoutAnswer = true;
    printer.enqueue(lost);
    relay(indirectJob("j-lost", fiscal, receipt));
    EXPECT_EQ(confirmation(), R"({"sn":"34EF56","jobId":"j-lost","ok":false})");
    // The server sends it again: not printed again, and the log says to check on the printer.
    relay(indirectJob("j-lost", fiscal, receipt));
    EXPECT_EQ(confirmation(), R"({"sn":"34EF56","jobId":"j-lost","ok":false})");
    EXPECT_EQ(server.requests("indirectJobPrinted").size(), 4u);
    EXPECT_EQ(printer.requests().size(), 2u);
    EXPECT_TRUE(log.contains("Error delivering job: Lavoro fiscale j-lost: esito della stampa incerto"));
    EXPECT_TRUE(log.contains("verificare sulla stampante se il documento è stato emesso"));
}

TEST_F(RelayTest, AnUnreadableJobIsDroppedWithoutAnswer) {
    auto job = indirectJob("j-1", printerJson("Generic ESC/POS", "10.0.0.9", "socket"), "x");
    job.erase("indirectLocation");
    EXPECT_EQ(relay(job).at("result"), nullptr);
    EXPECT_EQ(relay(boost::json::object{{"indirectLocation", "Sala"}, {"job", 1}}).at("result"), nullptr);
    km::test::drainEvents();
    EXPECT_TRUE(server.requests("indirectJobPrinted").empty());
    EXPECT_TRUE(
        log.contains("Invalid JRPC message notified from server: indirectLocation: required key missing"));
    EXPECT_TRUE(log.contains("Invalid JRPC message notified from server: job: expected object, got number"));
    EXPECT_TRUE(client->printRelay().transportCache().empty());
}

TEST_F(RelayTest, StatusRequestsAreAnsweredWithAStatusNullOrAnError) {
    RawPrinterEmulator printer;
    answerEveryStatusRequest(printer, "\x0c");
    ASSERT_TRUE(printer.start());
    RawPrinterEmulator nobody;
    ASSERT_TRUE(nobody.start(RawPrinterEmulator::Mode::NotListening));
    struct Case {
        const char* name;
        boost::json::value printer;
        const char* answer;  // the status's codes, "null", or the error
    };
    const Case cases[] = {
        {"a receipt printer", receiptPrinter(printer), "[1,5]"},
        {"an e-mail printer", printerJson("Email", "a@example.com", "email"), "[1]"},
        {"an unreachable fiscal printer",
         printerJson("Epson FP", "127.0.0.1:" + std::to_string(nobody.port()), "http"), "[0,2]"},
        {"no transport", printerJson("", "10.0.0.9", "socket"), "null"},
        {"no driver", printerJson("Kitchen Monitor", "10.0.0.9", "socket"),
         "-32603 Nessun driver per le stampanti di tipo Kitchen Monitor"},
        {"not a printer", boost::json::object{{"name", "Cucina"}},
         R"(-32602 Parameter "printer" for method "printerIndirectStatus" is not a printer: )"
         "type: required key missing"},
        {"not an object", "Cucina",
         R"(-32602 Parameter "printer" for method "printerIndirectStatus" must be a map.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t cachedBefore = client->printRelay().transportCache().size();
        std::string hash = "-";
        if (c.printer.is_object() && c.printer.as_object().contains("type"))
            hash = km::Printer::fromJson(c.printer).transportHash();
        const boost::json::value reply = statusOf(hash, c.printer);
        std::string answer;
        if (const auto* error = reply.as_object().if_contains("error")) {
            answer = std::to_string(error->at("code").as_int64()) + " " +
                     std::string(error->at("message").as_string());
        } else {
            const auto& status = reply.at("result").at("status");
            answer = status.is_null() ? "null" : json::serialize(status.at("f"));
            if (!status.is_null()) {
                EXPECT_TRUE(status.as_object().contains("w"));
            }
        }
        EXPECT_EQ(answer, c.answer);
        if (std::string(c.answer) == "null") {
            EXPECT_EQ(client->printRelay().transportCache().size(), cachedBefore);
        }
    }
    EXPECT_TRUE(log.contains("=> Printer indirect status request received"));
    EXPECT_TRUE(log.contains("=> No transport found for indirect status request on /10.0.0.9/socket"));
    const auto missing =
        replyTo(server.call("printerIndirectStatus", {{"printer", receiptPrinter(printer)}}));
    EXPECT_EQ(missing.at("error").at("code"), -32602);
}

TEST_F(RelayTest, ATransportIsCachedUnderTheHashOfItsOwnPrinter) {
    RawPrinterEmulator printer;
    answerEveryStatusRequest(printer);
    ASSERT_TRUE(printer.start());
    const std::string hash = "Generic ESC/POS/127.0.0.1:" + std::to_string(printer.port()) + "/socket";

    // A hash that names another device does not decide where the request goes.
    const auto reply = statusOf("Generic ESC/POS/10.0.0.99:9100/socket", receiptPrinter(printer));
    EXPECT_EQ(json::serialize(reply.at("result").at("status").at("f")), "[1]");
    EXPECT_TRUE(
        log.contains("=> Indirect status request: transport hash Generic ESC/POS/10.0.0.99:9100/socket "
                     "is not the hash " +
                     hash + " of printer Cucina; the printer's own hash is used"));
    ASSERT_EQ(client->printRelay().transportCache().size(), 1u);
    const std::string device = "127.0.0.1:" + std::to_string(printer.port());
    const auto transport = cached(device);
    ASSERT_TRUE(transport);

    // A later job for that printer uses the transport the status request made.
    relay(indirectJob("j-1", receiptPrinter(printer), "uno"));
    EXPECT_EQ(cached(device), transport);
    EXPECT_EQ(client->printRelay().transportCache().size(), 1u);
    EXPECT_TRUE(printer.allReceived().endsWith("uno"));
}

// Notes, every millisecond while it lives, how many connections the devices hold open at once.
class OpenConnections {
  public:
    explicit OpenConnections(std::vector<const km::test::TcpEmulator*> devices)
        : _devices(std::move(devices)) {
        QObject::connect(&_sampler, &QTimer::timeout, [this] {
            std::size_t now = 0;
            for (const km::test::TcpEmulator* device : _devices)
                for (const auto& connection : device->connections()) now += connection.closed ? 0 : 1;
            _most = std::max(_most, now);
        });
        _sampler.start(1);
    }
    std::size_t most() const { return _most; }

  private:
    std::vector<const km::test::TcpEmulator*> _devices;
    QTimer _sampler;
    std::size_t _most = 0;
};

// A printer that takes what it is sent a little at a time, so that a delivery lasts a while.
bool startSlowPrinter(RawPrinterEmulator& printer) {
    printer.slowReading = km::test::TcpEmulator::SlowReading{16 << 10, 5};
    return printer.start();
}

// The jobs sent at once, each to its address with its payload; their confirmations once all came.
std::vector<std::string> relayAtOnce(km::test::LoopbackPosServer& server,
                                     const std::vector<std::pair<std::string, std::string>>& jobs) {
    const std::size_t before = server.requests("indirectJobPrinted").size();
    for (std::size_t n = 0; n < jobs.size(); ++n)
        server.sendNotify(km::test::LoopbackPosServer::envelope(
            "indirectPrintJob",
            indirectJob("j-" + std::to_string(n), printerJson("Generic ESC/POS", jobs[n].first, "socket"),
                        jobs[n].second)));
    EXPECT_TRUE(
        waitFor([&] { return server.requests("indirectJobPrinted").size() == before + jobs.size(); }));
    std::vector<std::string> confirmations;
    for (const auto& frame : server.requests("indirectJobPrinted"))
        confirmations.push_back(json::serialize(frame.params()));
    confirmations.erase(confirmations.begin(), confirmations.begin() + std::ptrdiff_t(before));
    std::sort(confirmations.begin(), confirmations.end());
    return confirmations;
}

// Every text of one device's address reaches one transport, which talks to the device over one
// connection at a time; a text with anything after its port gets no transport.
TEST_F(RelayTest, TheAddressTextsOfOneDeviceShareOneTransportAndOneConnection) {
    RawPrinterEmulator printer;
    ASSERT_TRUE(startSlowPrinter(printer));
    const OpenConnections open({&printer});
    const std::string port = std::to_string(printer.port());
    const std::string texts[] = {"127.0.0.1:" + port,       "0177.0.0.1:" + port, "127.1:" + port,
                                 "127.000.000.001:" + port, "0x7f.0.0.1:" + port, "2130706433:" + port,
                                 "localhost:" + port,       "127.0.0.1:+" + port};
    std::vector<std::pair<std::string, std::string>> jobs;
    QByteArray expected;
    for (const std::string& text : texts) {
        const std::string payload(24 << 10, char('a' + jobs.size()));
        jobs.emplace_back(text, payload);
        expected += QByteArray::fromStdString(payload);
    }
    jobs.emplace_back("127.0.0.1:" + port + ":1", "oltre la porta");
    const auto confirmations = relayAtOnce(server, jobs);
    ASSERT_EQ(confirmations.size(), jobs.size());
    for (std::size_t n = 0; n < std::size(texts); ++n)
        EXPECT_EQ(confirmations[n], R"({"sn":"34EF56","jobId":"j-)" + std::to_string(n) + R"(","ok":true})");
    EXPECT_EQ(confirmations.back(), R"({"sn":"34EF56","jobId":"j-8","ok":false})");

    EXPECT_EQ(open.most(), 1u);
    EXPECT_EQ(printer.connections().size(), std::size(texts));
    QByteArray received = printer.allReceived();
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, expected);
    ASSERT_EQ(client->printRelay().transportCache().size(), 1u);
    EXPECT_TRUE(cached("127.0.0.1:" + port));
}

// A printer that takes the connection and then does nothing: a raw printer that never reads, or a
// Ditron line printer that never answers.
enum class DeadPrinter { rawThatNeverReads, ditronLineThatNeverAnswers };

std::unique_ptr<km::test::TcpEmulator> startDeadPrinter(DeadPrinter kind) {
    if (kind == DeadPrinter::ditronLineThatNeverAnswers) {
        auto line = std::make_unique<km::test::DitronLineEmulator>();
        if (!line->start(km::test::TcpEmulator::Mode::Silent)) return nullptr;
        return line;
    }
    auto raw = std::make_unique<RawPrinterEmulator>();
    raw->slowReading = km::test::TcpEmulator::SlowReading{.bytesPerTick = 0};
    if (!raw->start()) return nullptr;
    return raw;
}

boost::json::object deadPrinterJob(DeadPrinter kind, const std::string& id,
                                   const km::test::TcpEmulator& printer, std::size_t bytes = 1000) {
    const std::string address = "127.0.0.1:" + std::to_string(printer.port());
    if (kind == DeadPrinter::ditronLineThatNeverAnswers)
        return indirectJob(id, printerJson("Ditron IT", address, "ditron_stwec"),
                           km::test::ditronPayload({"VEND REP=1 PRE=1.20 DES='Caffe'", "CHIUS TEND=1"}));
    return indirectJob(id, printerJson("Generic ESC/POS", address, "socket"), std::string(bytes, 'x'));
}

// The confirmation the server got for the job: its "ok", or none yet.
std::optional<bool> confirmationOf(const km::test::LoopbackPosServer& server, const std::string& jobId) {
    for (const auto& frame : server.requests("indirectJobPrinted")) {
        const auto& params = frame.params().as_object();
        if (params.at("jobId") == jobId.c_str()) return params.at("ok").as_bool();
    }
    return std::nullopt;
}

// Printers that never answer hold up only their own jobs: a working printer's ticket sent after
// theirs is printed and confirmed while they still hold theirs, each on its one connection. (As
// many as a shop's printers at once, which is more than the relay once let run.)
TEST_F(RelayTest, APrinterThatAnswersNeverWaitsBehindPrintersThatDoNot) {
    constexpr int kDead = 16;
    for (const DeadPrinter kind : {DeadPrinter::rawThatNeverReads, DeadPrinter::ditronLineThatNeverAnswers}) {
        const std::string name = kind == DeadPrinter::rawThatNeverReads ? "raw" : "ditron";
        SCOPED_TRACE(name);
        const auto deadJob = [&name](int n) { return name + "-dead-" + std::to_string(n); };
        const std::string ticket = name + "-ticket";
        std::vector<std::unique_ptr<km::test::TcpEmulator>> dead;
        for (int n = 0; n < kDead; ++n) {
            dead.push_back(startDeadPrinter(kind));
            ASSERT_TRUE(dead.back());
            server.sendNotify(km::test::LoopbackPosServer::envelope(
                "indirectPrintJob", deadPrinterJob(kind, deadJob(n), *dead.back())));
        }
        ASSERT_TRUE(waitFor([&] {
            return std::all_of(dead.begin(), dead.end(),
                               [](const auto& p) { return p->connections().size() == 1; });
        }));

        RawPrinterEmulator working;
        ASSERT_TRUE(working.start());
        server.sendNotify(km::test::LoopbackPosServer::envelope(
            "indirectPrintJob", indirectJob(ticket, receiptPrinter(working), "2 x Carbonara")));
        ASSERT_TRUE(waitFor([&] { return confirmationOf(server, ticket).has_value(); }));
        EXPECT_EQ(confirmationOf(server, ticket), true);
        EXPECT_EQ(working.allReceived(), "2 x Carbonara");
        for (int n = 0; n < kDead; ++n) EXPECT_FALSE(confirmationOf(server, deadJob(n)));
        EXPECT_EQ(client->printRelay().exchangesRunning(), std::size_t(kDead));

        // The dead printers go: their jobs end as not delivered.
        dead.clear();
        ASSERT_TRUE(waitFor([&] {
            for (int n = 0; n < kDead; ++n)
                if (!confirmationOf(server, deadJob(n))) return false;
            return true;
        }));
        EXPECT_EQ(client->printRelay().exchangesRunning(), 0u);
        for (int n = 0; n < kDead; ++n) EXPECT_EQ(confirmationOf(server, deadJob(n)), false);
    }
}

// The jobs waiting for a busy printer are bounded in number and in bytes: one past the bound is not
// delivered at once, and the server sends it again later. A status request past the bound fails. The
// bound is the printer's own: jobs sent at once to another printer then all print, in order.
TEST_F(RelayTest, TheJobsOfABusyPrinterAreBounded) {
    struct Case {
        const char* name;
        std::size_t maxWaiting, maxBytes;
        // The job that keeps the printer busy comes first; the others then wait, or are refused.
        std::vector<std::size_t> sizes;
        std::vector<bool> refused;
    };
    const Case cases[] = {
        {"by number", 2, std::size_t(1) << 20, {100, 100, 100, 100}, {false, false, false, true}},
        {"by bytes", 8, 10000, {100, 6000, 4000, 1, 5000}, {false, false, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client->printRelay().maxWaitingPerDevice = c.maxWaiting;
        client->printRelay().maxWaitingBytesPerDevice = c.maxBytes;
        auto busy = startDeadPrinter(DeadPrinter::rawThatNeverReads);
        ASSERT_TRUE(busy);
        const std::string prefix = std::string(c.name) + "-";
        std::size_t waiting = 0;
        for (std::size_t n = 0; n < c.sizes.size(); ++n) {
            const std::string id = prefix + std::to_string(n);
            server.sendNotify(km::test::LoopbackPosServer::envelope(
                "indirectPrintJob", deadPrinterJob(DeadPrinter::rawThatNeverReads, id, *busy, c.sizes[n])));
            if (n == 0) {
                ASSERT_TRUE(waitFor([&] { return busy->connections().size() == 1; }));
            } else if (c.refused[n]) {
                ASSERT_TRUE(waitFor([&] { return confirmationOf(server, id).has_value(); }));
                EXPECT_EQ(confirmationOf(server, id), false);
                EXPECT_TRUE(log.contains("Troppi lavori in attesa della stampante Cucina: il lavoro " + id +
                                         " non è consegnato"));
            } else {
                ++waiting;
                ASSERT_TRUE(waitFor([&] { return client->printRelay().exchangesWaiting() == waiting; }));
            }
        }
        for (std::size_t n = 0; n < c.sizes.size(); ++n) {
            if (!c.refused[n]) {
                EXPECT_FALSE(confirmationOf(server, prefix + std::to_string(n)));
            }
        }

        if (waiting == c.maxWaiting) {
            const auto reply =
                statusOf("", deadPrinterJob(DeadPrinter::rawThatNeverReads, "s", *busy).at("printer"));
            EXPECT_EQ(json::serialize(reply.at("error").at("message")),
                      R"("Troppe richieste in attesa della stampante Cucina: lo stato non è letto")");
        }
        // Another printer's jobs, more than the busy one may have waiting, sent at once.
        RawPrinterEmulator other;
        ASSERT_TRUE(other.start());
        std::vector<std::pair<std::string, std::string>> tickets;
        for (std::size_t n = 0; n <= c.maxWaiting; ++n)
            tickets.emplace_back("127.0.0.1:" + std::to_string(other.port()), std::string(1, char('a' + n)));
        const auto confirmations = relayAtOnce(server, tickets);
        for (std::size_t n = 0; n < tickets.size(); ++n)
            EXPECT_EQ(confirmations[n],
                      R"({"sn":"34EF56","jobId":"j-)" + std::to_string(n) + R"(","ok":true})");
        EXPECT_EQ(other.allReceived().toStdString(), std::string("abcdefghi").substr(0, tickets.size()));
        EXPECT_EQ(client->printRelay().exchangesWaiting(), waiting);

        // The busy printer goes: the jobs that waited are then taken, and not delivered.
        busy.reset();
        ASSERT_TRUE(waitFor([&] {
            for (std::size_t n = 0; n < c.sizes.size(); ++n)
                if (!confirmationOf(server, prefix + std::to_string(n))) return false;
            return true;
        }));
        EXPECT_EQ(client->printRelay().exchangesRunning(), 0u);
        EXPECT_EQ(client->printRelay().exchangesWaiting(), 0u);
        for (std::size_t n = 0; n < c.sizes.size(); ++n)
            EXPECT_EQ(confirmationOf(server, prefix + std::to_string(n)), false);
    }
}

// The documents of every job in the relay, running or waiting and whatever its printer, are bounded
// in bytes: printers that take a connection and never read keep their jobs only up to the bound, and
// a job past it is not delivered at once (the server sends it again later).
TEST_F(RelayTest, TheDocumentsOfEveryJobInTheRelayAreBounded) {
    client->printRelay().maxHeldBytes = 10000;
    std::vector<std::unique_ptr<km::test::TcpEmulator>> dead;
    for (int n = 0; n < 2; ++n) {
        dead.push_back(startDeadPrinter(DeadPrinter::rawThatNeverReads));
        ASSERT_TRUE(dead.back());
        server.sendNotify(km::test::LoopbackPosServer::envelope(
            "indirectPrintJob",
            deadPrinterJob(DeadPrinter::rawThatNeverReads, "held-" + std::to_string(n), *dead.back(), 4000)));
    }
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(dead.begin(), dead.end(),
                           [](const auto& p) { return p->connections().size() == 1; });
    }));
    RawPrinterEmulator other;
    ASSERT_TRUE(other.start());
    relay(indirectJob("past", receiptPrinter(other), std::string(2001, 'x')));
    EXPECT_EQ(confirmationOf(server, "past"), false);
    EXPECT_TRUE(other.allReceived().isEmpty());
    relay(indirectJob("within", receiptPrinter(other), std::string(2000, 'y')));
    EXPECT_EQ(confirmationOf(server, "within"), true);

    // The printers that held their jobs go: the bound is free again.
    dead.clear();
    ASSERT_TRUE(
        waitFor([&] { return confirmationOf(server, "held-0") && confirmationOf(server, "held-1"); }));
    relay(indirectJob("again", receiptPrinter(other), std::string(9000, 'z')));
    EXPECT_EQ(confirmationOf(server, "again"), true);
    EXPECT_EQ(confirmationOf(server, "held-0"), false);
    EXPECT_EQ(confirmationOf(server, "held-1"), false);
    EXPECT_EQ(server.requests("indirectJobPrinted").size(), 5u);
    EXPECT_EQ(other.allReceived(), QByteArray(2000, 'y') + QByteArray(9000, 'z'));
}

TEST_F(RelayTest, AfterAReconnectTheStatusRequestAnswersOnTheNewConnection) {
    ASSERT_TRUE(waitFor([&] { return server.requests("login").size() == 1; }));
    server.closeClients();
    ASSERT_TRUE(waitFor([&] { return server.requests("login").size() == 2; }));
    const auto reply = statusOf("/10.0.0.9/socket", printerJson("", "10.0.0.9", "socket"));
    EXPECT_EQ(json::serialize(reply.at("result")), R"({"status":null})");
}

TEST_F(RelayTest, ANotificationJobCarriesTheLinksToken) {
    km::test::NotifyApiEmulator api;
    ASSERT_TRUE(api.start());
    km::Configuration::instance().apiUrl = api.apiUrl();
    ASSERT_TRUE(waitFor([] { return km::Apis::token() == "login-token"; }));

    relay(indirectJob("j-mail", printerJson("Email", "cucina@example.com", "email"),
                      R"({"subject":"Comanda","html":"<p>2 x Acqua</p>","text":"2 x Acqua"})"));
    ASSERT_EQ(api.requests().size(), 1u);
    EXPECT_TRUE(api.requests()[0].contains("\r\nAuthorization: Bearer login-token\r\n"));
    EXPECT_EQ(km::test::NotifyApiEmulator::bodyOf(api.requests()[0]),
              R"({"channel":"Email","target":"cucina@example.com","subject":"Comanda",)"
              R"("html":"<p>2 x Acqua</p>","text":"2 x Acqua"})");
    ASSERT_EQ(server.requests("indirectJobPrinted").size(), 1u);
    EXPECT_EQ(json::serialize(server.requests("indirectJobPrinted")[0].params()),
              R"({"sn":"34EF56","jobId":"j-mail","ok":true})");
    EXPECT_FALSE(log.contains("login-token"));
    EXPECT_FALSE(log.contains("hello-token"));
}

// A printer that never reads holds up only its own jobs: once its queue is full its next job and its
// status request are refused at once, naming it, while tickets sent at once to a working printer on
// the same host, at another port, all print at once and in order.
TEST_F(RelayTest, ADeadPrintersFullQueueRefusesOnlyItsOwnJobs) {
    const km::PrintRelay& printRelay = client->printRelay();
    auto dead = startDeadPrinter(DeadPrinter::rawThatNeverReads);
    ASSERT_TRUE(dead);
    const auto deadJob = [&](const std::string& id) {
        auto job = deadPrinterJob(DeadPrinter::rawThatNeverReads, id, *dead);
        job["printer"].as_object()["name"] = "Bar";
        job["job"].as_object()["printer"].as_object()["name"] = "Bar";
        return job;
    };
    const std::size_t queue = printRelay.maxWaitingPerDevice;
    for (std::size_t n = 0; n <= queue; ++n)
        server.sendNotify(
            km::test::LoopbackPosServer::envelope("indirectPrintJob", deadJob("dead-" + std::to_string(n))));
    ASSERT_TRUE(km::test::spinUntil(
        [&] { return printRelay.exchangesRunning() == 1 && printRelay.exchangesWaiting() == queue; },
        std::chrono::seconds(20)));

    relay(deadJob("dead-past"));
    EXPECT_EQ(confirmationOf(server, "dead-past"), false);
    EXPECT_TRUE(
        log.contains("Troppi lavori in attesa della stampante Bar: il lavoro dead-past non è consegnato"));
    const auto refusedStatus = statusOf("", deadJob("s").at("printer"));
    EXPECT_EQ(json::serialize(refusedStatus.at("error").at("message")),
              R"("Troppe richieste in attesa della stampante Bar: lo stato non è letto")");

    RawPrinterEmulator working;
    answerEveryStatusRequest(working);
    ASSERT_TRUE(working.start());
    const std::string address = "127.0.0.1:" + std::to_string(working.port());
    const auto confirmations = relayAtOnce(
        server, {{address, "1 x Carbonara\n"}, {address, "2 x Amatriciana\n"}, {address, "Tavolo 7\n"}});
    EXPECT_EQ(confirmations, (std::vector<std::string>{R"({"sn":"34EF56","jobId":"j-0","ok":true})",
                                                       R"({"sn":"34EF56","jobId":"j-1","ok":true})",
                                                       R"({"sn":"34EF56","jobId":"j-2","ok":true})"}));
    EXPECT_EQ(working.allReceived(), "1 x Carbonara\n2 x Amatriciana\nTavolo 7\n");
    const auto status = statusOf("", receiptPrinter(working));
    EXPECT_EQ(json::serialize(status.at("result").at("status").at("f")), "[1]");
    EXPECT_EQ(printRelay.exchangesWaiting(), queue);

    // The printer reads again: the jobs it held print, each once.
    const std::size_t confirmed = server.requests("indirectJobPrinted").size();
    dead->slowReading->bytesPerTick = 1 << 20;
    ASSERT_TRUE(km::test::spinUntil(
        [&] { return server.requests("indirectJobPrinted").size() == confirmed + queue + 1; },
        std::chrono::seconds(20)));
    EXPECT_EQ(printRelay.exchangesRunning(), 0u);
    EXPECT_EQ(printRelay.exchangesWaiting(), 0u);
    for (std::size_t n = 0; n <= queue; ++n)
        EXPECT_EQ(confirmationOf(server, "dead-" + std::to_string(n)), true);
    EXPECT_EQ(dead->allReceived(), QByteArray(qsizetype(1000 * (queue + 1)), 'x'));
    EXPECT_EQ(dead->connections().size(), queue + 1);
}

namespace {

// Lowers the process's limit of open files for the test's while, when it is higher.
class FileLimit {
  public:
    explicit FileLimit(rlim_t most) {
        _lowered = ::getrlimit(RLIMIT_NOFILE, &_saved) == 0;
        rlimit lower = _saved;
        lower.rlim_cur = std::min(_saved.rlim_cur, most);
        _lowered = _lowered && ::setrlimit(RLIMIT_NOFILE, &lower) == 0;
    }
    ~FileLimit() {
        if (_lowered) ::setrlimit(RLIMIT_NOFILE, &_saved);
    }
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;
    bool lowered() const { return _lowered; }
    std::size_t current() const {
        rlimit now{};
        ::getrlimit(RLIMIT_NOFILE, &now);
        return std::size_t(now.rlim_cur);
    }

  private:
    rlimit _saved{};
    bool _lowered = false;
};

// The descriptors the process holds open.
std::size_t openDescriptors() {
    return std::size_t(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

}  // namespace

// However many printers the server names at once, the exchanges running stay far below the limit of
// open files: the jobs past the bound are answered at once, while the others hang on printers that
// never read; the fiscal journal, the certificate pins and a new connection of the link are still
// written and opened meanwhile.
TEST_F(RelayTest, PrintersNamedAtOnceLeaveFilesAndConnectionsToTheRestOfTheProgram) {
    const FileLimit limit(1024);
    ASSERT_TRUE(limit.lowered());
    constexpr std::size_t kPrinters = 1100;
    auto printers = std::make_unique<km::test::UnreadDevices>(kPrinters);
    ASSERT_EQ(printers->ports().size(), kPrinters);
    const km::PrintRelay& printRelay = client->printRelay();
    for (std::size_t n = 0; n < kPrinters; ++n)
        server.sendNotify(km::test::LoopbackPosServer::envelope(
            "indirectPrintJob",
            indirectJob(
                "named-" + std::to_string(n),
                printerJson("Generic ESC/POS", "127.0.0.1:" + std::to_string(printers->ports()[n]), "socket"),
                "1 x Margherita\n")));
    // Every job runs, or is answered before any that runs could reach its own limit (30 s).
    ASSERT_TRUE(km::test::spinUntil(
        [&] {
            return printRelay.exchangesRunning() + server.requests("indirectJobPrinted").size() == kPrinters;
        },
        std::chrono::seconds(20)));
    const std::size_t running = printRelay.exchangesRunning();
    EXPECT_GT(running, 0u);
    EXPECT_LE(openDescriptors(), limit.current() / 2);
    for (const auto& confirmation : server.requests("indirectJobPrinted"))
        EXPECT_EQ(confirmation.params().at("ok"), false);
    EXPECT_TRUE(log.contains("Troppe stampanti occupate insieme (" + std::to_string(running) +
                             "): il lavoro named-"));

    // A fiscal receipt through a relay of its own (the link's has no room for another printer): it is
    // printed, and the journal written.
    km::test::HttpPrinterEmulator cash;
    ASSERT_TRUE(cash.start());
    cash.defaultAnswer = km::test::HttpAnswer::ok("<response success=\"true\"/>");
    km::PrintRelay beside;
    auto printing = beside.printIndirectJob(km::IndirectJob::fromJson(
        indirectJob("j-fiscal", printerJson("Epson FP", "127.0.0.1:" + std::to_string(cash.port()), "http"),
                    "<printerFiscalReceipt><printRecTotal payment=\"1,20\" /></printerFiscalReceipt>")));
    EXPECT_TRUE(km::test::taskResult(printing));
    QFile journal(journalDir.filePath("cv_fiscal_jobs.json"));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    EXPECT_TRUE(journal.readAll().contains("j-fiscal"));

    const QString pinsPath = journalDir.filePath("cv_pinned_certificates.json");
    km::FileFingerprintStore pins([&] { return pinsPath.toStdString(); });
    EXPECT_TRUE(pins.pin("127.0.0.1:8443", std::string(64, 'a')));
    QFile pinned(pinsPath);
    ASSERT_TRUE(pinned.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pinned.readAll().contains("127.0.0.1:8443"));

    const std::size_t logins = server.requests("login").size();
    server.closeClients();
    EXPECT_TRUE(km::test::spinUntil([&] { return server.requests("login").size() == logins + 1; },
                                    std::chrono::seconds(20)));

    // The printers go: the jobs that hung end.
    printers.reset();
    EXPECT_TRUE(
        km::test::spinUntil([&] { return printRelay.exchangesRunning() == 0; }, std::chrono::seconds(20)));
}

// Transports are kept up to a bound: past it those of the printers used least recently go, never one
// that a job uses or waits for. A printer whose transport went prints as before, and a printer's jobs
// print one at a time and in order across the drops.
TEST_F(RelayTest, TransportsOfPrintersNamedOnceDoNotPileUp) {
    km::PrintRelay& printRelay = client->printRelay();
    printRelay.maxKeptTransports = 4;
    RawPrinterEmulator paused;
    paused.slowReading = km::test::TcpEmulator::SlowReading{.bytesPerTick = 0};
    ASSERT_TRUE(paused.start());
    const OpenConnections open({&paused});
    const std::string pausedAt = "127.0.0.1:" + std::to_string(paused.port());
    const auto toPaused = [&](const std::string& id, const std::string& ticket) {
        server.sendNotify(km::test::LoopbackPosServer::envelope(
            "indirectPrintJob", indirectJob(id, printerJson("Generic ESC/POS", pausedAt, "socket"), ticket)));
    };
    toPaused("first", "1 x Carbonara\n");
    ASSERT_TRUE(waitFor([&] { return paused.connections().size() == 1; }));
    toPaused("second", "1 x Tiramisu'\n");
    ASSERT_TRUE(waitFor([&] { return printRelay.exchangesWaiting() == 1; }));

    // Printers named once each, at addresses where nothing listens.
    RawPrinterEmulator nobody;
    ASSERT_TRUE(nobody.start(RawPrinterEmulator::Mode::NotListening));
    int named = 0;
    const auto nameOnce = [&](int count) {
        std::vector<std::pair<std::string, std::string>> jobs;
        for (int n = 0; n < count; ++n, ++named)
            jobs.emplace_back("127.0.1." + std::to_string(1 + named) + ":" + std::to_string(nobody.port()),
                              "x");
        const auto confirmations = relayAtOnce(server, jobs);
        for (const std::string& confirmation : confirmations)
            EXPECT_TRUE(confirmation.ends_with(R"("ok":false})"));
    };
    nameOnce(12);
    EXPECT_LE(printRelay.transportCache().size(), 4u);
    const auto pausedTransport = cached(pausedAt);
    EXPECT_TRUE(pausedTransport);
    EXPECT_TRUE(cached("127.0.1.12:" + std::to_string(nobody.port())));
    EXPECT_FALSE(cached("127.0.1.1:" + std::to_string(nobody.port())));

    // The printer reads again: its two jobs print in order, one after the other.
    paused.slowReading->bytesPerTick = 1 << 16;
    ASSERT_TRUE(waitFor([&] { return confirmationOf(server, "second").has_value(); }));
    EXPECT_EQ(confirmationOf(server, "first"), true);
    EXPECT_EQ(confirmationOf(server, "second"), true);
    EXPECT_EQ(paused.allReceived(), "1 x Carbonara\n1 x Tiramisu'\n");
    EXPECT_EQ(open.most(), 1u);

    // Idle now, its transport goes with the next printers named; its next ticket prints all the same.
    nameOnce(4);
    EXPECT_FALSE(cached(pausedAt));
    EXPECT_LE(printRelay.transportCache().size(), 4u);
    relay(indirectJob("third", printerJson("Generic ESC/POS", pausedAt, "socket"), "Tavolo 7\n"));
    EXPECT_EQ(confirmationOf(server, "third"), true);
    EXPECT_EQ(paused.allReceived(), "1 x Carbonara\n1 x Tiramisu'\nTavolo 7\n");
    EXPECT_TRUE(cached(pausedAt));
    EXPECT_NE(cached(pausedAt), pausedTransport);
}

namespace {

// A ticket sent to the printer at `port` under an address text of the host.
struct Ticket {
    std::string host;
    // Sent this long after the ticket before it.
    int afterMs = 0;
};

void sendTicket(km::test::LoopbackPosServer& server, const std::string& id, const std::string& host,
                std::uint16_t port, const std::string& ticket) {
    server.sendNotify(km::test::LoopbackPosServer::envelope(
        "indirectPrintJob",
        indirectJob(id, printerJson("Generic ESC/POS", host + ":" + std::to_string(port), "socket"),
                    ticket)));
}

}  // namespace

// A printer's tickets take their places in its turn in the order they came, whatever their name
// look-ups take under one spelling of its address, and within the grace under several: they print
// in that order. A look-up that fails leaves its ticket to the address its name last led to; a name
// that never led anywhere is not delivered.
TEST_F(RelayTest, APrintersTicketsPrintInTheOrderTheyCameWhateverTheirLookUpsTake) {
    using Answer = km::test::NameLookup::Answer;
    struct Case {
        const char* name;
        std::vector<Ticket> tickets;
        // The answers to the look-ups, in the order they are asked (then at once, to 127.0.0.1).
        std::vector<Answer> lookups;
        // The tickets printed, in the order they print.
        std::string printed;
        std::vector<bool> ok;
    };
    const Case cases[] = {
        {"the first look-up is slow, the tickets 50 ms apart",
         {{"cucina.test"}, {"cucina.test", 50}, {"cucina.test", 50}},
         {{"127.0.0.1", 150}},
         "#0300#0301#0302",
         {true, true, true}},
        {"each spelling its own look-up, the first answered last",
         {{"LOCALHOST."}, {"LocalHost"}, {"127.0.0.1"}},
         {{"127.0.0.1", 150}, {"127.0.0.1", 0}},
         "#0300#0301#0302",
         {true, true, true}},
        {"the look-up of the second fails: the address its name led to before",
         {{"cucina.test"}, {"Cucina.Test."}, {"cucina.test"}},
         {{"127.0.0.1", 0}, {std::nullopt, 50}},
         "#0300#0301#0302",
         {true, true, true}},
        {"the look-up of the first fails, its name never led anywhere",
         {{"cucina.invalid"}, {"localhost"}, {"127.0.0.1"}},
         {{std::nullopt, 50}},
         "#0301#0302",
         {false, true, true}},
    };
    // Far longer than the look-ups, whatever a busy machine makes of their times.
    client->printRelay().otherNamesGrace = 3s;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km::test::NameLookup names;
        names.next.assign(c.lookups.begin(), c.lookups.end());
        RawPrinterEmulator printer;
        ASSERT_TRUE(printer.start());
        const std::string prefix = "c" + std::to_string(++round) + "-";
        const std::size_t before = server.requests("indirectJobPrinted").size();
        for (std::size_t n = 0; n < c.tickets.size(); ++n) {
            if (c.tickets[n].afterMs > 0) km::test::spinFor(std::chrono::milliseconds(c.tickets[n].afterMs));
            sendTicket(server, prefix + std::to_string(n), c.tickets[n].host, printer.port(),
                       "#030" + std::to_string(n));
        }
        ASSERT_TRUE(waitFor(
            [&] { return server.requests("indirectJobPrinted").size() == before + c.tickets.size(); }));
        for (std::size_t n = 0; n < c.tickets.size(); ++n)
            EXPECT_EQ(confirmationOf(server, prefix + std::to_string(n)), c.ok[n]) << n;
        EXPECT_EQ(printer.allReceived().toStdString(), c.printed);
    }
}

// One printer named under four spellings of its address at once, while it prints nothing: one
// device, one connection at a time, one bound, and the tickets refused are the last ones sent,
// whatever their spelling. Once it prints again, the others print in the order they were sent.
TEST_F(RelayTest, ABusyPrintersBoundRefusesTheLastTicketsSentUnderAnySpelling) {
    km::PrintRelay& printRelay = client->printRelay();
    printRelay.maxWaitingPerDevice = 6;
    printRelay.otherNamesGrace = 3s;
    km::test::NameLookup names;
    // "localhost" (and "LocalHost") and "localhost." each look their name up once, late.
    names.next = {{"127.0.0.1", 100}, {"127.0.0.1", 150}};
    RawPrinterEmulator paused;
    paused.slowReading = km::test::TcpEmulator::SlowReading{.bytesPerTick = 0};
    ASSERT_TRUE(paused.start());
    const OpenConnections open({&paused});
    const char* spellings[] = {"127.0.0.1", "localhost", "LocalHost", "LOCALHOST."};
    constexpr std::size_t kTickets = 16;
    for (std::size_t n = 0; n < kTickets; ++n)
        sendTicket(server, "t-" + std::to_string(n), spellings[n % 4], paused.port(),
                   "#" + std::to_string(100 + n) + "\n");
    const std::size_t taken = 1 + printRelay.maxWaitingPerDevice;
    ASSERT_TRUE(waitFor([&] { return server.requests("indirectJobPrinted").size() == kTickets - taken; }));
    for (std::size_t n = taken; n < kTickets; ++n)
        EXPECT_EQ(confirmationOf(server, "t-" + std::to_string(n)), false) << n;
    EXPECT_EQ(printRelay.exchangesRunning(), 1u);
    EXPECT_EQ(printRelay.exchangesWaiting(), printRelay.maxWaitingPerDevice);
    EXPECT_EQ(names.asked, (std::vector<std::string>{"localhost", "localhost."}));

    paused.slowReading->bytesPerTick = 1 << 16;
    ASSERT_TRUE(waitFor([&] { return server.requests("indirectJobPrinted").size() == kTickets; }));
    std::string expected;
    for (std::size_t n = 0; n < taken; ++n) {
        EXPECT_EQ(confirmationOf(server, "t-" + std::to_string(n)), true) << n;
        expected += "#" + std::to_string(100 + n) + "\n";
    }
    EXPECT_EQ(paused.allReceived().toStdString(), expected);
    EXPECT_EQ(open.most(), 1u);
    EXPECT_EQ(printRelay.transportCache().size(), 1u);
}

namespace {

bool allConfirmed(const km::test::LoopbackPosServer& server, const std::vector<std::string>& ids) {
    return std::all_of(ids.begin(), ids.end(),
                       [&](const std::string& id) { return confirmationOf(server, id); });
}

bool noneConfirmed(const km::test::LoopbackPosServer& server, const std::vector<std::string>& ids) {
    return std::none_of(ids.begin(), ids.end(),
                        [&](const std::string& id) { return confirmationOf(server, id); });
}

}  // namespace

void RelayTest::sendPastDeadNames(std::size_t dead, std::uint16_t deadPort, std::uint16_t goodPort,
                                  const std::function<void(const std::string&)>& neverAnswers,
                                  const std::function<void(const std::string&)>& answers,
                                  std::vector<std::string>& deadIds) {
    for (std::size_t n = 0; n < dead; ++n) {
        const std::string name = "morta-" + std::to_string(n) + ".test";
        neverAnswers(name);
        deadIds.push_back("dead-" + std::to_string(n));
        sendTicket(server, deadIds.back(), name, deadPort, "#dead\n");
    }
    answers("nuova.test");
    sendTicket(server, "fresh", "nuova.test", goodPort, "#fresh\n");
    sendTicket(server, "by-number", "127.0.0.1", goodPort, "#by-number\n");
    sendTicket(server, "known", "nota.test", goodPort, "#known\n");
    ASSERT_TRUE(waitFor([&] { return allConfirmed(server, {"by-number", "known"}); }));
    EXPECT_EQ(confirmationOf(server, "by-number"), true);
    EXPECT_EQ(confirmationOf(server, "known"), true);
    EXPECT_EQ(km::DeviceEndpoint::lookupsInFlight(), km::DeviceEndpoint::kMaxLookupsAtOnce);
}

namespace {}  // namespace

// Another printer's name holds a ticket up a short grace at most, in all, however many new or slow
// names came before it and however many names the run has seen: a printer given by its number and
// one whose name answers at once (or resolved before) print while the slow names are still looked
// up, first thing in the run and again later. A slow name's own tickets wait for its own look-up.
TEST_F(RelayTest, AnotherPrintersNameHoldsATicketUpAShortGraceAtMost) {
    using Answer = km::test::NameLookup::Answer;
    constexpr int kHeld = km::test::NameLookup::kHeld;
    struct Case {
        const char* name;
        // The slow names: the first gets two tickets, the others one each.
        int slowNames;
        Answer slow;
        // The slow names resolved before in the run (which has seen thousands of names), and each
        // look-up of them is slow; the printer named after them resolved before in the run.
        bool slowKnown = false, quickKnown = false;
        // The test ends the slow look-ups once the others have printed; a name that never answers
        // ends at the look-up's limit.
        bool released = true;
    };
    const Case cases[] = {
        {"a name that answers late", 1, {"127.0.0.1", kHeld}},
        {"a name that fails late", 1, {std::nullopt, kHeld}},
        {"a name that never answers", 1, {"127.0.0.1", km::test::NameLookup::kNever}, false, false, false},
        {"three names that fail late", 3, {std::nullopt, kHeld}},
        // More names than the look-ups that run at once: a name that resolved before does not wait.
        {"thirty names that fail late", 30, {std::nullopt, kHeld}, false, true},
        {"a late name known in a run that has seen thousands", 1, {"127.0.0.1", kHeld}, true},
    };
    km::PrintRelay& printRelay = client->printRelay();
    printRelay.nameLookupLimit = 1s;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km::test::NameLookup names;
        RawPrinterEmulator slowPrinter, byNumber, byName;
        ASSERT_TRUE(slowPrinter.start() && byNumber.start() && byName.start());
        const std::string prefix = "r" + std::to_string(++round) + "-";
        std::vector<std::string> slowNames;
        for (int n = 0; n < c.slowNames; ++n)
            slowNames.push_back(prefix + "slow" + std::to_string(n) + ".test");
        const std::string quickName = prefix + "pronta.test";
        const auto resolveOnce = [](const std::string& name) {
            auto resolving = km::DeviceEndpoint::reach(name, 80);
            return km::test::resultOf(resolving).has_value();
        };
        if (c.slowKnown) {
            for (int n = 0; n < 5000; ++n) {
                ASSERT_TRUE(resolveOnce("seen-" + std::to_string(n) + ".test"));
            }
            for (const std::string& name : slowNames) {
                ASSERT_TRUE(resolveOnce(name + "."));
            }
        }
        if (c.quickKnown) {
            ASSERT_TRUE(resolveOnce(quickName));
        }
        for (const std::string& name : slowNames) names.byName[name] = c.slow;
        // Each time: later in the run too.
        for (int time = 0; time < 2; ++time) {
            const std::string id = prefix + std::to_string(time) + "-";
            std::vector<std::string> slowIds;
            for (int n = 0; n < c.slowNames; ++n)
                for (int ticket = 0; ticket < (n == 0 ? 2 : 1); ++ticket) {
                    slowIds.push_back(id + "slow-" + std::to_string(n) + "-" + std::to_string(ticket));
                    sendTicket(server, slowIds.back(), slowNames[std::size_t(n)], slowPrinter.port(),
                               "#slow\n");
                }
            const std::string numberId = id + "number", nameId = id + "name";
            sendTicket(server, numberId, "127.0.0.1", byNumber.port(), "#number\n");
            sendTicket(server, nameId, quickName, byName.port(), "#name\n");
            ASSERT_TRUE(
                waitFor([&] { return confirmationOf(server, numberId) && confirmationOf(server, nameId); }));
            EXPECT_EQ(confirmationOf(server, numberId), true);
            EXPECT_EQ(confirmationOf(server, nameId), true);
            if (c.released) {
                EXPECT_TRUE(noneConfirmed(server, slowIds));
            }
            // The slow look-ups end: their tickets print, or are not delivered, with nothing sent.
            ASSERT_TRUE(waitFor(
                [&] {
                    names.releaseHeld();
                    return allConfirmed(server, slowIds);
                },
                10000));
            for (const std::string& slowId : slowIds)
                EXPECT_EQ(confirmationOf(server, slowId), c.slow.address.has_value() && c.released) << slowId;
        }
        EXPECT_EQ(byNumber.allReceived(), "#number\n#number\n");
        EXPECT_EQ(byName.allReceived(), "#name\n#name\n");
        EXPECT_TRUE(c.slow.address && c.released ? slowPrinter.allReceived().size() > 0
                                                 : slowPrinter.connections().empty());
    }
}

// A ticket is refused only by its own printer's bounds: those of a printer whose name is slow fill
// up with its own tickets, while a printer given by its number prints every ticket it gets at
// once. A few look-ups run at once: a printer given by its number or whose name resolved before in
// the run never waits for them, and a new name waits for its turn and prints then. A look-up
// given up by its tickets is not asked again while it runs.
TEST_F(RelayTest, ATicketIsRefusedOnlyByItsOwnPrintersBounds) {
    km::PrintRelay& printRelay = client->printRelay();
    printRelay.maxWaitingPerDevice = 16;
    km::test::NameLookup names;
    names.byName["lenta.test"] = {"127.0.0.1", km::test::NameLookup::kHeld};
    RawPrinterEmulator slow, good;
    ASSERT_TRUE(slow.start() && good.start());
    std::vector<std::string> slowIds, goodIds;
    for (int n = 0; n < 24; ++n) {
        slowIds.push_back("slow-" + std::to_string(n));
        sendTicket(server, slowIds.back(), "lenta.test", slow.port(), "#" + slowIds.back() + "\n");
    }
    for (int n = 0; n < 20; ++n) {
        goodIds.push_back("good-" + std::to_string(n));
        sendTicket(server, goodIds.back(), "127.0.0.1", good.port(), "#" + goodIds.back() + "\n");
        km::test::spinFor(50ms);
    }
    ASSERT_TRUE(waitFor([&] { return allConfirmed(server, goodIds); }));
    for (const std::string& id : goodIds) EXPECT_EQ(confirmationOf(server, id), true) << id;
    // The slow name's bound: one that may take the turn and those that may wait, the others refused.
    const std::size_t taken = 1 + printRelay.maxWaitingPerDevice;
    for (std::size_t n = 0; n < slowIds.size(); ++n)
        EXPECT_EQ(confirmationOf(server, slowIds[n]), n < taken ? std::nullopt : std::optional(false)) << n;
    names.releaseHeld();
    ASSERT_TRUE(waitFor([&] { return allConfirmed(server, slowIds); }));
    std::string expected;
    for (std::size_t n = 0; n < taken; ++n) {
        EXPECT_EQ(confirmationOf(server, slowIds[n]), true) << n;
        expected += "#" + slowIds[n] + "\n";
    }
    EXPECT_EQ(slow.allReceived().toStdString(), expected);

    // Thirty names that never answer, more than the look-ups that run at once.
    printRelay.nameLookupLimit = 300ms;
    names.byName["nota.test"] = {"127.0.0.1", 0};
    auto knowing = km::DeviceEndpoint::reach("nota.test", 80);
    ASSERT_TRUE(km::test::resultOf(knowing));
    std::vector<std::string> deadIds;
    sendPastDeadNames(
        30, slow.port(), good.port(),
        [&](const std::string& name) {
            names.byName[name] = {std::nullopt, km::test::NameLookup::kHeld};
        },
        [&](const std::string& name) {
            names.byName[name] = {"127.0.0.1", 0};
        },
        deadIds);
    if (HasFatalFailure()) return;
    // The first dead names' tickets give their look-ups up; a ticket for one of them joins its
    // look-up, still running, and gives it up as well.
    ASSERT_TRUE(waitFor([&] { return confirmationOf(server, "dead-0").has_value(); }));
    sendTicket(server, "dead-again", "morta-0.test", slow.port(), "#dead\n");
    ASSERT_TRUE(waitFor([&] { return confirmationOf(server, "dead-again").has_value(); }));
    EXPECT_EQ(std::count(names.asked.begin(), names.asked.end(), "morta-0.test"), 1);
    EXPECT_FALSE(confirmationOf(server, "fresh"));
    // The names answer at last: the new name has its turn and prints.
    ASSERT_TRUE(waitFor([&] {
        names.releaseHeld();
        return confirmationOf(server, "fresh").has_value() && allConfirmed(server, deadIds);
    }));
    EXPECT_EQ(confirmationOf(server, "fresh"), true);
    for (const std::string& id : deadIds) EXPECT_EQ(confirmationOf(server, id), false) << id;
    EXPECT_EQ(confirmationOf(server, "dead-again"), false);
    EXPECT_TRUE(slow.allReceived().toStdString().find("#dead") == std::string::npos);
    EXPECT_LE(std::count(names.asked.begin(), names.asked.end(), "morta-0.test"), 2);
}

// A name whose answer moves to an address that is a device of its own (named by its number before)
// takes that device from then on: its tickets already in the other device's turn print first, in
// the order they came.
TEST_F(RelayTest, ANamesTicketsKeepTheirOrderWhenItsAnswerMovesToAnotherDevice) {
    km::test::NameLookup names;
    RawPrinterEmulator printer;
    printer.slowReading = km::test::TcpEmulator::SlowReading{.bytesPerTick = 1 << 16};
    ASSERT_TRUE(printer.start() && printer.alsoListenOn(QHostAddress("127.0.0.2")));
    relay(indirectJob("by-number",
                      printerJson("Generic ESC/POS", "127.0.0.2:" + std::to_string(printer.port()), "socket"),
                      "#0\n"));
    ASSERT_EQ(confirmationOf(server, "by-number"), true);
    printer.slowReading->bytesPerTick = 0;
    names.next = {{"127.0.0.1", 0}, {"127.0.0.2", 0}};
    sendTicket(server, "first", "cucina.test", printer.port(), "#1\n");
    ASSERT_TRUE(waitFor([&] { return printer.connections().size() == 2; }));
    sendTicket(server, "second", "cucina.test", printer.port(), "#2\n");
    ASSERT_TRUE(waitFor([&] { return names.asked.size() == 2; }));
    km::test::spinFor(100ms);
    EXPECT_EQ(printer.connections().size(), 2u);
    printer.slowReading->bytesPerTick = 1 << 16;
    ASSERT_TRUE(waitFor([&] { return allConfirmed(server, {"first", "second"}); }));
    EXPECT_EQ(confirmationOf(server, "first"), true);
    EXPECT_EQ(confirmationOf(server, "second"), true);
    EXPECT_EQ(printer.allReceived(), "#0\n#1\n#2\n");
    EXPECT_EQ(printer.mostTalkingAtOnce(), 1u);
}

namespace {

// The relay with the system's own look-up, asking a name server of the test's own (a try of a
// look-up waits 2 s for its answer, and none is tried again), in namespaces of the test's own.
class SystemLookUpRelayTest : public RelayTest {
  protected:
    void SetUp() override {
        inside = km::test::OwnNameServer::inItsNamespaces(2, 1);
        if (!inside) return;
        ASSERT_TRUE(names.start());
        RelayTest::SetUp();
    }
    void TearDown() override {
        if (!inside) return;
        RelayTest::TearDown();
        // The system's look-ups still running end first (within the resolver's limit): one the
        // process left running as it ends would keep its answer's receiver for ever.
        EXPECT_TRUE(km::test::spinUntil([] { return km::DeviceEndpoint::lookupsInFlight() == 0; },
                                        2 * km::DeviceEndpoint::resolverLimit()));
    }

    bool inside = false;
    km::test::OwnNameServer names;
};

}  // namespace

// Through the system's look-up: a name that answers late and one that never answers hold a
// printer given by its number and one whose name answers at once the grace at most; the late
// name's tickets, which share its one look-up, print once it answers, and the other name's are not
// delivered once the resolver gives it up.
TEST_F(SystemLookUpRelayTest, AnotherPrintersNameHoldsATicketUpAShortGraceAtMost) {
    if (!inside) return;
    names.answer("lenta.test", {"127.0.0.1", 1200});
    names.answer("mai.test", {"127.0.0.1", 0, true});
    names.answer("pronta.test", {"127.0.0.1"});
    RawPrinterEmulator slow, byNumber, byName;
    ASSERT_TRUE(slow.start() && byNumber.start() && byName.start());
    sendTicket(server, "late-0", "lenta.test", slow.port(), "#late-0\n");
    sendTicket(server, "late-1", "lenta.test", slow.port(), "#late-1\n");
    sendTicket(server, "never", "mai.test", slow.port(), "#never\n");
    sendTicket(server, "number", "127.0.0.1", byNumber.port(), "#number\n");
    sendTicket(server, "name", "pronta.test", byName.port(), "#name\n");
    ASSERT_TRUE(waitFor([&] { return allConfirmed(server, {"number", "name"}); }));
    EXPECT_EQ(confirmationOf(server, "number"), true);
    EXPECT_EQ(confirmationOf(server, "name"), true);
    EXPECT_TRUE(noneConfirmed(server, {"late-0", "late-1", "never"}));
    ASSERT_TRUE(waitFor([&] { return allConfirmed(server, {"late-0", "late-1", "never"}); }, 10000));
    EXPECT_EQ(confirmationOf(server, "late-0"), true);
    EXPECT_EQ(confirmationOf(server, "late-1"), true);
    EXPECT_EQ(confirmationOf(server, "never"), false);
    EXPECT_EQ(slow.allReceived(), "#late-0\n#late-1\n");
    EXPECT_EQ(names.queries("lenta.test"), 1);
    EXPECT_EQ(names.queries("mai.test"), 1);
}

// Through the system's look-up: names that never answer take the few look-ups that run at once; a
// printer given by its number and one whose name resolved before print at once, and a new name
// waits for its turn and prints then, never refused or failed. A ticket for a name whose look-up
// its tickets gave up joins that look-up, which the resolver still runs: the name is asked once.
TEST_F(SystemLookUpRelayTest, ATicketIsRefusedOnlyByItsOwnPrintersBounds) {
    if (!inside) return;
    using km::DeviceEndpoint::kMaxLookupsAtOnce;
    client->printRelay().nameLookupLimit = 500ms;
    RawPrinterEmulator dead, good;
    ASSERT_TRUE(dead.start() && good.start());
    names.answer("nota.test", {"127.0.0.1"});
    sendTicket(server, "known-before", "nota.test", good.port(), "#known-before\n");
    ASSERT_TRUE(waitFor([&] { return confirmationOf(server, "known-before").has_value(); }));
    std::vector<std::string> deadIds;
    sendPastDeadNames(
        kMaxLookupsAtOnce, dead.port(), good.port(),
        [&](const std::string& name) {
            names.answer(name, {"127.0.0.1", 0, true});
        },
        [&](const std::string& name) { names.answer(name, {"127.0.0.1"}); }, deadIds);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return confirmationOf(server, "dead-0").has_value(); }));
    sendTicket(server, "dead-again", "morta-0.test", dead.port(), "#dead\n");
    ASSERT_TRUE(waitFor([&] { return allConfirmed(server, {"fresh", "dead-again"}); }, 10000));
    EXPECT_EQ(confirmationOf(server, "fresh"), true);
    EXPECT_EQ(confirmationOf(server, "dead-again"), false);
    ASSERT_TRUE(waitFor([&] { return allConfirmed(server, deadIds); }, 10000));
    for (const std::string& id : deadIds) EXPECT_EQ(confirmationOf(server, id), false) << id;
    EXPECT_EQ(names.queries("morta-0.test"), 1);
    EXPECT_TRUE(dead.connections().empty());
}

// Through the system's look-up: one look-up for each job decides where it goes, and its connection
// looks nothing up (the web printer gets its name in the Host header). A name that never resolved
// in the run is not delivered, with nothing sent; one that resolved before goes to its address
// while the name server no longer knows it (Qt's own look-up keeps an answer found for a minute, so
// the name server is not asked again).
TEST_F(SystemLookUpRelayTest, OneLookUpDecidesWhereAJobGoes) {
    if (!inside) return;
    km::test::HttpPrinterEmulator printer;
    printer.defaultAnswer = km::test::HttpAnswer::ok("<response success=\"true\"/>");
    ASSERT_TRUE(printer.start());
    const std::string address = "cassa.test:" + std::to_string(printer.port());
    const auto receipt = [&](const std::string& id) {
        return indirectJob(id, printerJson("Epson FP", address, "http"),
                           "<printerFiscalReceipt><printRecTotal payment=\"1,20\" /></printerFiscalReceipt>");
    };
    relay(receipt("unknown"));
    EXPECT_EQ(confirmationOf(server, "unknown"), false);
    EXPECT_EQ(printer.connectionCount(), 0);
    EXPECT_TRUE(log.contains(
        "Indirizzo cassa.test della stampante Cucina non trovato: il lavoro unknown non è consegnato"));
    names.answer("cassa.test", {"127.0.0.1"});
    relay(receipt("found"));
    EXPECT_EQ(confirmationOf(server, "found"), true);
    names.answer("cassa.test", {});
    relay(receipt("remembered"));
    EXPECT_EQ(confirmationOf(server, "remembered"), true);
    ASSERT_EQ(printer.requests().size(), 2u);
    for (const QByteArray& request : printer.requests())
        EXPECT_TRUE(request.contains("\r\nHost: " + QByteArray::fromStdString(address) + "\r\n"))
            << request.toStdString();
    EXPECT_EQ(names.queries("cassa.test"), 2);
}
