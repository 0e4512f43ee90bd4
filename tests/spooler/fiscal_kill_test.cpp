// A fiscal job in a process of its own (km_fiscal_job_helper), killed at each step of the job and
// run again on the same folder: whatever the step, the printer makes at most one receipt, and the
// run after says what became of it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "foundation/json.h"
#include "spooler/fiscal_journal.h"
#include "spooler/spooler_test_support.h"
#include "spooler/transports/ditron_test_support.h"
#include "support/printers/event_loop.h"
#include "support/printers/http_printer_emulator.h"
#include "support/printers/tcp_emulator.h"

namespace {

// Where the first run dies.
enum class Step {
    beforeTheEntry,      // before the job's entry is written
    entryCutShort,       // in the middle of the write of its entry's line
    entryOnDisk,         // its entry on the disk, the document not sent
    atThePrinter,        // the document at the printer, which has not answered
    answerIn,            // the printer answered; the outcome not written
    outcomeOnDisk,       // the outcome on the disk
    wholeWriteCutShort,  // the journal of the version before written again in this form, before
                         // the new file takes its place
};

struct KillCase {
    const char* name;
    Step step;
    // The receipts after the run again, and how that run ends (0 printed, 2 refused as uncertain),
    // for an Epson receipt and a Ditron sale (whose printer tells its last document).
    int epsonReceipts, epsonEnd, ditronEnd;
};

const KillCase kKillCases[] = {
    {"BeforeTheEntry", Step::beforeTheEntry, 1, 0, 0},
    {"EntryCutShort", Step::entryCutShort, 1, 0, 0},
    {"EntryOnDisk", Step::entryOnDisk, 0, 2, 0},
    // The printer made a newer document, which may be another rung up at the till.
    {"AtThePrinter", Step::atThePrinter, 1, 2, 2},
    {"AnswerIn", Step::answerIn, 1, 2, 2},
    {"OutcomeOnDisk", Step::outcomeOnDisk, 1, 0, 0},
    {"WholeWriteCutShort", Step::wholeWriteCutShort, 1, 0, 0},
};

// The helper's argument that kills it at the step; none where the test kills it.
std::optional<QString> deathAt(Step step) {
    switch (step) {
        case Step::beforeTheEntry:
            return QStringLiteral("write:1");
        case Step::entryCutShort:
            return QStringLiteral("cut:1");
        case Step::entryOnDisk:
        case Step::wholeWriteCutShort:
            return QStringLiteral("sync:1");
        case Step::answerIn:
            return QStringLiteral("write:2");
        case Step::outcomeOnDisk:
            return QStringLiteral("sync:2");
        case Step::atThePrinter:
            return std::nullopt;
    }
    return std::nullopt;
}

// Runs of the program for one fiscal job on one folder.
class FiscalJobRuns : public ::testing::Test {
  protected:
    // A run of the program for the job; true once it has started.
    bool run(QProcess& process, const km::Printer& printer, const km::PrintJob& job,
             std::optional<QString> death) {
        QStringList arguments{QString::fromStdString(file),
                              QString::fromStdString(km::json::serialize(printer.toJson())),
                              QString::fromStdString(km::json::serialize(job.toJson()))};
        if (death) arguments << *death;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KM_FISCAL_JOB_HELPER), arguments);
        return process.waitForStarted(30000);
    }
    bool ended(QProcess& process) {
        return km::test::spinUntil([&] { return process.state() == QProcess::NotRunning; },
                                   std::chrono::seconds(60));
    }
    // The run again on the same folder: how it ended.
    int runAgain(const km::Printer& printer, const km::PrintJob& job) {
        QProcess again;
        EXPECT_TRUE(run(again, printer, job, std::nullopt));
        EXPECT_TRUE(ended(again));
        said = again.readAll().toStdString();
        return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : -1;
    }
    // A printer's host name as the shop's resolver answers it, for the runs to come: it resolves to
    // the loopback address after so many milliseconds.
    void resolving(const QString& name, int afterMs) {
        environment.insert(QStringLiteral("KM_TEST_LOOPBACK_NAME"), name);
        environment.insert(QStringLiteral("KM_TEST_LOOKUP_MS"), QString::number(afterMs));
    }
    QStringList temporaryFiles() const {
        return QDir(dir.filePath("cv")).entryList({"cv_fiscal_jobs.json.??????"}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir dir;
    std::string file = dir.filePath("cv/cv_fiscal_jobs.json").toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::string said;
};

class FiscalJobKilled : public FiscalJobRuns, public ::testing::WithParamInterface<KillCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath("cv")));
        if (GetParam().step == Step::wholeWriteCutShort) {
            // The journal of the version before, with another job.
            QFile f(QString::fromStdString(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(R"({"jobs":{"altro":{"outcome":"printed","time":"2024-03-05T11:00:00Z"}}})");
        } else {
            // This form, with another job: the job's changes are lines added to it.
            km::FiscalJournal earlier([this] { return file; });
            ASSERT_EQ(earlier.settle({"", {"10.9.9.9:80"}}, "altro", km::FiscalOutcome::printed),
                      std::nullopt);
        }
    }

    // The first run, killed at the step; `arrived` tells when the document is at the printer.
    void killedRun(const km::Printer& printer, const km::PrintJob& job,
                   const std::function<bool()>& arrived) {
        QProcess first;
        ASSERT_TRUE(run(first, printer, job, deathAt(GetParam().step)));
        if (GetParam().step == Step::atThePrinter) {
            ASSERT_TRUE(km::test::spinUntil(arrived, std::chrono::seconds(60)));
            first.kill();
        }
        ASSERT_TRUE(ended(first));
        EXPECT_EQ(first.exitStatus(), QProcess::CrashExit) << first.readAll().toStdString();
    }
};

