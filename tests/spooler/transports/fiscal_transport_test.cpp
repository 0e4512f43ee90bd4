#include "spooler/transports/fiscal_transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "spooler/drivers/rch_print_rt_driver.h"
#include "spooler/platform/async_lock.h"
#include "spooler/platform/certificate_policy.h"
#include "spooler/platform/device_endpoint.h"
#include "spooler/spooler_test_support.h"
#include "spooler/transports/custom_webserver_transport.h"
#include "spooler/transports/dado_fp_webserver_transport.h"
#include "spooler/transports/ditron_rest_transport.h"
#include "spooler/transports/ditron_steaming_wec.h"
#include "spooler/transports/ditron_test_support.h"
#include "spooler/transports/epson_upos_http_transport.h"
#include "spooler/transports/rch_webserver_transport.h"
#include "support/log_capture.h"
#include "support/name_lookup.h"
#include "support/printers/event_loop.h"
#include "support/printers/http_printer_emulator.h"
#include "support/printers/tcp_emulator.h"

using namespace std::chrono_literals;
using km::FiscalJournal;
using km::FiscalOutcome;
using km::FiscalTransport;
using km::test::HttpAnswer;
using km::test::HttpPrinterEmulator;

namespace {

// What the printer does with the receipt the first time it comes.
enum class Scenario {
    printed,         // prints it and answers
    lostButPrinted,  // prints it; its answer is lost
    lostNotPrinted,  // its answer is lost and it did not print it
    refused,         // refuses it, then prints it when it comes again
};

HttpAnswer fiscalAnswer(std::string body, int status = 200) {
    HttpAnswer a = HttpAnswer::ok(QByteArray::fromStdString(body));
    a.status = status;
    return a;
}

HttpAnswer lost(bool hang) {
    HttpAnswer a;
    (hang ? a.hang : a.closeWithoutAnswer) = true;
    return a;
}

// The wait for each answer: an answer that comes is never taken for one that is lost on a loaded
// machine, whose printer emulator, on the test's thread, may answer late; an answer withheld waits
// it out.
constexpr auto kAnswerWait = 600ms;

// The transport with a short wait to connect and for each answer.
template <class T>
std::shared_ptr<FiscalTransport> withShortLimits(std::shared_ptr<T> transport) {
    transport->connectTimeout = 500ms;
    transport->answerTimeout = kAnswerWait;
    return transport;
}

// What a printer that tells its last document answers to one request of a delivery.
struct Answer {
    enum Kind { lastDocument, lost, printed, serial } kind;
    std::string number;  // of the last document
};

// One fiscal printer family: an emulator of its printer and the transports of the runs of the
// program that talk to it, all with short limits.
class Rig {
  public:
    virtual ~Rig() = default;
    // Why the rig cannot run here.
    virtual std::optional<std::string> unavailable() const { return std::nullopt; }
    // Scripts the printer for the receipt's first delivery and for what follows.
    virtual void script(Scenario scenario) = 0;
    // What a printer that tells its last document answers, in turn, to the deliveries that follow.
    virtual void script(const std::vector<struct Answer>& answers) { ADD_FAILURE() << "no last document"; }
    // A transport to the printer at the address text.
    virtual std::shared_ptr<FiscalTransport> transport(const std::string& host) = 0;
    // The job sent again under its id with another document.
    km::PrintJob withAnotherDocument() const {
        km::PrintJob other = job;
        const std::size_t at = other.doc.payload->find("Caffe");
        other.doc.payload->replace(at, 5, "Cornetto");
        return other;
    }
    // The receipts that reached the printer, and everything that did.
    virtual int receipts() const = 0;
    virtual std::size_t traffic() const = 0;

    km::PrintJob job;
};

class HttpRig : public Rig {
  public:
    int receipts() const override {
        int n = 0;
        for (const QByteArray& request : printer.requests()) n += request.contains(marker) ? 1 : 0;
        return n;
    }
    std::size_t traffic() const override { return printer.requests().size(); }

