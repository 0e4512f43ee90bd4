// One printer is one device through the relay, whatever its look-ups answer: for every transport
// that talks to a printer on the network, a name whose look-up fails and then resolves, a printer
// named by its number and by a failing name, and a name whose answer changes all reach the printer
// one connection (or one request) at a time, each job connecting where its own look-up said.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QHostAddress>
#include <QSslSocket>
#include <QTemporaryDir>

#include "link/print_relay.h"
#include "relay_jobs.h"
#include "spooler/drivers/rch_print_rt_driver.h"
#include "spooler/fiscal_journal.h"
#include "spooler/platform/async_lock.h"
#include "spooler/platform/certificate_policy.h"
#include "spooler/transports/ditron_rest_transport.h"
#include "spooler/transports/ditron_steaming_wec.h"
#include "spooler/transports/ditron_test_support.h"
#include "support/log_capture.h"
#include "support/name_lookup.h"
#include "support/printers/event_loop.h"
#include "support/printers/http_printer_emulator.h"
#include "support/printers/tcp_emulator.h"
#include "support/printers/test_certificates.h"

using namespace std::chrono_literals;
using km::test::HttpAnswer;

namespace {

// How the transport talks to its printer.
enum class Reached { raw, web, secureWeb, line };

// A printer family of a network transport: its record, a document it prints, and what its
// emulator answers.
struct Family {
    const char* name;
    const char* type;
    const char* transport;
    Reached reached;
    std::string document;
    // A web printer's answer to a request, from its bytes.
    std::function<HttpAnswer(const QByteArray&)> answer;
    // What the delivery of one document sends once, to count the documents that reached the printer.
    QByteArray documentMark;
};

void PrintTo(const Family& family, std::ostream* out) {
    *out << family.name;
}

HttpAnswer answering(QByteArray body, int status = 200) {
    HttpAnswer a = HttpAnswer::ok(std::move(body));
    a.status = status;
    // Long enough for a second exchange, were one under way, to reach the printer meanwhile.
    a.delayMs = 30;
    return a;
}

const std::vector<std::string> kSaleRows{"VEND REP=1 PRE=1.20 DES='Caffe'", "CHIUS TEND=1"};

std::vector<Family> families() {
    const auto always = [](QByteArray body) { return [body](const QByteArray&) { return answering(body); }; };
    return {
        {"RawSocket", "Generic ESC/POS", "socket", Reached::raw, std::string(64 << 10, 'x'), nullptr, {}},
        {"Epson", "Epson FP", "http", Reached::web,
         "<printerFiscalReceipt><printRecTotal payment=\"1,20\" /></printerFiscalReceipt>",
         always("<response success=\"true\"/>"), "printerFiscalReceipt"},
        {"Custom", "Custom FP", "custom_webserver", Reached::web,
         "<printerFiscalReceipt><beginFiscalReceipt/><endFiscalReceipt/></printerFiscalReceipt>",
         always("<response success=\"true\"/>"), "endFiscalReceipt"},
        {"Rch", "RCH Print! RT", "rch_webserver", Reached::web,
         km::RCHPrintRTDriver::document({"=R1/$120", "=T1"}),
         always("<Service><Request><ECRStatus><idleState>0</idleState></ECRStatus></Request></Service>"),
         "=T1"},
        // The receipt's upload is accepted (202); every command answers that no document is open.
        {"Dado", "Axon Dado/Hydra", "axon_webserver", Reached::web, ">///\r\n1/120/(Caffe)\r\n5/1\r\n",
         [](const QByteArray& request) {
             return request.startsWith("POST") ? answering("{}", 202)
                                               : answering("{\"response\":\"1/0/0/0\"}");
         },
         "POST /_fileio"},
        {"DitronLine", "Ditron IT", "ditron_stwec", Reached::line, km::test::ditronPayload(kSaleRows),
         nullptr, "CHIUS"},
        {"DitronRest", "Ditron IT", "ditron_rest", Reached::secureWeb, km::test::ditronPayload(kSaleRows),
         [](const QByteArray& request) {
             if (request.contains("INFO CODICE=10")) return answering("00420017\n");
             if (request.contains("INFO CODICE=1")) return answering("96ABC123\n");
             return answering("OK\nOK\nOK\nOK\nOK\n");
         },
         "CHIUS"},
    };
}

// The family's printer on loopback, at 127.0.0.1 and at 127.0.0.2 on one port.
class FamilyPrinter {
  public:
    explicit FamilyPrinter(const Family& family) : _family(family) {}

