// Fiscal receipts through the relay, across restarts of the program (a new relay and a new journal
// over the same folder), against printers that lose answers.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QSslSocket>
#include <QTemporaryDir>

#include <unistd.h>
#include <zlib.h>

#include "link/print_relay.h"
#include "relay_jobs.h"
#include "spooler/drivers/rch_print_rt_driver.h"
#include "spooler/fiscal_journal.h"
#include "spooler/platform/async_lock.h"
#include "spooler/platform/certificate_policy.h"
#include "spooler/platform/device_endpoint.h"
#include "spooler/transports/ditron_rest_transport.h"
#include "spooler/transports/ditron_steaming_wec.h"
#include "spooler/transports/ditron_test_support.h"
#include "support/log_capture.h"
#include "support/name_lookup.h"
#include "support/printers/event_loop.h"
#include "support/printers/http_printer_emulator.h"
#include "support/printers/tcp_emulator.h"
#include "support/printers/test_certificates.h"

using km::DateTime;
using km::test::HttpAnswer;
using km::test::indirectJob;
using km::test::printerJson;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kHour = 3600LL * 1000 * 1000;

// An Epson fiscal printer that prints what it gets, unless told to lose the next answer.
class EpsonPrinter {
  public:
    EpsonPrinter() {
        _http.start();
        _http.defaultAnswer = HttpAnswer::ok("<response success=\"true\"/>");
    }
    boost::json::object record() const {
        auto record = printerJson("Epson FP", "127.0.0.1:" + std::to_string(_http.port()), "http");
        record["name"] = name;
        return record;
    }
    // Its name in the shop's configuration.
    std::string name = "Cucina";
    // Takes the next document and closes without answering.
    void loseNextAnswer() {
        HttpAnswer lost;
        lost.closeWithoutAnswer = true;
        _http.enqueue(lost);
    }
    int receipts() const {
        int n = 0;
        for (const QByteArray& request : _http.requests())
            n += request.contains("printerFiscalReceipt") ? 1 : 0;
        return n;
    }
    std::size_t traffic() const { return _http.requests().size(); }

    static inline const std::string kReceipt =
        "<printerFiscalReceipt><printRecTotal payment=\"1,20\" /></printerFiscalReceipt>";

  private:
    km::test::HttpPrinterEmulator _http;
};

const std::vector<std::string> kSale{"VEND REP=1 PRE=1.20 DES='Caffe'", "CHIUS TEND=1"};

class FiscalRelayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        km::LockRegistry::resetForTests();
        km::FileFingerprintStore::setSharedForTests(std::make_shared<km::MemoryFingerprintStore>());
        restart();
    }
    void TearDown() override {
        relay.reset();
        km::FiscalJournal::setSharedForTests(nullptr);
        km::FileFingerprintStore::setSharedForTests(nullptr);
        km::LockRegistry::resetForTests();
    }

    // A new run of the program: a new relay, and the journal read again from the same folder.
    void restart() {
        relay = std::make_unique<km::PrintRelay>();
        auto journal = std::make_shared<km::FiscalJournal>([this] { return file; });
        journal->now = [this] { return clock; };
        km::FiscalJournal::setSharedForTests(journal);
    }
    // True when the relay reports the job printed.
    bool print(const boost::json::object& job) {
        auto task = relay->printIndirectJob(km::IndirectJob::fromJson(job));
        return km::test::resultOf(task);
    }
    // The transport the relay keeps for the printer, made as the server's status request makes it.
    template <class T>
    std::shared_ptr<T> transportOf(const boost::json::object& record) {
        const km::Printer printer = km::Printer::fromJson(record);
        auto asking = relay->printerIndirectStatus(printer.transportHash(), printer);
        km::test::failureOf(asking);
        return std::dynamic_pointer_cast<T>(relay->transportCache().at(printer.transportHash()).transport);
    }
    std::string createdNow() const { return clock.toIso8601(); }
    // A receipt job for the printer, made now.
    boost::json::object receiptNow(const EpsonPrinter& printer, const std::string& id) const {
        return indirectJob(id, printer.record(), EpsonPrinter::kReceipt, createdNow());
    }

    QTemporaryDir dir;
    std::string file = dir.filePath("cv/cv_fiscal_jobs.json").toStdString();
    DateTime clock = DateTime::utc(2024, 3, 1, 13, 0);
    std::unique_ptr<km::PrintRelay> relay;
    km::test::LogCapture log;
};