  protected:
    HttpRig(std::string payload, std::string type, QByteArray receiptMarker)
        : marker(std::move(receiptMarker)) {
        printer.start();
        job = km::test::jobWith(std::move(payload), km::Printer({.name = "Cassa", .type = std::move(type)}));
    }
    void enqueue(std::vector<HttpAnswer> answers) {
        for (HttpAnswer& a : answers) printer.enqueue(std::move(a));
    }

    HttpPrinterEmulator printer;
    QByteArray marker;
};

class EpsonRig : public HttpRig {
  public:
    EpsonRig()
        : HttpRig(
              "<printerFiscalReceipt><printRecItem description=\"Caffe\" unitPrice=\"1,20\" />"
              "<printRecTotal payment=\"1,20\" paymentType=\"0\" /></printerFiscalReceipt>",
              "Epson FP", "printerFiscalReceipt") {}
    void script(Scenario s) override {
        const HttpAnswer printed = fiscalAnswer("<response success=\"true\" code=\"\" status=\"2\"/>");
        if (s == Scenario::refused)
            enqueue({fiscalAnswer("<response success=\"false\" code=\"EPTR_REC_EMPTY\" status=\"2\"/>"),
                     printed});
        else
            enqueue({s == Scenario::printed ? printed : lost(true)});
    }
    std::shared_ptr<FiscalTransport> transport(const std::string& host) override {
        return withShortLimits(
            km::EpsonUPOSHTTPTransport::createEpsonUPOSHTTPTransport(host, printer.port()));
    }
};

class CustomRig : public HttpRig {
  public:
    CustomRig()
        : HttpRig(
              "<printerFiscalReceipt><beginFiscalReceipt operator=\"1\" />"
              "<printRecItem description=\"Caffe\" /><endFiscalReceipt operator=\"1\" />"
              "</printerFiscalReceipt>",
              "Custom FP", "beginFiscalReceipt") {}
    void script(Scenario s) override {
        // The reset that precedes a receipt is answered; then the receipt.
        const HttpAnswer done = fiscalAnswer("<response success=\"true\"/>");
        if (s == Scenario::refused)
            enqueue({done, fiscalAnswer("", 500), done, done});
        else
            enqueue({done, s == Scenario::printed ? done : lost(false)});
    }
    std::shared_ptr<FiscalTransport> transport(const std::string& host) override {
        return withShortLimits(km::CustomWebserverTransport::createCustomWebserverTransport(
            host, printer.port(), "cassa", "segreta"));
    }
};

class RchRig : public HttpRig {
  public:
    RchRig() : HttpRig(km::RCHPrintRTDriver::document({"=R1/$120/(Caffe)", "=T1"}), "RCH Print! RT", "=T1") {}
    void script(Scenario s) override {
        // The state asked before the receipt, then the receipt.
        const HttpAnswer ready = fiscalAnswer(
            "<Service><Request><ECRStatus><idleState>0</idleState></ECRStatus></Request></Service>");
        const HttpAnswer done = fiscalAnswer("<Service><Request/></Service>");
        if (s == Scenario::refused)
            enqueue({ready, fiscalAnswer("", 500), ready, done});
        else
            enqueue({ready, s == Scenario::printed ? done : lost(true)});
    }
    std::shared_ptr<FiscalTransport> transport(const std::string& host) override {
        auto t = km::RCHWebserverTransport::createRCHWebserverTransport(host, printer.port());
        t->connectionTimeout = 500ms;
        t->billWaitTimeout = kAnswerWait;
        return t;
    }
};

class DadoRig : public HttpRig {
  public:
    DadoRig() : HttpRig(">///\r\n1/120/(Caffe)\r\n5/1\r\n", "Axon Dado/Hydra", "POST /_fileio") {}
    void script(Scenario s) override {
        const auto response = [](const std::string& text) {
            return fiscalAnswer("{\"response\":\"" + text + "\"}");
        };
        // No document open, and the upload refused (200 in place of 202).
        if (s == Scenario::refused) enqueue({response("1/0/0/0"), fiscalAnswer("")});
        // No document open; the upload accepted; then the result of the upload.
        enqueue({response("1/0/0/0"), fiscalAnswer("", 202)});
        if (s == Scenario::lostButPrinted)
            enqueue({lost(false)});
        else
            enqueue({response("OK"), response("1/0/0/0"), response("0042/0017")});
    }
    std::shared_ptr<FiscalTransport> transport(const std::string& host) override {
        return withShortLimits(
            km::DadoFPWebserverTransport::createDadoFPWebserverTransport(host, printer.port()));
    }
};

const std::vector<std::string> kFiscalSale{"VEND REP=1 PRE=1.20 DES='Caffe'", "CHIUS TEND=1"};

class DitronRestRig : public Rig {
  public:
    DitronRestRig() {
        if (unavailable()) return;
        printer.startTls(km::test::TestCertificates::get().selfSigned);
        job = km::test::jobWith(km::test::ditronPayload(kFiscalSale),
                                km::test::ditronPrinter("Ditron IT", false));
    }
    std::optional<std::string> unavailable() const override {
        if (!QSslSocket::supportsSsl()) return "Qt has no TLS back end here";
        if (!km::test::TestCertificates::get().available) return km::test::TestCertificates::get().problem;
        return std::nullopt;
    }
    void script(Scenario s) override {
        // The printer's last document before the receipt, then the receipt.
        printer.enqueue(fiscalAnswer("00420017\n"));
        // Refused: a row answered with an error; the printer's last document is asked again.
        if (s == Scenario::refused)
            enqueue({fiscalAnswer("OK\nOK\nOK\nERRORE 12\n"), fiscalAnswer("00420017\n")});
        if (s == Scenario::printed || s == Scenario::refused) {
            enqueue(
                {fiscalAnswer("OK\nOK\nOK\nOK\n"), fiscalAnswer("96ABC123\n"), fiscalAnswer("00420018\n")});
            return;
        }
        printer.enqueue(lost(true));
        if (s == Scenario::lostButPrinted) {
            printer.enqueue(fiscalAnswer("00420018\n"));
            return;
        }
        // Asked again, the printer still has the same last document: the receipt is sent again.
        enqueue({fiscalAnswer("00420017\n"), fiscalAnswer("00420017\n"), fiscalAnswer("OK\nOK\nOK\nOK\n"),
                 fiscalAnswer("96ABC123\n"), fiscalAnswer("00420018\n")});
    }
    void script(const std::vector<Answer>& answers) override {
        for (const Answer& a : answers) {
            if (a.kind == Answer::lastDocument) printer.enqueue(fiscalAnswer(a.number + "\n"));
            if (a.kind == Answer::lost) printer.enqueue(lost(true));
            if (a.kind == Answer::printed) printer.enqueue(fiscalAnswer("OK\nOK\nOK\nOK\n"));
            if (a.kind == Answer::serial) printer.enqueue(fiscalAnswer("96ABC123\n"));
        }
    }
    std::shared_ptr<FiscalTransport> transport(const std::string& host) override {
        auto t = km::DitronRESTTransport::createDitronRESTTransport(host);
        t->port = printer.port();
        t->connectTimeout = 2s;
        t->answerTimeout = kAnswerWait;
        t->retryPause = 5ms;
        t->certificatePolicy = km::DitronRESTTransport::authoritiesOrFirstSeen(pins);
        return t;
    }
    int receipts() const override {
        int n = 0;
        for (const QByteArray& request : printer.requests()) n += request.contains("VEND") ? 1 : 0;
        return n;
    }
    std::size_t traffic() const override { return printer.requests().size(); }