// The printer of an Epson receipt, and its receipts as the printer counts them.
km::Printer epsonPrinterAt(const std::string& address) {
    return km::Printer({.name = "Cassa", .type = "Epson FP", .address = address, .transport = "http"});
}

km::PrintJob epsonReceipt(const km::Printer& printer) {
    return km::test::jobWith(
        "<printerFiscalReceipt><printRecItem description=\"Caffe\" unitPrice=\"1,20\" "
        "/></printerFiscalReceipt>",
        printer);
}

int epsonReceipts(const km::test::HttpPrinterEmulator& epson) {
    int n = 0;
    for (const QByteArray& request : epson.requests()) n += request.contains("printerFiscalReceipt") ? 1 : 0;
    return n;
}

}  // namespace

TEST_P(FiscalJobKilled, AnEpsonReceiptPrintsAtMostOnce) {
    km::test::HttpPrinterEmulator epson;
    ASSERT_TRUE(epson.start());
    epson.defaultAnswer = km::test::HttpAnswer::ok("<response success=\"true\" code=\"\" status=\"2\"/>");
    if (GetParam().step == Step::atThePrinter) {
        km::test::HttpAnswer never;
        never.hang = true;
        epson.enqueue(never);
    }
    const km::Printer printer = epsonPrinterAt("127.0.0.1:" + std::to_string(epson.port()));
    const km::PrintJob job = epsonReceipt(printer);
    const auto receipts = [&] { return epsonReceipts(epson); };
    killedRun(printer, job, [&] { return receipts() == 1; });
    const std::size_t traffic = epson.requests().size();
    EXPECT_EQ(runAgain(printer, job), GetParam().epsonEnd) << said;
    EXPECT_EQ(receipts(), GetParam().epsonReceipts);
    if (GetParam().epsonEnd == 2) {
        EXPECT_NE(said.find("esito della stampa incerto"), std::string::npos) << said;
        EXPECT_EQ(epson.requests().size(), traffic);
    }
    if (GetParam().step == Step::outcomeOnDisk) {
        EXPECT_EQ(epson.requests().size(), traffic);
    }
    EXPECT_EQ(temporaryFiles(), QStringList());
}