struct Damage {
    const char* name;
    std::function<void(QByteArray&)> apply;
};

class DamagedJournal : public FiscalRelayTest, public ::testing::WithParamInterface<Damage> {};

// A Ditron printer on its line protocol, with short limits.
class DitronLinePrinter {
  public:
    explicit DitronLinePrinter(std::string lastDocument) {
        _line.start();
        _line.reply("INFO CODICE=1", {"96ABC123\r\n"});
        _line.reply("INFO CODICE=10", {QByteArray::fromStdString(lastDocument + "\r\n")});
    }
    boost::json::object record() const {
        auto record = printerJson("Ditron IT", "127.0.0.1:" + std::to_string(_line.port()), "ditron_stwec");
        record["name"] = name;
        return record;
    }
    // Its name in the shop's configuration.
    std::string name = "Cucina";
    void shorten(km::DitronSteamingWEC& transport) const {
        transport.timing.connect = 500ms;
        transport.timing.beforeCommand = 1ms;
        transport.timing.reply =
            1000ms;  // a wait that a loaded machine meets: the printer emulator is on this thread
        transport.retryPause = 5ms;
    }
    int receipts() const {
        int n = 0;
        for (const QByteArray& line : _line.lines()) n += line.startsWith("CHIUS") ? 1 : 0;
        return n;
    }
    km::test::DitronLineEmulator& line() { return _line; }

  private:
    km::test::DitronLineEmulator _line;
};

struct RestError {
    const char* name;
    std::vector<std::string> rows;
    QByteArray reply;  // to "CLEAR", "RESPRN", the rows and "wecfine"
};

class DitronRestErrorAfterTheClose : public FiscalRelayTest,
                                     public ::testing::WithParamInterface<RestError> {};

}  // namespace

TEST_P(DamagedJournal, NoJobOfBeforeTheDamagePrintsAgainAndNewJobsStillPrint) {
    EpsonPrinter printer;
    const auto job = indirectJob("j-lost", printer.record(), EpsonPrinter::kReceipt, "2024-03-01T12:30:00Z");
    // The receipt leaves and its answer is lost: it may have been printed.
    printer.loseNextAnswer();
    EXPECT_FALSE(print(job));
    EXPECT_EQ(printer.receipts(), 1);

    QFile damaged(QString::fromStdString(file));
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    QByteArray text = damaged.readAll();
    damaged.close();
    GetParam().apply(text);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(text);
    damaged.close();

    // The next run finds the journal damaged; the server sends the job again.
    clock = DateTime::utc(2024, 3, 1, 14, 0);
    restart();
    EXPECT_FALSE(print(job));
    EXPECT_EQ(printer.receipts(), 1);
    EXPECT_TRUE(log.contains("Il registro dei lavori fiscali " + file + " non è leggibile"));
    QFile aside(QString::fromStdString(file + ".damaged-20240301T140000Z"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), text);

    // A job made after the damage was found prints; the old one stays refused in later runs.
    EXPECT_TRUE(
        print(indirectJob("j-new", printer.record(), EpsonPrinter::kReceipt, "2024-03-01T14:05:00Z")));
    EXPECT_EQ(printer.receipts(), 2);
    clock = DateTime::utc(2024, 3, 4, 9, 0);
    restart();
    EXPECT_FALSE(print(job));
    EXPECT_EQ(printer.receipts(), 2);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedJournal,
                         // A last line cut short is a write that a power cut or a kill stopped before its
                         // document left, and no damage; one cut with lines after it is.
                         ::testing::Values(Damage{"CutInItsFirstLine", [](QByteArray& t) { t.truncate(10); }},
                                           Damage{"ALineCutShortWithLinesAfterIt",
                                                  [](QByteArray& t) { t.remove(t.indexOf("\"j\":"), 20); }},
                                           Damage{"FirstByteChanged", [](QByteArray& t) { t[0] = 'x'; }},
                                           Damage{"Emptied", [](QByteArray& t) { t.clear(); }}),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FiscalRelayTest, AnUncertainReceiptIsNeverPrintedAgainWhateverTheTimeOrTheClock) {
    struct Case {
        const char* name;
        // Each resend after a restart, in hours from the first delivery.
        std::vector<std::int64_t> resends;
    };
    const Case cases[] = {
        {"a terminal off over a weekend", {3, 10, 23, 25, 72}},
        {"a clock put 48 h forward", {48}},
        {"a clock put 48 h back, then right", {-48, 1}},
        {"weeks later", {24 * 7 * 5}},
    };
    EpsonPrinter printer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DateTime start = clock;
        const auto job = receiptNow(printer, std::string("j-") + c.name);
        const int before = printer.receipts();
        printer.loseNextAnswer();
        EXPECT_FALSE(print(job));
        for (const std::int64_t hours : c.resends) {
            SCOPED_TRACE(hours);
            clock = start.addMicroseconds(hours * kHour);
            restart();
            EXPECT_FALSE(print(job));
        }
        EXPECT_EQ(printer.receipts(), before + 1);
        clock = start.addMicroseconds(kHour);
    }
}