  private:
    void enqueue(std::vector<HttpAnswer> answers) {
        for (HttpAnswer& a : answers) printer.enqueue(std::move(a));
    }
    HttpPrinterEmulator printer;
    std::shared_ptr<km::FingerprintStore> pins = std::make_shared<km::MemoryFingerprintStore>();
};

class DitronLineRig : public Rig {
  public:
    DitronLineRig() {
        printer.start();
        job = km::test::jobWith(km::test::ditronPayload(kFiscalSale),
                                km::test::ditronPrinter("Ditron IT", false));
    }
    void script(Scenario s) override {
        // The printer's last document: before the receipt, when asked again, and after it.
        if (s == Scenario::lostNotPrinted)
            printer.reply("INFO CODICE=10", {"00420017\r\n", "00420017\r\n", "00420017\r\n", "00420018\r\n"});
        else if (s == Scenario::refused)
            printer.reply("INFO CODICE=10", {"00420017\r\n", "00420017\r\n", "00420018\r\n"});
        else
            printer.reply("INFO CODICE=10", {"00420017\r\n", "00420018\r\n"});
        printer.reply("INFO CODICE=1", {"96ABC123\r\n"});
        // The closing of the receipt: its answer never comes the first time.
        if (s == Scenario::lostButPrinted) printer.reply("CHIUS", {""});
        if (s == Scenario::lostNotPrinted) printer.reply("CHIUS", {"", "OK\r\n"});
        if (s == Scenario::refused) printer.reply("CHIUS", {"ERRORE 12\r\n", "OK\r\n"});
    }
    // The line protocol asks the serial number on its own rule: its answer is always there.
    void script(const std::vector<Answer>& answers) override {
        std::vector<QByteArray> numbers, closings;
        for (const Answer& a : answers) {
            if (a.kind == Answer::lastDocument)
                numbers.push_back(QByteArray::fromStdString(a.number + "\r\n"));
            if (a.kind == Answer::lost) closings.push_back("");
            if (a.kind == Answer::printed) closings.push_back("OK\r\n");
        }
        if (!numbers.empty()) printer.reply("INFO CODICE=10", numbers);
        printer.reply("INFO CODICE=1", {"96ABC123\r\n"});
        if (!closings.empty()) printer.reply("CHIUS", closings);
    }
    std::shared_ptr<FiscalTransport> transport(const std::string& host) override {
        auto t = km::DitronSteamingWEC::createDitronStreamingWECTransport(host, printer.port());
        t->timing.connect = 500ms;
        t->timing.beforeCommand = 1ms;
        t->timing.reply = kAnswerWait;
        t->retryPause = 5ms;
        return t;
    }
    int receipts() const override {
        int n = 0;
        for (const QByteArray& line : printer.lines()) n += line.startsWith("CHIUS") ? 1 : 0;
        return n;
    }
    std::size_t traffic() const override { return printer.lines().size(); }