    // Why it cannot run here, or none once it listens.
    std::optional<std::string> start() {
        const QHostAddress other("127.0.0.2");
        switch (_family.reached) {
            case Reached::raw:
                _raw.slowReading = km::test::TcpEmulator::SlowReading{16 << 10, 5};
                if (_raw.start() && _raw.alsoListenOn(other)) return std::nullopt;
                break;
            case Reached::line:
                _line.reply("INFO CODICE=1", {"96ABC123\r\n"});
                _line.reply("INFO CODICE=10", {"00420017\r\n"});
                _line.reply("VEND", {"OK\r\n"}, 30);
                if (_line.start() && _line.alsoListenOn(other)) return std::nullopt;
                break;
            case Reached::secureWeb:
                if (!QSslSocket::supportsSsl()) return "Qt has no TLS back end here";
                if (!km::test::TestCertificates::get().available)
                    return km::test::TestCertificates::get().problem;
                _http.answerFor = _family.answer;
                if (_http.startTls(km::test::TestCertificates::get().selfSigned) && _http.alsoListenOn(other))
                    return std::nullopt;
                break;
            case Reached::web:
                _http.answerFor = _family.answer;
                if (_http.start() && _http.alsoListenOn(other)) return std::nullopt;
                break;
        }
        return "the printer's emulator does not listen at 127.0.0.1 and 127.0.0.2";
    }

    std::uint16_t port() const {
        return _family.reached == Reached::raw    ? _raw.port()
               : _family.reached == Reached::line ? _line.port()
                                                  : _http.port();
    }
    // Its record under an address text of the host (the Ditron REST printer at its standard port).
    boost::json::object record(const std::string& host) const {
        const std::string address =
            _family.reached == Reached::secureWeb ? host : host + ":" + std::to_string(port());
        auto record = km::test::printerJson(_family.type, address, _family.transport);
        record["username"] = "cassa";
        record["password"] = "segreta";
        return record;
    }
    // The documents that reached it.
    int documents() const {
        int n = 0;
        if (_family.reached == Reached::raw) {
            for (const auto& c : _raw.connections()) n += c.received.isEmpty() ? 0 : 1;
        } else if (_family.reached == Reached::line) {
            for (const QByteArray& line : _line.lines()) n += line.startsWith(_family.documentMark) ? 1 : 0;
        } else {
            for (const QByteArray& request : _http.requests())
                n += request.contains(_family.documentMark) ? 1 : 0;
        }
        return n;
    }
    // Everything that reached it: connections, or requests.
    std::size_t traffic() const {
        if (_family.reached == Reached::raw) return _raw.connections().size();
        if (_family.reached == Reached::line) return _line.connections().size();
        return _http.requests().size();
    }
    // The most connections that talked to it at once, or requests it held unanswered at once.
    std::size_t mostAtOnce() const {
        if (_family.reached == Reached::raw) return _raw.mostTalkingAtOnce();
        if (_family.reached == Reached::line) return _line.mostTalkingAtOnce();
        return std::size_t(_http.mostUnanswered());
    }
    // The relay makes the transport of a Ditron printer for the record on its first exchange, and
    // the test then shortens its waits (and moves the REST printer's port to the emulator's).
    bool needsItsTransportMade() const {
        return _family.reached == Reached::line || _family.reached == Reached::secureWeb;
    }
    void shorten(km::Transport& transport) const {
        if (auto* line = dynamic_cast<km::DitronSteamingWEC*>(&transport)) {
            line->timing.connect = 3s;
            line->timing.beforeCommand = 1ms;
            line->timing.reply = 3s;
            line->retryPause = 5ms;
        }
        if (auto* rest = dynamic_cast<km::DitronRESTTransport*>(&transport)) {
            rest->port = port();
            rest->connectTimeout = 3s;
            rest->answerTimeout = 3s;
            rest->retryPause = 5ms;
            rest->certificatePolicy = km::DitronRESTTransport::authoritiesOrFirstSeen(
                std::make_shared<km::MemoryFingerprintStore>());
        }
    }