TEST_F(FiscalRelayTest, AJobIsKnownOnItsOwnPrinterOnly) {
    // Epson: printed on A, the same job id for B (another name and address) is B's to print.
    EpsonPrinter a, b;
    b.name = "Bar";
    EXPECT_TRUE(print(indirectJob("j-1", a.record(), EpsonPrinter::kReceipt)));
    EXPECT_TRUE(print(indirectJob("j-1", b.record(), EpsonPrinter::kReceipt)));
    EXPECT_EQ(a.receipts(), 1);
    EXPECT_EQ(b.receipts(), 1);

    // Ditron: uncertain on A, whose last document was 00420017; B's last document is another
    // printer's and says nothing of the job on A.
    DitronLinePrinter ditronA("00420017"), ditronB("00990001");
    ditronB.name = "Bar";
    ditronA.line().reply("CHIUS", {""});
    for (DitronLinePrinter* p : {&ditronA, &ditronB})
        p->shorten(*transportOf<km::DitronSteamingWEC>(p->record()));
    const std::string sale = km::test::ditronPayload(kSale);
    EXPECT_FALSE(print(indirectJob("j-2", ditronA.record(), sale)));
    EXPECT_EQ(ditronA.receipts(), 1);
    EXPECT_TRUE(print(indirectJob("j-2", ditronB.record(), sale)));
    EXPECT_EQ(ditronB.receipts(), 1);
    EXPECT_EQ(ditronA.receipts(), 1);
}

TEST_P(DitronRestErrorAfterTheClose, CountsAsUncertainAndTheReceiptIsNotSentAgain) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS back end here";
    const auto& identity = km::test::TestCertificates::get();
    if (!identity.available) GTEST_SKIP() << identity.problem;
    km::test::HttpPrinterEmulator printer;
    ASSERT_TRUE(printer.startTls(identity.selfSigned));
    const auto record = printerJson("Ditron IT", "127.0.0.1", "ditron_rest");
    auto transport = transportOf<km::DitronRESTTransport>(record);
    ASSERT_TRUE(transport);
    transport->port = printer.port();
    // The emulator answers at once: the limits only stop a test that hangs, and stay far above
    // what a TLS exchange takes on a busy machine under the sanitizers.
    transport->connectTimeout = 3s;
    transport->answerTimeout = 3s;
    transport->retryPause = 5ms;
    transport->certificatePolicy =
        km::DitronRESTTransport::authoritiesOrFirstSeen(std::make_shared<km::MemoryFingerprintStore>());
    const auto receipts = [&] {
        int n = 0;
        for (const QByteArray& request : printer.requests()) n += request.contains("VEND") ? 1 : 0;
        return n;
    };

    // The last document before the sale, the sale's answer, and the last document asked again.
    printer.enqueue(HttpAnswer::ok("00420017\n"));
    printer.enqueue(HttpAnswer::ok(GetParam().reply));
    printer.enqueue(HttpAnswer::ok("00420018\n"));
    printer.defaultAnswer = HttpAnswer::ok("OK\nOK\nOK\nOK\nOK\nOK\n");
    const auto job = indirectJob("j-rest", record, km::test::ditronPayload(GetParam().rows));
    EXPECT_FALSE(print(job));
    EXPECT_EQ(receipts(), 1);
    // Sent again: the printer's newer last document may be another one, rung up at the till; the
    // sale is not sent again and stays to be checked on the printer.
    EXPECT_FALSE(print(job));
    EXPECT_EQ(receipts(), 1);
    EXPECT_TRUE(log.contains("la stampante ha emesso il documento 00420018, prima era 00420017"));
}