  private:
    km::test::DitronLineEmulator printer;
};

struct Family {
    const char* name;
    std::function<std::unique_ptr<Rig>()> make;
    // The printer tells its last fiscal document.
    bool tells;
};

template <class R>
Family family(const char* name, bool tells) {
    return {name, [] { return std::make_unique<R>(); }, tells};
}

const Family kFamilies[] = {
    family<EpsonRig>("Epson", false),
    family<CustomRig>("Custom", false),
    family<RchRig>("RCH", false),
    family<DadoRig>("Dado", false),
    family<DitronLineRig>("DitronLine", true),
    family<DitronRestRig>("DitronREST", true),
};

class FiscalFamilyTest : public ::testing::Test {
  protected:
    void start(const Family& family) {
        km::LockRegistry::resetForTests();
        rig = family.make();
        if (const auto why = rig->unavailable()) GTEST_SKIP() << *why;
    }
    void TearDown() override { km::LockRegistry::resetForTests(); }

    // The journal as a run of the program finds it.
    std::shared_ptr<FiscalJournal> journal() const {
        return std::make_shared<FiscalJournal>(
            [this] { return dir.filePath("cv_fiscal_jobs.json").toStdString(); });
    }
    // The transport of a new run of the program, to the printer at the address text.
    std::shared_ptr<FiscalTransport> transportOfARun(const std::string& host = "127.0.0.1") {
        auto t = rig->transport(host);
        t->journal = journal();
        auto naming = t->printerKey();
        printer = km::test::resultOf(naming);
        return t;
    }
    std::optional<FiscalOutcome> recorded() const {
        const auto entry = journal()->find({"", {printer}}, rig->job.id);
        return entry ? std::optional(entry->outcome) : std::nullopt;
    }