TEST_P(FiscalJobKilled, ADitronSaleIsPrintedOnceAndThePrinterTellsWhetherItWas) {
    km::test::DitronLineEmulator ditron;
    ASSERT_TRUE(ditron.start());
    // The printer's last document, as each step leaves the printer: before the sale, and after it
    // once it took the closing row.
    std::vector<QByteArray> numbers;
    switch (GetParam().step) {
        case Step::beforeTheEntry:
        case Step::entryCutShort:
        case Step::wholeWriteCutShort:
            numbers = {"00420017\r\n", "00420017\r\n", "00420018\r\n"};
            break;
        case Step::entryOnDisk:
            numbers = {"00420017\r\n", "00420017\r\n", "00420017\r\n", "00420018\r\n"};
            break;
        case Step::atThePrinter:
        case Step::outcomeOnDisk:
            numbers = {"00420017\r\n", "00420018\r\n"};
            break;
        case Step::answerIn:
            numbers = {"00420017\r\n", "00420018\r\n", "00420018\r\n"};
            break;
    }
    ditron.reply("INFO CODICE=10", numbers);
    ditron.reply("INFO CODICE=1", {"96ABC123\r\n"});
    if (GetParam().step == Step::atThePrinter) ditron.reply("CHIUS", {""});
    const km::Printer printer({.name = "Cassa",
                               .type = "Ditron IT",
                               .address = "127.0.0.1:" + std::to_string(ditron.port()),
                               .transport = "ditron_stwec"});
    const km::PrintJob job = km::test::jobWith(
        km::test::ditronPayload({"VEND REP=1 PRE=1.20 DES='Caffe'", "CHIUS TEND=1"}), printer);
    const auto receipts = [&] {
        int n = 0;
        for (const QByteArray& line : ditron.lines()) n += line.startsWith("CHIUS") ? 1 : 0;
        return n;
    };
    killedRun(printer, job, [&] { return receipts() == 1; });
    const std::size_t traffic = ditron.lines().size();
    EXPECT_EQ(runAgain(printer, job), GetParam().ditronEnd) << said;
    EXPECT_EQ(receipts(), 1);
    if (GetParam().ditronEnd == 2) {
        EXPECT_NE(said.find("la stampante ha emesso il documento 00420018, prima era 00420017"),
                  std::string::npos)
            << said;
    }
    if (GetParam().step == Step::outcomeOnDisk) {
        EXPECT_EQ(ditron.lines().size(), traffic);
    }
    EXPECT_EQ(temporaryFiles(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Steps, FiscalJobKilled, ::testing::ValuesIn(kKillCases),
                         [](const ::testing::TestParamInfo<KillCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FiscalJobRuns, AReceiptOfAPrinterWithoutANamePrintsOnceWhateverTheSpellingOfItsAddress) {
    // Far past the journal's limit for a look-up.
    constexpr int kSlow = 400;
    struct Case {
        const char* name;
        // The printer's host in its record and how long its look-up takes, at the first run and at
        // the run after the restart.
        std::string firstHost;
        int firstLookupMs;
        std::string againHost;
        int againLookupMs;
    };
    const Case cases[] = {
        {"the resend's name ends with a dot and its look-up runs out", "cassa.probe", 0, "cassa.probe.",
         kSlow},
        {"the first look-up runs out, the resend by address", "cassa.probe", kSlow, "127.0.0.1", 0},
        {"the first by address, the resend's look-up runs out", "127.0.0.1", 0, "Cassa.Probe", kSlow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QString::fromStdString(file));
        km::test::HttpPrinterEmulator epson;
        ASSERT_TRUE(epson.start());
        epson.defaultAnswer = km::test::HttpAnswer::ok("<response success=\"true\" code=\"\" status=\"2\"/>");
        km::test::HttpAnswer never;
        never.hang = true;
        epson.enqueue(never);
        const std::string port = ":" + std::to_string(epson.port());
        // The record without a name, as the server sends it.
        km::Printer printer = epsonPrinterAt(c.firstHost + port);
        printer.name.clear();
        km::PrintJob job = epsonReceipt(printer);

        // The receipt reaches the printer; the program dies before its answer.
        resolving("cassa.probe", c.firstLookupMs);
        QProcess first;
        ASSERT_TRUE(run(first, printer, job, std::nullopt));
        ASSERT_TRUE(km::test::spinUntil([&] { return epsonReceipts(epson) == 1; }, std::chrono::seconds(60)));
        first.kill();
        ASSERT_TRUE(ended(first));

        // The server sends it again after the restart, with the record as it now spells the address.
        resolving("cassa.probe", c.againLookupMs);
        job.printer.address = c.againHost + port;
        EXPECT_EQ(runAgain(job.printer, job), 2) << said;
        EXPECT_NE(said.find("esito della stampa incerto"), std::string::npos) << said;
        EXPECT_EQ(epsonReceipts(epson), 1);
    }
}