INSTANTIATE_TEST_SUITE_P(Errors, DitronRestErrorAfterTheClose,
                         ::testing::Values(RestError{"OnTheTrailer", kSale, "OK\nOK\nOK\nOK\nERRORE 99\n"},
                                           RestError{"OnARowAfterTheClose",
                                                     {kSale[0], kSale[1], "NOFIS RIGA='Arrivederci'"},
                                                     "OK\nOK\nOK\nOK\nERRORE 12\nOK\n"},
                                           RestError{"OnResprn", kSale, "OK\nERRORE 5\nOK\nOK\nOK\n"}),
                         [](const ::testing::TestParamInfo<RestError>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FiscalRelayTest, AJobThatTheJournalCouldNotTakeLeavesNoTrace) {
    EpsonPrinter printer;
    EXPECT_TRUE(print(indirectJob("j-0", printer.record(), EpsonPrinter::kReceipt)));
    // The journal's place briefly unusable: the receipt does not leave.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(file)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(file)));
    const auto job = indirectJob("j-1", printer.record(), EpsonPrinter::kReceipt);
    EXPECT_FALSE(print(job));
    EXPECT_EQ(printer.receipts(), 1);
    EXPECT_TRUE(log.contains("Lavoro fiscale j-1 non inviato: il registro dei lavori fiscali"));

    // Back again: the job prints once, and a later run knows it printed.
    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(file)));
    EXPECT_TRUE(print(job));
    EXPECT_EQ(printer.receipts(), 2);
    restart();
    const std::size_t traffic = printer.traffic();
    EXPECT_TRUE(print(job));
    EXPECT_EQ(printer.traffic(), traffic);
}

TEST_F(FiscalRelayTest, AJournalFolderOfAnotherUserPrintsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    const QString folder = dir.filePath("cv");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chown(folder.toStdString().c_str(), 65534, 65534), 0);
    EpsonPrinter printer;
    const auto job = indirectJob("j-1", printer.record(), EpsonPrinter::kReceipt, "2024-03-01T13:05:00Z");
    EXPECT_FALSE(print(job));
    EXPECT_EQ(printer.receipts(), 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));

    // The folder ours again, the next run prints the job once.
    ASSERT_EQ(::chown(folder.toStdString().c_str(), ::geteuid(), ::getegid()), 0);
    restart();
    EXPECT_TRUE(print(job));
    EXPECT_EQ(printer.receipts(), 1);
}