    QTemporaryDir dir;
    km::test::LogCapture log;
    std::unique_ptr<Rig> rig;
    // The printer as the journal knows it.
    std::string printer;
};

class EachFiscalFamily : public FiscalFamilyTest, public ::testing::WithParamInterface<Family> {
  protected:
    void SetUp() override { start(GetParam()); }
};

struct LostAnswer {
    Family family;
    bool printed;
};

class EachFiscalFamilyLosingAnAnswer : public FiscalFamilyTest,
                                       public ::testing::WithParamInterface<LostAnswer> {
  protected:
    void SetUp() override { start(GetParam().family); }
};

std::vector<LostAnswer> lostAnswers() {
    std::vector<LostAnswer> cases;
    for (const Family& f : kFamilies) {
        cases.push_back({f, true});
        // Only a printer that tells its last document can tell a receipt it did not print.
        if (f.tells) cases.push_back({f, false});
    }
    return cases;
}

// A job sent again with another document, after a first delivery of the scenario.
struct ChangedDocument {
    Family family;
    Scenario first;
};

class AnotherDocumentUnderTheId : public FiscalFamilyTest,
                                  public ::testing::WithParamInterface<ChangedDocument> {
  protected:
    void SetUp() override { start(GetParam().family); }
};

std::vector<ChangedDocument> changedDocuments() {
    std::vector<ChangedDocument> cases;
    for (const Family& f : kFamilies)
        if (std::string_view(f.name) == "Epson" || std::string_view(f.name) == "DitronLine")
            for (const Scenario first : {Scenario::lostButPrinted, Scenario::refused})
                cases.push_back({f, first});
    return cases;
}

// A job whose answer was lost, and what came to the printer before the server sent it again.
struct Meanwhile {
    const char* name;
    // The job's own delivery and, after it, the other job's (none: no other job).
    std::vector<Answer> job, other;
    // The printer's last document when the job comes again, and whether the program ran again.
    std::string atResend;
    bool restart = false;
};

// The refusal of a job of uncertain outcome after which the printer made a newer document.
std::string newerDocument(const std::string& id, const std::string& last, const std::string& before) {
    return "Lavoro fiscale " + id +
           ": esito della stampa incerto (dopo il suo invio la stampante ha emesso il documento " + last +
           ", prima era " + before +
           "); il lavoro non viene stampato di nuovo: verificare sulla stampante se il documento " + last +
           " è quello del lavoro";
}

struct TellingCase {
    Family family;
    Meanwhile meanwhile;
};

class WhatTheLastDocumentTells : public FiscalFamilyTest, public ::testing::WithParamInterface<TellingCase> {
  protected:
    void SetUp() override { start(GetParam().family); }
};

std::vector<TellingCase> tellingCases() {
    const std::vector<Answer> lostSale{{Answer::lastDocument, "00420017"}, {Answer::lost, ""}};
    const std::vector<Answer> otherSale{{Answer::lastDocument, "00420017"},
                                        {Answer::printed, ""},
                                        {Answer::serial, ""},
                                        {Answer::lastDocument, "00420018"}};
    const Meanwhile cases[] = {
        // The job's own receipt, or one rung up at the till or through another relay: the printer
        // tells the number alone.
        {"TheNumberMovedByOne", lostSale, {}, "00420018", false},
        {"TheNumberMovedByOneAndARestart", lostSale, {}, "00420018", true},
        {"AnotherJobPrintedSince", lostSale, otherSale, "00420018", false},
        {"AnotherJobPrintedSinceAndARestart", lostSale, otherSale, "00420018", true},
        {"TheNumberMovedByTwo", lostSale, {}, "00420019", false},
    };
    std::vector<TellingCase> all;
    for (const Family& f : kFamilies)
        if (f.tells)
            for (const Meanwhile& m : cases)
                // The journal keeps what went to the printer across runs whatever the family.
                if (!m.restart || std::string_view(f.name) == "DitronLine") all.push_back({f, m});
    return all;
}

}  // namespace