  private:
    const Family& _family;
    km::test::RawPrinterEmulator _raw;
    km::test::DitronLineEmulator _line;
    km::test::HttpPrinterEmulator _http;
};

// A job to the printer under an address text; for a name, what its look-up answers (none: it fails).
struct Step {
    std::string host;
    std::optional<std::string> answer;
    bool printed;
};

struct Scenario {
    const char* name;
    // Each sent and ended before the next.
    std::vector<Step> alone;
    // Then sent at once.
    std::vector<Step> atOnce;
};

const std::string kName = "cassa.test";

const Scenario kScenarios[] = {
    {"failed, then resolved",
     {{kName, std::nullopt, false}},
     {{kName, "127.0.0.1", true}, {kName, std::nullopt, true}, {kName, "127.0.0.1", true}}},
    {"by number, then by a failing name",
     {{kName, std::nullopt, false}},
     {{"127.0.0.1", std::nullopt, true},
      {kName, "127.0.0.1", true},
      {"127.0.0.1", std::nullopt, true},
      {kName, std::nullopt, true}}},
    {"an answer that changes",
     {},
     {{kName, "127.0.0.1", true},
      {kName, "127.0.0.2", true},
      {"127.0.0.2", std::nullopt, true},
      {kName, "127.0.0.1", true}}},
};

class RelayDeviceTest : public ::testing::TestWithParam<Family> {
  protected:
    void SetUp() override {
        km::LockRegistry::resetForTests();
        km::FileFingerprintStore::setSharedForTests(std::make_shared<km::MemoryFingerprintStore>());
        km::FiscalJournal::setSharedForTests(std::make_shared<km::FiscalJournal>(
            [this] { return dir.filePath("cv_fiscal_jobs.json").toStdString(); }));
    }
    void TearDown() override {
        km::FiscalJournal::setSharedForTests(nullptr);
        km::FileFingerprintStore::setSharedForTests(nullptr);
        km::LockRegistry::resetForTests();
    }

    QTemporaryDir dir;
    km::test::LogCapture log;
};

QCoro::Task<> relayInto(km::PrintRelay& relay, boost::json::object job, std::optional<bool>& printed) {
    QCoro::Task<bool> relaying = relay.printIndirectJob(km::IndirectJob::fromJson(job));
    printed = co_await relaying;
}

}  // namespace

TEST_P(RelayDeviceTest, OnePrinterIsOneDeviceWhateverItsLookUpsAnswer) {
    const Family& family = GetParam();
    int round = 0;
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        km::PrintRelay relay;
        km::test::NameLookup names;
        FamilyPrinter printer(family);
        if (const auto why = printer.start()) GTEST_SKIP() << *why;
        if (printer.needsItsTransportMade()) {
            // The name leads to both addresses, which are then one device.
            names.next = {{"127.0.0.1", 0}, {"127.0.0.2", 0}};
            for (const std::string& host :
                 {kName, kName, std::string("127.0.0.1"), std::string("127.0.0.2")}) {
                const km::Printer record = km::Printer::fromJson(printer.record(host));
                auto asking = relay.printerIndirectStatus(record.transportHash(), record);
                km::test::failureOf(asking);
                printer.shorten(*relay.transportCache().at(record.transportHash()).transport);
            }
            // What the name led to is forgotten: a new run of the program, with the transports kept.
            names.restart();
            names.asked.clear();
        }
        const std::string prefix = std::string(family.name) + "-" + std::to_string(++round) + "-";
        const auto jobOf = [&](const Step& step, std::size_t n) {
            return km::test::indirectJob(prefix + std::to_string(n), printer.record(step.host),
                                         family.document);
        };
        const auto answerTo = [&](const Step& step) {
            if (step.host == kName) names.next.push_back({step.answer, 0});
        };
        std::size_t n = 0;
        int printed = 0;
        for (const Step& step : scenario.alone) {
            const std::size_t before = printer.traffic();
            answerTo(step);
            auto relaying = relay.printIndirectJob(km::IndirectJob::fromJson(jobOf(step, n++)));
            EXPECT_EQ(km::test::resultOf(relaying), step.printed);
            printed += step.printed ? 1 : 0;
            // Not delivered with nothing sent.
            if (!step.printed) {
                EXPECT_EQ(printer.traffic(), before);
            }
        }
        std::vector<std::optional<bool>> outcomes(scenario.atOnce.size());
        std::vector<QCoro::Task<>> running;
        for (std::size_t i = 0; i < scenario.atOnce.size(); ++i) {
            answerTo(scenario.atOnce[i]);
            running.push_back(relayInto(relay, jobOf(scenario.atOnce[i], n++), outcomes[i]));
        }
        ASSERT_TRUE(km::test::spinUntil(
            [&] {
                return std::all_of(outcomes.begin(), outcomes.end(),
                                   [](const auto& o) { return o.has_value(); });
            },
            20s));
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            EXPECT_EQ(outcomes[i], scenario.atOnce[i].printed) << i;
            printed += scenario.atOnce[i].printed ? 1 : 0;
        }
        EXPECT_EQ(printer.documents(), printed);
        EXPECT_EQ(printer.mostAtOnce(), 1u);
        // Each job looked its name up once; its connection looked up nothing (the system does not know
        // the name).
        EXPECT_EQ(names.asked.size(),
                  std::size_t(std::count_if(scenario.alone.begin(), scenario.alone.end(),
                                            [](const Step& s) { return s.host == kName; }) +
                              std::count_if(scenario.atOnce.begin(), scenario.atOnce.end(),
                                            [](const Step& s) { return s.host == kName; })));
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, RelayDeviceTest, ::testing::ValuesIn(families()),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.name);
                         });