TEST_F(FiscalRelayTest, AnEntryThatCanStopASecondReceiptOutlivesAThousandOthers) {
    struct Case {
        const char* name;
        km::FiscalOutcome first;
        // After the thousand, the clock moves on by this many hours and one more job prints.
        std::int64_t later;
    };
    const Case cases[] = {
        {"uncertain, then a thousand uncertain ones", km::FiscalOutcome::uncertain, 0},
        {"printed, then a thousand printed ones and a job a day later", km::FiscalOutcome::printed, 25},
    };
    // Thousands of changes, each flushed to the disk: on a memory file system where there is one.
    QTemporaryDir memory(QStringLiteral("/dev/shm/km-fiscal-XXXXXX"));
    if (memory.isValid()) file = memory.filePath("cv/cv_fiscal_jobs.json").toStdString();
    restart();
    EpsonPrinter printer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DateTime start = clock;
        const auto job = receiptNow(printer, std::string("j-") + c.name);
        if (c.first == km::FiscalOutcome::uncertain) printer.loseNextAnswer();
        EXPECT_EQ(print(job), c.first == km::FiscalOutcome::printed);
        const int receipts = printer.receipts();
        // A thousand more of the same outcome, as many printers' jobs would leave them.
        auto journal = km::FiscalJournal::shared();
        for (int i = 0; i < 1000; ++i) {
            const km::FiscalJournal::Printer other{"", {"10.0.0." + std::to_string(i % 7) + ":80"}};
            const std::string job = "altro-" + std::string(c.name) + std::to_string(i);
            if (c.first == km::FiscalOutcome::uncertain)
                journal->sending(other, job, std::nullopt, "d");
            else
                journal->settle(other, job, c.first);
        }
        clock = start.addMicroseconds(c.later * kHour);
        EXPECT_TRUE(print(receiptNow(printer, std::string("j-after-") + c.name)));
        restart();
        const std::size_t traffic = printer.traffic();
        EXPECT_EQ(print(job), c.first == km::FiscalOutcome::printed);
        EXPECT_EQ(printer.traffic(), traffic);
        EXPECT_EQ(printer.receipts(), receipts + 1);
        clock = start.addMicroseconds(kHour);
    }
    EXPECT_TRUE(
        log.contains("Registro dei lavori fiscali: 1001 lavori di esito incerto da verificare sulla "
                     "stampante; i più vecchi: j-uncertain, then a thousand uncertain ones, altro-"));
}

TEST_F(FiscalRelayTest, ThePrinterUnderAnyAddressTextOfItIsOnePrinter) {
    EpsonPrinter printer;
    const auto at = [&](const std::string& host) {
        auto record = printer.record();
        const std::string address(record.at("address").as_string());
        record["address"] = host + address.substr(address.rfind(':'));
        return record;
    };
    const auto job = indirectJob("j-lost", printer.record(), EpsonPrinter::kReceipt);
    printer.loseNextAnswer();
    EXPECT_FALSE(print(job));
    for (const char* host : {"localhost", "LOCALHOST", "127.000.000.001"}) {
        SCOPED_TRACE(host);
        // The server's record of the printer now reads so; the relay makes it a transport of its own.
        auto again = job;
        again["printer"] = at(host);
        again["job"].as_object()["printer"] = at(host);
        EXPECT_FALSE(print(again));
        restart();
        EXPECT_FALSE(print(again));
    }
    EXPECT_EQ(printer.receipts(), 1);
}

TEST_F(FiscalRelayTest, AJobSentAgainWithAnotherDocumentIsRefusedWithAMessageThatNamesIt) {
    EpsonPrinter printer;
    EXPECT_TRUE(print(indirectJob("R", printer.record(), EpsonPrinter::kReceipt)));
    std::string cornetto = EpsonPrinter::kReceipt;
    cornetto.replace(cornetto.find("1,20"), 4, "1,50");
    EXPECT_FALSE(print(indirectJob("R", printer.record(), cornetto)));
    EXPECT_EQ(printer.receipts(), 1);
    EXPECT_TRUE(
        log.contains("Error delivering job: Lavoro fiscale R rifiutato: il documento è diverso da quello già "
                     "stampato con lo stesso identificativo"));
    EXPECT_TRUE(log.contains("Sending back notification for job: R - false"));
}

TEST_F(FiscalRelayTest, TwoRunsAtOnceOnOneFolderKeepEachOthersJobs) {
    // Two copies of the program on the same work folder (which the start-up lock now refuses): the
    // journal reads the file again before each write, so neither writes the other's jobs away.
    EpsonPrinter printer;
    auto journalOf = [this] {
        auto journal = std::make_shared<km::FiscalJournal>([this] { return file; });
        journal->now = [this] { return clock; };
        return journal;
    };
    auto journalA = journalOf(), journalB = journalOf();
    km::PrintRelay runA, runB;
    const auto printOn = [](km::PrintRelay& run, const boost::json::object& job) {
        auto task = run.printIndirectJob(km::IndirectJob::fromJson(job));
        return km::test::resultOf(task);
    };
    km::FiscalJournal::setSharedForTests(journalB);
    EXPECT_TRUE(printOn(runB, indirectJob("Y0", printer.record(), EpsonPrinter::kReceipt)));
    km::FiscalJournal::setSharedForTests(journalA);
    const auto x = indirectJob("X", printer.record(), EpsonPrinter::kReceipt);
    printer.loseNextAnswer();
    EXPECT_FALSE(printOn(runA, x));
    EXPECT_TRUE(printOn(runB, indirectJob("Y1", printer.record(), EpsonPrinter::kReceipt)));
    EXPECT_EQ(printer.receipts(), 3);

    restart();
    EXPECT_FALSE(print(x));
    EXPECT_EQ(printer.receipts(), 3);
}