TEST_P(EachFiscalFamily, AJobAlreadyPrintedIsConfirmedWithoutBeingSentAgain) {
    rig->script(Scenario::printed);
    auto t = transportOfARun();
    // The job and, while it is on its way, the same job once more: one receipt.
    auto first = t->deliver(rig->job);
    auto again = t->deliver(rig->job);
    EXPECT_TRUE(km::test::resultOf(first));
    EXPECT_TRUE(km::test::resultOf(again));
    EXPECT_EQ(rig->receipts(), 1);
    EXPECT_EQ(recorded(), FiscalOutcome::printed);

    // The server sends it again after a restart: confirmed, and nothing reaches the printer.
    const std::size_t traffic = rig->traffic();
    auto restarted = transportOfARun();
    auto later = restarted->deliver(rig->job);
    EXPECT_TRUE(km::test::resultOf(later));
    EXPECT_EQ(rig->traffic(), traffic);
    EXPECT_EQ(
        log.count("Lavoro fiscale " + rig->job.id + " già stampato: confermato senza inviarlo di nuovo"), 2);
}

TEST_P(EachFiscalFamily, AReceiptThePrinterRefusedIsPrintedWhenItComesAgain) {
    rig->script(Scenario::refused);
    auto t = transportOfARun();
    auto first = t->deliver(rig->job);
    EXPECT_FALSE(km::test::resultOf(first));
    EXPECT_EQ(rig->receipts(), 1);
    EXPECT_EQ(recorded(), FiscalOutcome::notSent);
    auto again = t->deliver(rig->job);
    EXPECT_TRUE(km::test::resultOf(again));
    EXPECT_EQ(rig->receipts(), 2);
    EXPECT_EQ(recorded(), FiscalOutcome::printed);
}

TEST_P(EachFiscalFamilyLosingAnAnswer, NeverPrintsASecondReceiptWhenTheServerSendsTheJobAgain) {
    const LostAnswer& c = GetParam();
    rig->script(c.printed ? Scenario::lostButPrinted : Scenario::lostNotPrinted);
    // The answer is lost after the receipt has left: not confirmed as printed, and recorded so.
    auto t = transportOfARun();
    auto first = t->deliver(rig->job);
    EXPECT_FALSE(km::test::resultOf(first));
    EXPECT_EQ(rig->receipts(), 1);
    EXPECT_EQ(recorded(), FiscalOutcome::uncertain);

    // The server sends the same job again (here after a restart of the program).
    auto restarted = transportOfARun();
    auto again = restarted->deliver(rig->job);
    if (c.family.tells && !c.printed) {
        // The printer's last document is the same: the receipt was not printed, and prints now.
        EXPECT_TRUE(km::test::resultOf(again));
        EXPECT_EQ(rig->receipts(), 2);
        EXPECT_EQ(recorded(), FiscalOutcome::printed);
        EXPECT_TRUE(log.contains("la stampante non ha emesso nuovi documenti (00420017)"));
        return;
    }
    if (c.family.tells) {
        // A newer document may be another one: not printed again, and the refusal names it.
        EXPECT_EQ(km::test::messageOf<km::UncertainPrintError>(km::test::failureOf(again)),
                  newerDocument(rig->job.id, "00420018", "00420017"));
        EXPECT_EQ(rig->receipts(), 1);
        EXPECT_EQ(recorded(), FiscalOutcome::uncertain);
        return;
    }
    // It cannot be told: not printed again, and the outcome is left to be checked on the printer.
    const std::string check =
        "Lavoro fiscale " + rig->job.id +
        ": esito della stampa incerto (la risposta della stampante è andata persa dopo "
        "l'invio); il lavoro non viene stampato di nuovo: verificare sulla stampante se il "
        "documento è stato emesso";
    EXPECT_EQ(km::test::messageOf<km::UncertainPrintError>(km::test::failureOf(again)), check);
    auto more = restarted->deliver(rig->job);
    EXPECT_NE(km::test::failureOf(more), nullptr);
    EXPECT_EQ(rig->receipts(), 1);
    EXPECT_EQ(recorded(), FiscalOutcome::uncertain);
    EXPECT_EQ(log.count(check), 3);
}

INSTANTIATE_TEST_SUITE_P(Families, EachFiscalFamily, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Families, EachFiscalFamilyLosingAnAnswer, ::testing::ValuesIn(lostAnswers()),
                         [](const ::testing::TestParamInfo<LostAnswer>& info) {
                             return std::string(info.param.family.name) +
                                    (info.param.printed ? "Printed" : "NotPrinted");
                         });

TEST_P(EachFiscalFamily, AnotherDocumentUnderTheIdOfAPrintedJobIsNeitherPrintedNorConfirmed) {
    rig->script(Scenario::printed);
    auto t = transportOfARun();
    auto first = t->deliver(rig->job);
    EXPECT_TRUE(km::test::resultOf(first));
    const std::size_t traffic = rig->traffic();
    const std::string refusal =
        "Lavoro fiscale " + rig->job.id +
        " rifiutato: il documento è diverso da quello già stampato con lo stesso "
        "identificativo; non viene né stampato né confermato: verificare il lavoro sul "
        "gestionale";
    // The server sends the id again with another document, in this run and in the next.
    auto again = t->deliver(rig->withAnotherDocument());
    EXPECT_EQ(km::test::messageOf<km::ChangedDocumentError>(km::test::failureOf(again)), refusal);
    auto restarted = transportOfARun();
    auto later = restarted->deliver(rig->withAnotherDocument());
    EXPECT_EQ(km::test::messageOf<km::ChangedDocumentError>(km::test::failureOf(later)), refusal);
    EXPECT_EQ(rig->traffic(), traffic);
    EXPECT_EQ(log.count(refusal), 2);
    // Its own document is still the job's.
    auto same = restarted->deliver(rig->job);
    EXPECT_TRUE(km::test::resultOf(same));
    EXPECT_EQ(rig->traffic(), traffic);
    EXPECT_EQ(rig->receipts(), 1);
}

TEST_P(AnotherDocumentUnderTheId, OfAJobThatMayHavePrintedIsRefusedAndOfOneNotSentPrints) {
    rig->script(GetParam().first);
    auto t = transportOfARun();
    auto first = t->deliver(rig->job);
    EXPECT_FALSE(km::test::resultOf(first));
    const std::size_t traffic = rig->traffic();
    auto again = t->deliver(rig->withAnotherDocument());
    if (GetParam().first == Scenario::refused) {
        // Nothing printed under the id: the new document is the job's.
        EXPECT_TRUE(km::test::resultOf(again));
        EXPECT_EQ(rig->receipts(), 2);
        EXPECT_EQ(recorded(), FiscalOutcome::printed);
        EXPECT_EQ(journal()->find({"", {printer}}, rig->job.id)->digest,
                  FiscalTransport::digestOf(*rig->withAnotherDocument().doc.payload));
        return;
    }
    EXPECT_EQ(
        km::test::messageOf<km::ChangedDocumentError>(km::test::failureOf(again)),
        "Lavoro fiscale " + rig->job.id +
            " rifiutato: il documento è diverso da quello forse già stampato con lo stesso identificativo; "
            "non viene né stampato né confermato: verificare il lavoro sul gestionale");
    EXPECT_EQ(rig->traffic(), traffic);
    EXPECT_EQ(rig->receipts(), 1);
    EXPECT_EQ(recorded(), FiscalOutcome::uncertain);
}

TEST_P(EachFiscalFamily, AResendThroughAnotherAddressTextOfThePrinterIsTheSameJob) {
    rig->script(Scenario::lostButPrinted);
    auto t = transportOfARun("127.0.0.1");
    auto first = t->deliver(rig->job);
    EXPECT_FALSE(km::test::resultOf(first));
    // The printer's record now names it by another text (a name, after a change of address).
    auto renamed = transportOfARun("localhost");
    auto again = renamed->deliver(rig->job);
    if (GetParam().tells)
        EXPECT_EQ(km::test::messageOf<km::UncertainPrintError>(km::test::failureOf(again)),
                  newerDocument(rig->job.id, "00420018", "00420017"));
    else
        EXPECT_NE(km::test::messageOf<km::UncertainPrintError>(km::test::failureOf(again)), "no error");
    EXPECT_EQ(rig->receipts(), 1);
}

namespace {

// How the printer's name resolves at the first delivery and at the one after a restart.
struct Resolving {
    const char* name;
    std::string first;
    int firstLateMs;
    std::string again;
    int againLateMs;
    // The printer of the job sent again: its address text and its name in the configuration.
    std::string host, printer;
    int receipts;
};

}  // namespace