TEST_F(FiscalRelayTest, TheJournalOfTheVersionBeforeHoldsOnEveryAddressOfAPrinterWhateverTheDocument) {
    EpsonPrinter printer;
    const std::string address(printer.record().at("address").as_string());
    const std::string port = address.substr(address.rfind(':'));
    // Its entries name the printer by the address text of its record then.
    const std::string covered =
        R"("entries":[{"printer":"localhost)" + port +
        R"(","job":"R","outcome":"printed","time":"2024-03-01T12:00:00.000Z"},{"printer":"localhost)" + port +
        R"(","job":"X","outcome":"uncertain","time":"2024-03-01T12:10:00.000Z"}]})";
    const uLong crc =
        ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(covered.data()), uInt(covered.size()));
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08lx", crc & 0xffffffffUL);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("cv")));
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString("{\"crc32\":\"" + std::string(digits) + "\"," + covered));
    f.close();
    restart();

    // R printed then, whatever its document now (the journal kept no digest), and X perhaps.
    std::string other = EpsonPrinter::kReceipt;
    other.replace(other.find("1,20"), 4, "2,40");
    EXPECT_TRUE(print(indirectJob("R", printer.record(), other)));
    EXPECT_FALSE(print(indirectJob("X", printer.record(), EpsonPrinter::kReceipt)));
    EXPECT_EQ(printer.traffic(), 0u);
    EXPECT_TRUE(log.contains("Lavoro fiscale X: esito della stampa incerto"));
}

// The transports of printers used least recently go once other printers have taken their place; a
// receipt of uncertain outcome then stays unprinted on its printer whatever the server names it by,
// as the journal, not the transport, knows the printer.
TEST_F(FiscalRelayTest, AReceiptOfUncertainOutcomeStaysUnprintedOnceItsTransportHasGone) {
    relay->maxKeptTransports = 2;
    km::test::NameLookup names;
    EpsonPrinter printer;
    printer.name = "Cassa";
    const auto named = [&](const std::string& host) {
        auto record = printer.record();
        const std::string address(record.at("address").as_string());
        record["address"] = host + address.substr(address.rfind(':'));
        return record;
    };
    const auto sent = [&](const std::string& id, const std::string& host) {
        auto job = indirectJob(id, named(host), EpsonPrinter::kReceipt, createdNow());
        job["job"].as_object()["printer"] = named(host);
        return job;
    };
    printer.loseNextAnswer();
    EXPECT_FALSE(print(sent("j-lost", "localhost")));
    EXPECT_EQ(printer.receipts(), 1);

    // Printers named once, where nothing listens.
    km::test::RawPrinterEmulator nobody;
    ASSERT_TRUE(nobody.start(km::test::TcpEmulator::Mode::NotListening));
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(print(indirectJob(
            "j-other-" + std::to_string(n),
            printerJson("Epson FP", "127.0.1." + std::to_string(n) + ":" + std::to_string(nobody.port()),
                        "http"),
            EpsonPrinter::kReceipt, createdNow())));
    EXPECT_FALSE(relay->transportCache().contains(km::Printer::fromJson(named("localhost")).transportHash()));
    EXPECT_LE(relay->transportCache().size(), 2u);

    // Sent again under its host name, which no longer resolves for the journal, and under its address, each
    // time with a name in the shop's configuration that the journal has not seen.
    names.resolves = false;
    printer.name = "Cassa 2";
    EXPECT_FALSE(print(sent("j-lost", "localhost")));
    printer.name = "Cassa 3";
    EXPECT_FALSE(print(sent("j-lost", "127.0.0.1")));
    EXPECT_EQ(printer.receipts(), 1);
    EXPECT_TRUE(print(sent("j-new", "127.0.0.1")));
    EXPECT_EQ(printer.receipts(), 2);
}