TEST_P(EachFiscalFamily, APrinterKnownByNameIsOnePrinterHoweverTheNameResolves) {
    // Past the transport's limit of 50 ms.
    const int late = 300;
    const Resolving cases[] = {
        {"a new address after a restart", "127.0.0.2", 0, "127.0.0.3", 0, "localhost", "Cassa", 1},
        {"the first look-up runs out", "127.0.0.2", late, "127.0.0.2", 0, "localhost", "Cassa", 1},
        {"the look-up of the resend runs out", "127.0.0.2", 0, "127.0.0.2", late, "localhost", "Cassa", 1},
        {"both run out", "127.0.0.2", late, "127.0.0.3", late, "localhost", "Cassa", 1},
        // Another printer (another name and address) under the same id prints there.
        {"another printer", "127.0.0.2", 0, "", 0, "127.0.0.1", "Bar", 2},
    };
    for (const Resolving& c : cases) {
        SCOPED_TRACE(c.name);
        start(GetParam());
        QFile::remove(dir.filePath("cv_fiscal_jobs.json"));
        km::test::NameLookup lookup;
        lookup.address = c.first;
        lookup.lateMs = c.firstLateMs;
        // The receipt leaves for the printer "Cassa" at "localhost"; its answer is lost.
        rig->script(Scenario::lostButPrinted);
        auto t = rig->transport("localhost");
        t->journal = journal();
        t->resolveLimit = 50ms;
        auto first = t->deliver(rig->job);
        EXPECT_FALSE(km::test::resultOf(first));
        ASSERT_EQ(rig->receipts(), 1);

        lookup.restart();
        lookup.address = c.again;
        lookup.lateMs = c.againLateMs;
        auto restarted = rig->transport(c.host);
        restarted->journal = journal();
        restarted->resolveLimit = 50ms;
        km::PrintJob job = rig->job;
        job.printer.name = c.printer;
        // The other printer takes the receipt.
        if (c.receipts == 2) rig->script(Scenario::printed);
        auto again = restarted->deliver(job);
        const std::exception_ptr failure = km::test::failureOf(again);
        if (c.receipts == 1) {
            EXPECT_NE(km::test::messageOf<km::UncertainPrintError>(failure), "no error");
        }
        EXPECT_EQ(rig->receipts(), c.receipts);
    }
}

TEST_P(WhatTheLastDocumentTells, ANewerDocumentNeverConfirmsAnUncertainJobByItself) {
    const Meanwhile& c = GetParam().meanwhile;
    std::vector<Answer> answers = c.job;
    answers.insert(answers.end(), c.other.begin(), c.other.end());
    answers.push_back({Answer::lastDocument, c.atResend});
    rig->script(answers);
    auto t = transportOfARun();
    auto first = t->deliver(rig->job);
    EXPECT_FALSE(km::test::resultOf(first));
    EXPECT_EQ(recorded(), FiscalOutcome::uncertain);
    if (!c.other.empty()) {
        km::PrintJob other = rig->job;
        other.id = "altro-lavoro";
        auto printing = t->deliver(other);
        EXPECT_TRUE(km::test::resultOf(printing));
    }
    const int receipts = rig->receipts();
    if (c.restart) t = transportOfARun();
    auto again = t->deliver(rig->job);
    const std::string refusal = newerDocument(rig->job.id, c.atResend, "00420017");
    EXPECT_EQ(km::test::messageOf<km::UncertainPrintError>(km::test::failureOf(again)), refusal);
    EXPECT_EQ(recorded(), FiscalOutcome::uncertain);
    EXPECT_EQ(rig->receipts(), receipts);
}

INSTANTIATE_TEST_SUITE_P(Families, AnotherDocumentUnderTheId, ::testing::ValuesIn(changedDocuments()),
                         [](const ::testing::TestParamInfo<ChangedDocument>& info) {
                             return std::string(info.param.family.name) +
                                    (info.param.first == Scenario::refused ? "NotSent" : "Uncertain");
                         });

INSTANTIATE_TEST_SUITE_P(Families, WhatTheLastDocumentTells, ::testing::ValuesIn(tellingCases()),
                         [](const ::testing::TestParamInfo<TellingCase>& info) {
                             return std::string(info.param.family.name) + info.param.meanwhile.name;
                         });