namespace {

// A fiscal printer family on its web server: its printer record and a document it prints.
struct WebFamily {
    const char* name;
    const char* type;
    const char* transport;
    std::string document;
    // Its answer to every request (a Custom or RCH printer reads its state first).
    QByteArray answer;
};

boost::json::object webPrinter(const WebFamily& family, const std::string& host, std::uint16_t port) {
    auto record = printerJson(family.type, host + ":" + std::to_string(port), family.transport);
    record["username"] = "cassa";
    record["password"] = "segreta";
    return record;
}

}  // namespace

// A fiscal printer on its web server named under two spellings of its address is one device: one
// receipt at a time on it, one bound for both spellings, one lock for their transports.
TEST_F(FiscalRelayTest, AWebPrinterNamedTwoWaysIsOneDevice) {
    const WebFamily families[] = {
        {"Epson", "Epson FP", "http", EpsonPrinter::kReceipt, "<response success=\"true\"/>"},
        {"Custom", "Custom FP", "custom_webserver",
         "<printerFiscalReceipt><endFiscalReceipt/></printerFiscalReceipt>", "<response success=\"true\"/>"},
        {"RCH", "RCH Print! RT", "rch_webserver", km::RCHPrintRTDriver::document({"=R1/$120", "=T1"}),
         "<Service><Request><ECRStatus><idleState>0</idleState></ECRStatus></Request></Service>"},
    };
    // The first spelling is the one of the first and third job, the second of the second job.
    const std::pair<const char*, const char*> spellings[] = {
        {"127.0.0.1", "localhost"}, {"localhost", "LOCALHOST"}, {"LocalHost", "localhost."}};
    km::test::NameLookup names;
    relay->maxWaitingPerDevice = 1;
    int round = 0;
    for (const WebFamily& family : families) {
        for (const auto& [first, second] : spellings) {
            SCOPED_TRACE(std::string(family.name) + " " + first + " " + second);
            km::LockRegistry::resetForTests();
            km::test::HttpPrinterEmulator printer;
            printer.defaultAnswer = HttpAnswer::ok(family.answer);
            // Two jobs on two devices would be answered at once.
            printer.defaultAnswer.delayMs = 100;
            ASSERT_TRUE(printer.start());
            const std::string id = "r" + std::to_string(++round) + "-";
            const auto job = [&](const std::string& n, const char* host) {
                return km::IndirectJob::fromJson(indirectJob(id + n, webPrinter(family, host, printer.port()),
                                                             family.document, createdNow()));
            };
            auto a = relay->printIndirectJob(job("a", first));
            auto b = relay->printIndirectJob(job("b", second));
            // The printer's bound is one waiting job, whatever its spelling.
            auto c = relay->printIndirectJob(job("c", first));
            EXPECT_FALSE(km::test::resultOf(c));
            EXPECT_TRUE(log.contains("Troppi lavori in attesa della stampante Cucina: il lavoro " + id +
                                     "c non è consegnato"));
            EXPECT_TRUE(km::test::resultOf(a));
            // A name with its final dot is looked up here by the test; the connection asks the system,
            // which may not know it.
            bool printedB = false;
            EXPECT_FALSE(km::test::failureOf(b, printedB));
            if (!std::string_view(second).ends_with('.')) {
                EXPECT_TRUE(printedB);
            }
            EXPECT_EQ(printer.mostUnanswered(), 1);

            const auto& cache = relay->transportCache();
            const auto& one =
                cache.at(km::Printer::fromJson(webPrinter(family, first, printer.port())).transportHash());
            const auto& other =
                cache.at(km::Printer::fromJson(webPrinter(family, second, printer.port())).transportHash());
            EXPECT_EQ(one.device, "127.0.0.1:" + std::to_string(printer.port()));
            EXPECT_EQ(other.device, one.device);
            EXPECT_EQ(one.transport->deviceKey(), one.device);
            EXPECT_EQ(one.transport->lock(), other.transport->lock());
        }
    }
}
