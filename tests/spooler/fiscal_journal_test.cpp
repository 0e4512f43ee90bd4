#include "spooler/fiscal_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <qcoro/qcorotimer.h>

#include "foundation/json.h"
#include "spooler/platform/async_lock.h"
#include "spooler/spooler.h"
#include "spooler/spooler_test_support.h"
#include "spooler/transports/epson_upos_http_transport.h"
#include "spooler/transports/fiscal_transport.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"
#include "support/printers/file_sync_probe.h"
#include "support/printers/http_printer_emulator.h"

using km::DateTime;
using km::FiscalJournal;
using km::FiscalOutcome;

namespace {

std::string crcOfText(std::string_view text) {
    const uLong crc =
        ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()));
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08lx", crc & 0xffffffffUL);
    return digits;
}

// The journal of the version before, one checksummed JSON object, with these entries.
std::string checksummedJournal(const std::string& entries) {
    const std::string covered = "\"entries\":[" + entries + "]}";
    return "{\"crc32\":\"" + crcOfText(covered) + "\"," + covered;
}

class FiscalJournalTest : public ::testing::Test {
  protected:
    // A printer known by one endpoint alone.
    static FiscalJournal::Printer printerAt(std::string endpoint) { return {"", {std::move(endpoint)}}; }
    // The journal as a run of the program finds it on the disk, at the test's clock.
    std::unique_ptr<FiscalJournal> journal() {
        auto made = std::make_unique<FiscalJournal>([this] { return file; });
        made->now = [this] { return clock; };
        return made;
    }
    std::string fileText() const {
        QFile f(QString::fromStdString(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<absent>";
    }
    void writeFile(const std::string& text) const {
        QDir().mkpath(dir.filePath("cv"));
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), qint64(text.size()));
    }
    // The file's lines without their checksums, each checked against its own.
    std::vector<std::string> lines() const {
        std::vector<std::string> bodies;
        const std::string text = fileText();
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            EXPECT_NE(end, std::string::npos) << "a line without its end";
            const std::string line = text.substr(start, end - start);
            start = end == std::string::npos ? text.size() : end + 1;
            EXPECT_EQ(line.substr(0, 9), crcOfText(line.substr(9)) + " ") << line;
            bodies.push_back(line.substr(9));
        }
        return bodies;
    }

    QTemporaryDir dir;
    std::string file = dir.filePath("cv/cv_fiscal_jobs.json").toStdString();
    DateTime clock = DateTime::utc(2024, 3, 5, 12, 0);
    km::test::LogCapture log;
};

constexpr std::int64_t kHour = 3600LL * 1000 * 1000;

}  // namespace

TEST_F(FiscalJournalTest, OutcomesOutliveTheRunInAFileOnlyThisUserReads) {
    auto first = journal();
    EXPECT_EQ(first->find(printerAt("10.0.0.5:80"), "j-1"), std::nullopt);
    EXPECT_EQ(first->sending(printerAt("10.0.0.5:80"), "j-1", "00420017", "d1"), std::nullopt);
    EXPECT_EQ(first->settle(printerAt("10.0.0.5:80"), "j-2", FiscalOutcome::notSent), std::nullopt);
    EXPECT_EQ(first->settle(printerAt("10.0.0.5:80"), "j-1", FiscalOutcome::printed), std::nullopt);

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A line per change, each with its checksum; the first write puts down the whole journal.
    const std::vector<std::string> expected{
        R"({"fiscalJournal":2})",
        R"({"s":1,"o":"uncertain","t":1709640000000,"p":"10.0.0.5:80","j":"j-1","d":"00420017","h":"d1"})",
        R"({"o":"notSent","t":1709640000000,"p":"10.0.0.5:80","j":"j-2"})",
        R"({"s":1,"o":"printed","t":1709640000000,"p":"10.0.0.5:80","j":"j-1","d":"00420017","h":"d1"})",
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_TRUE(QDir(dir.filePath("cv")).entryList(QDir::Files | QDir::Hidden).size() == 1)
        << "no temporary file is left behind";

    auto next = journal();
    ASSERT_TRUE(next->find(printerAt("10.0.0.5:80"), "j-1"));
    EXPECT_EQ(next->find(printerAt("10.0.0.5:80"), "j-1")->outcome, FiscalOutcome::printed);
    EXPECT_EQ(next->find(printerAt("10.0.0.5:80"), "j-1")->lastDocument, "00420017");
    EXPECT_EQ(next->find(printerAt("10.0.0.5:80"), "j-1")->digest, "d1");
    EXPECT_EQ(next->find(printerAt("10.0.0.5:80"), "j-1")->time, clock);
    EXPECT_EQ(next->find(printerAt("10.0.0.5:80"), "j-2")->outcome, FiscalOutcome::notSent);
    EXPECT_EQ(next->find(printerAt("10.0.0.5:80"), "j-2")->lastDocument, std::nullopt);
    EXPECT_EQ(next->damagedAt(), std::nullopt);
}

TEST_F(FiscalJournalTest, AJobIsKnownOnItsOwnPrinterOnly) {
    auto first = journal();
    first->settle(printerAt("10.0.0.5:80"), "j-1", FiscalOutcome::printed);
    first->sending(printerAt("10.0.0.6:80"), "j-1", "00990001", "d1");
    auto next = journal();
    EXPECT_EQ(next->find(printerAt("10.0.0.5:80"), "j-1")->outcome, FiscalOutcome::printed);
    EXPECT_EQ(next->find(printerAt("10.0.0.6:80"), "j-1")->lastDocument, "00990001");
    EXPECT_EQ(next->find(printerAt("10.0.0.7:80"), "j-1"), std::nullopt);
}

TEST_F(FiscalJournalTest, AJobIsKnownUnderEveryIdentityOfItsPrinter) {
    using Printer = FiscalJournal::Printer;
    // The printer "Cassa" at "cassa-fiscale", which resolved to 127.0.0.2 when the job left.
    const Printer atFirst{"Cassa", {"127.0.0.2:80", "cassa-fiscale:80"}};
    struct Case {
        const char* name;
        Printer later;
        bool same;
    };
    const Case cases[] = {
        {"the name resolves to another address", {"Cassa", {"127.0.0.3:80", "cassa-fiscale:80"}}, true},
        {"the look-up ran out: the name's text", {"Cassa", {"cassa-fiscale:80"}}, true},
        {"the address alone", {"", {"127.0.0.2:80"}}, true},
        {"another address text of the same name", {"Cassa", {"10.0.0.9:80", "cassa.local:80"}}, true},
        {"the record now names the address", {"Banco", {"127.0.0.2:80"}}, true},
        // One name in one spelling: letter case and the spaces around it count for nothing.
        {"the name in small letters, its look-up ran out", {"cassa", {"cassa.local:80"}}, true},
        {"the name in capitals with spaces around it", {" CASSA\t", {"10.0.0.9:80"}}, true},
        {"another printer", {"Bar", {"127.0.0.4:80", "bar-fiscale:80"}}, false},
        {"another port of the address", {"", {"127.0.0.2:81"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QString::fromStdString(file));
        auto first = journal();
        ASSERT_EQ(first->sending(atFirst, "j-1", "00420017", "d1"), std::nullopt);
        // In the run, in the next one, and once written whole.
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(run);
            auto found = run == 0 ? std::move(first) : journal();
            const auto entry = found->find(c.later, "j-1");
            ASSERT_EQ(bool(entry), c.same);
            if (entry) {
                EXPECT_EQ(entry->outcome, FiscalOutcome::uncertain);
                EXPECT_EQ(entry->lastDocument, "00420017");
            }
            if (run == 1) {
                // Changes enough to have the file written whole.
                found->slackLines = 0;
                for (int n = 0; n < 3; ++n)
                    found->settle({"", {"10.1.1.1:80"}}, "altro", FiscalOutcome::printed);
            }
        }
        // Settled under the later identities, the job is one entry that knows them all.
        auto settling = journal();
        ASSERT_EQ(settling->settle(c.later, "j-1", FiscalOutcome::printed), std::nullopt);
        for (const Printer* printer : {&atFirst, &c.later}) {
            const auto entry = journal()->find(*printer, "j-1");
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->outcome,
                      c.same || printer == &c.later ? FiscalOutcome::printed : FiscalOutcome::uncertain);
        }
        EXPECT_EQ(journal()->size(), c.same ? 2u : 3u);
    }
}

TEST_F(FiscalJournalTest, AJobOnAPrinterThatCannotBeToldApartFromThisOneIsUncertain) {
    using Printer = FiscalJournal::Printer;
    enum class Found { none, own, uncertain };
    struct Case {
        const char* name;
        Printer first;
        FiscalOutcome outcome;  // of the job there
        Printer later;
        Found found;
        // What the job's entry on the later printer said before it went to the first (none: none).
        std::optional<FiscalOutcome> before = std::nullopt;
    };
    // "cassa.probe", resolved to its address or known by its name alone (the look-up ran out).
    const Printer resolved{"", {"127.0.0.2:80", "cassa.probe:80"}}, ranOut{"", {"cassa.probe:80"}};
    const Printer byAddress{"", {"127.0.0.2:80"}}, named{"Cassa", {"cassa.probe:80"}};
    const Printer inIPv6{"", {"[fe80::1]:80"}};
    // "bar.probe", another name.
    const Printer barRanOut{"", {"bar.probe:80"}}, barNamed{"Bar", {"bar.probe:80"}};
    const Printer barResolved{"", {"127.0.0.3:80", "bar.probe:80"}};
    using enum FiscalOutcome;
    const Case cases[] = {
        // One spelling of a name: letter case and a dot that ends it count for nothing.
        {"the resend's name ends with a dot", resolved, uncertain, {"", {"cassa.probe.:80"}}, Found::own},
        {"the resend's name in capitals with a dot", ranOut, printed, {"", {"CASSA.Probe.:80"}}, Found::own},
        // No name, and a look-up that ran out on one side: nothing tells the two printers apart.
        {"the first look-up ran out, the resend by address", ranOut, uncertain, byAddress, Found::uncertain},
        {"printed by address, the resend's look-up ran out", byAddress, printed, ranOut, Found::uncertain},
        {"a name on one side only", named, printed, byAddress, Found::uncertain},
        {"two names whose look-ups ran out", ranOut, uncertain, barRanOut, Found::uncertain},
        {"an IPv6 address, the resend's look-up ran out", inIPv6, printed, ranOut, Found::uncertain},
        {"not sent here before it went there", ranOut, uncertain, byAddress, Found::uncertain, notSent},
        {"a blank name, which names nothing",
         {" ", {"cassa.probe:80"}},
         uncertain,
         barNamed,
         Found::uncertain},
        // One name in two spellings is one printer.
        {"one name in two spellings", named, printed, {"  cASSA ", {"bar.probe:80"}}, Found::own},
        {"one accented name in capitals",
         {"Caffè", {"cassa.probe:80"}},
         printed,
         {"CAFFÈ", {"127.0.0.3:80"}},
         Found::own},
        // Told apart: two names, or two addresses known for certain; and a job not sent stops nothing.
        {"two names", named, uncertain, barNamed, Found::none},
        {"two accented names",
         {"Caffè", {"cassa.probe:80"}},
         printed,
         {"Caffé", {"bar.probe:80"}},
         Found::none},
        {"two addresses", resolved, printed, barResolved, Found::none},
        {"an IPv4 and an IPv6 address", inIPv6, uncertain, byAddress, Found::none},
        {"not sent there", ranOut, notSent, byAddress, Found::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QString::fromStdString(file));
        auto first = journal();
        if (c.before) {
            ASSERT_EQ(first->settle(c.later, "j-1", *c.before), std::nullopt);
        }
        ASSERT_EQ(first->sending(c.first, "j-1", "00420017", "d1"), std::nullopt);
        if (c.outcome != FiscalOutcome::uncertain) {
            ASSERT_EQ(first->settle(c.first, "j-1", c.outcome), std::nullopt);
        }
        // In the run, and in the next one.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            auto found = run == 0 ? std::move(first) : journal();
            const auto entry = found->find(c.later, "j-1");
            ASSERT_EQ(bool(entry), c.found != Found::none);
            if (!entry) continue;
            EXPECT_EQ(entry->outcome, c.found == Found::own ? c.outcome : FiscalOutcome::uncertain);
            // The other printer's last document tells nothing of this one.
            EXPECT_EQ(entry->lastDocument,
                      c.found == Found::own ? std::optional<std::string>("00420017") : std::nullopt);
            EXPECT_EQ(entry->digest, "d1");
            // The job's own entry there is as it was.
            EXPECT_EQ(found->find(c.first, "j-1")->outcome, c.outcome);
        }
    }
    EXPECT_TRUE(
        log.contains("Registro dei lavori fiscali: il lavoro j-1 è registrato per una stampante che "
                     "non si distingue da questa (senza nome e senza indirizzo certo): il suo esito "
                     "qui è incerto"));
}

TEST_F(FiscalJournalTest, TwoNamesAreOnePrinterOrTwoByOneRuleBothWays) {
    using Printer = FiscalJournal::Printer;
    // What the names tell: one printer, two printers, nothing (both blank), or nothing with a
    // name on the second side only.
    enum class Names { one, two, blanks, blankAndName };
    struct Case {
        const char* name;
        std::string a, b;
        Names names;
    };
    using enum Names;
    const Case cases[] = {
        {"letter case", "Cassa", "cASSA", one},
        {"ASCII blanks around", "Cassa", " CASSA\t\r\n", one},
        {"a vertical tab and a form feed around", "Cassa", "\vcassa\f", one},
        {"no-break spaces around", "Cassa", "\u00a0CASSA\u00a0", one},
        {"an em and an ideographic space around", "Cassa", "\u2003cassa\u3000", one},
        {"a line separator and a narrow no-break space around", "Cassa", "\u2028Cassa\u202f", one},
        {"characters of no width around", "Cassa", "\ufeffCassa\u200b\u2060", one},
        {"an accented name in capitals", "Caffè", "\u00a0CAFFÈ ", one},
        {"an accented letter as the letter and its mark", "Caff\u00e8", "CAFFE\u0300", one},
        {"another accent", "Caffè", "Caffé", two},
        {"no accent", "Caffè", "Caffe", two},
        {"a no-break space inside counts", "Cassa 1", "Cassa\u00a01", two},
        {"a zero-width space inside counts", "Cassa", "Cas\u200bsa", two},
        {"another name", "Cassa", "Bar", two},
        {"both empty", "", "", blanks},
        {"empty and a no-break space", "", "\u00a0", blanks},
        {"a no-break space and an em space", "\u00a0", "\u2003", blanks},
        {"ASCII blanks and an ideographic space", " \t\r\n", "\u3000", blanks},
        {"characters of no width alone", "\u200b\ufeff", "\u200d", blanks},
        {"empty and a name", "", "Cassa", blankAndName},
        {"a no-break space and a name", "\u00a0", "Cassa", blankAndName},
        {"an em space and a name after one", "\u2003", "\u2003Cassa", blankAndName},
    };
    for (const Case& c : cases) {
        for (const bool swapped : {false, true}) {
            const std::string &x = swapped ? c.b : c.a, &y = swapped ? c.a : c.b;
            SCOPED_TRACE(std::string(c.name) + (swapped ? ", the other way" : ""));
            // Two look-ups that ran out: only the names can tell the printers apart.
            const Printer first{x, {"cassa-1.probe:80"}}, second{y, {"cassa-2.probe:80"}};
            EXPECT_EQ(first.shares(second), c.names == one);
            EXPECT_EQ(first.toldApartFrom(second), c.names == two);
            // A name takes the place of a blank one, never the other way.
            const bool takesTheName = c.names == blankAndName && !swapped;
            Printer learnt{x, {"cassa-3.probe:80"}};
            learnt.learn(second);
            EXPECT_EQ(learnt.name, takesTheName || x.empty() ? y : x);
            // Then a printer of the second's name at another endpoint is the one learnt, or not.
            const Printer elsewhere{y, {"cassa-4.probe:80"}};
            EXPECT_EQ(learnt.shares(elsewhere), c.names == one || takesTheName);
            EXPECT_EQ(elsewhere.shares(learnt), c.names == one || takesTheName);

            // A job printed on the first is that job on the second when the names are one; else
            // it is not, with an address known for certain on each side, and it may be without.
            for (const bool numeric : {true, false}) {
                SCOPED_TRACE(numeric ? "numeric addresses" : "look-ups that ran out");
                QFile::remove(QString::fromStdString(file));
                const Printer printedOn{x, {numeric ? "192.168.1.50:80" : "cassa-1.probe:80"}};
                const Printer sentTo{y, {numeric ? "192.168.1.60:80" : "cassa-2.probe:80"}};
                auto run = journal();
                ASSERT_EQ(run->settle(printedOn, "j-1", FiscalOutcome::printed), std::nullopt);
                const std::optional<FiscalOutcome> expected =
                    c.names == one              ? std::optional(FiscalOutcome::printed)
                    : c.names == two || numeric ? std::nullopt
                                                : std::optional(FiscalOutcome::uncertain);
                for (const bool restart : {false, true}) {
                    SCOPED_TRACE(restart ? "after a restart" : "in the run");
                    if (restart) run = journal();
                    const auto entry = run->find(sentTo, "j-1");
                    EXPECT_EQ(entry ? std::optional(entry->outcome) : std::nullopt, expected);
                    EXPECT_EQ(run->find(printedOn, "j-1")->outcome, FiscalOutcome::printed);
                }
            }
        }
    }
}

TEST_F(FiscalJournalTest, APrintedReceiptIsConfirmedUnsentOnlyWhereTheNameIsOne) {
    const std::string receipt =
        "<printerFiscalReceipt><printRecItem description=\"Caffe\" unitPrice=\"1,20\" />"
        "<printRecTotal payment=\"1,20\" paymentType=\"0\" /></printerFiscalReceipt>";
    struct Case {
        const char* name;
        std::string first, second;
        // The names are one printer's: the job printed on the first is not sent to the second.
        bool one;
    };
    const Case cases[] = {
        {"no name and a no-break space", "", "\u00a0", false},
        {"a no-break space and an em space", "\u00a0", "\u2003", false},
        {"a tab and an ideographic space", "\t", "\u3000", false},
        {"one name in small letters with blanks", "Cassa", " cassa ", true},
        {"one name in capitals between no-break spaces", "Cassa", "\u00a0CASSA\u00a0", true},
    };
    for (const Case& c : cases) {
        for (const bool swapped : {false, true}) {
            for (const bool restart : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (swapped ? ", the other way" : "") +
                             (restart ? ", after a restart" : ", in the run"));
                km::LockRegistry::resetForTests();
                QFile::remove(QString::fromStdString(file));
                // Two fiscal printers, each with its own address and its name in the configuration.
                km::test::HttpPrinterEmulator printers[2];
                const std::string names[2] = {swapped ? c.second : c.first, swapped ? c.first : c.second};
                std::shared_ptr<FiscalJournal> shared = journal();
                const auto deliver = [&](int to) {
                    printers[to].enqueue(
                        km::test::HttpAnswer::ok("<response success=\"true\" code=\"\" status=\"2\"/>"));
                    auto transport = km::EpsonUPOSHTTPTransport::createEpsonUPOSHTTPTransport(
                        "127.0.0.1", printers[to].port());
                    transport->journal = shared;
                    km::PrintJob job =
                        km::test::jobWith(receipt, km::Printer({.name = names[to], .type = "Epson FP"}));
                    job.id = "j-1";
                    auto delivering = transport->deliver(job);
                    return km::test::resultOf(delivering);
                };
                for (auto& p : printers) ASSERT_TRUE(p.start());
                EXPECT_TRUE(deliver(0));
                ASSERT_EQ(printers[0].requests().size(), 1u);
                if (restart) shared = journal();
                // Printed, or confirmed as printed without anything sent.
                EXPECT_TRUE(deliver(1));
                EXPECT_EQ(printers[1].requests().size(), c.one ? 0u : 1u);
                if (!c.one && !printers[1].requests().empty()) {
                    EXPECT_TRUE(printers[1].requests().front().contains("printerFiscalReceipt"));
                }
                EXPECT_EQ(printers[0].requests().size(), 1u);
            }
        }
    }
}

TEST_F(FiscalJournalTest, LinesOfTheFormBeforeIdentitiesStillCount) {
    // Lines keyed by the canonical endpoint alone, with the send order of the printers.
    const std::vector<std::string> body{
        R"({"fiscalJournal":2})",
        R"({"m":"127.0.0.2:80","s":2})",
        R"({"s":1,"o":"uncertain","t":1709640000000,"p":"cassa-fiscale:80","j":"j-1","d":"00420017","h":"d1"})",
        R"({"s":2,"o":"printed","t":1709640000000,"p":"127.0.0.2:80","j":"j-2","h":"d2"})",
    };
    std::string text;
    for (const std::string& line : body) text += crcOfText(line) + " " + line + "\n";
    writeFile(text);
    auto old = journal();
    EXPECT_EQ(old->find({"Cassa", {"127.0.0.3:80", "cassa-fiscale:80"}}, "j-1")->outcome,
              FiscalOutcome::uncertain);
    EXPECT_EQ(old->find({"Cassa", {"127.0.0.2:80", "cassa-fiscale:80"}}, "j-2")->outcome,
              FiscalOutcome::printed);
    // Another printer, known by its address: the job's printer there was too, so it is not this one.
    EXPECT_EQ(old->find({"Bar", {"127.0.0.4:80"}}, "j-2"), std::nullopt);
    // There it was known by a name alone, whose look-up ran out: it may be this one.
    const auto mayBeHere = old->find({"Bar", {"127.0.0.4:80"}}, "j-1");
    ASSERT_TRUE(mayBeHere);
    EXPECT_EQ(mayBeHere->outcome, FiscalOutcome::uncertain);
    EXPECT_EQ(mayBeHere->lastDocument, std::nullopt);
    EXPECT_EQ(old->damagedAt(), std::nullopt);
    // A change keeps the lines readable by that form: its keys and fields stay, besides the new ones.
    old->settle({"Cassa", {"127.0.0.3:80", "cassa-fiscale:80"}}, "j-1", FiscalOutcome::printed);
    const std::vector<std::string> now = lines();
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(
        now.back(),
        R"({"s":1,"o":"printed","t":1709640000000,"p":"127.0.0.3:80","n":"Cassa","a":"cassa-fiscale:80",)"
        R"("j":"j-1","d":"00420017","h":"d1"})");
    EXPECT_EQ(journal()->find({"", {"cassa-fiscale:80"}}, "j-1")->outcome, FiscalOutcome::printed);
}

TEST_F(FiscalJournalTest, AnEntryThatCanStopASecondReceiptIsNeverDropped) {
    // The limits as the program has them, then lowered.
    EXPECT_EQ(journal()->keptPrinted, 10000u);
    EXPECT_EQ(journal()->printedFor, std::chrono::hours(24 * 7));
    EXPECT_EQ(journal()->keptNotSent, 1000u);
    EXPECT_EQ(journal()->uncertainToTell, 1000u);
    const auto bounded = [this] {
        auto made = journal();
        made->keptPrinted = 3;
        made->keptNotSent = 2;
        made->uncertainToTell = 4;
        return made;
    };
    const DateTime start = clock;
    auto kept = bounded();
    for (int i = 1; i <= 9; ++i) kept->sending(printerAt("p"), "u-" + std::to_string(i), std::nullopt, "d");
    // Past each multiple of the number told, the log names the oldest.
    EXPECT_EQ(
        log.count("Registro dei lavori fiscali: 5 lavori di esito incerto da verificare sulla stampante; "
                  "i più vecchi: u-1, u-2, u-3, u-4, u-5"),
        1);
    EXPECT_TRUE(log.contains("Registro dei lavori fiscali: 9 lavori di esito incerto"));
    EXPECT_FALSE(log.contains(" 6 lavori di esito incerto"));

    // Printed: the newest three whatever their age; the others while they are less than a week old.
    for (int i = 1; i <= 5; ++i)
        kept->settle(printerAt("p"), "p-" + std::to_string(i), FiscalOutcome::printed);
    clock = start.addMicroseconds(6 * 24 * kHour);
    kept->settle(printerAt("p"), "p-6", FiscalOutcome::printed);
    EXPECT_TRUE(kept->find(printerAt("p"), "p-1"));
    clock = start.addMicroseconds(8 * 24 * kHour);
    kept->settle(printerAt("p"), "p-7", FiscalOutcome::printed);
    // Not sent: the newest two.
    for (int i = 1; i <= 3; ++i)
        kept->settle(printerAt("p"), "n-" + std::to_string(i), FiscalOutcome::notSent);
    // A clock put back a year drops nothing more, and one put years ahead no uncertain entry.
    clock = start.addMicroseconds(-365 * 24 * kHour);
    kept->settle(printerAt("p"), "n-3", FiscalOutcome::notSent);

    const auto check = [](FiscalJournal& j) {
        for (int i = 1; i <= 9; ++i) EXPECT_TRUE(j.find(printerAt("p"), "u-" + std::to_string(i))) << i;
        for (int i = 1; i <= 7; ++i)
            EXPECT_EQ(bool(j.find(printerAt("p"), "p-" + std::to_string(i))), i >= 5) << i;
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(bool(j.find(printerAt("p"), "n-" + std::to_string(i))), i >= 2) << i;
        EXPECT_EQ(j.size(), 9u + 3u + 2u);
    };
    check(*kept);
    clock = start.addMicroseconds(10 * 365 * 24 * kHour);
    check(*bounded());
}

TEST_F(FiscalJournalTest, EachChangeIsALineAndTheFileIsWrittenWholeOnceItHoldsTwiceItsEntries) {
    auto busy = journal();
    busy->slackLines = 4;
    std::size_t most = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string job = "j-" + std::to_string(i % 3);
        busy->sending(printerAt("p"), job, std::to_string(i), "d");
        busy->settle(printerAt("p"), job, i % 2 ? FiscalOutcome::printed : FiscalOutcome::notSent);
        most = std::max(most, lines().size());
    }
    // The head, the printer's mark, three entries, and at most twice them and the slack besides.
    EXPECT_LE(most, 2 + 2 * 3 + 4 + 1);
    auto next = journal();
    EXPECT_EQ(next->size(), 3u);
    EXPECT_EQ(next->find(printerAt("p"), "j-0")->outcome, FiscalOutcome::printed);
    EXPECT_EQ(next->find(printerAt("p"), "j-0")->lastDocument, "39");
    EXPECT_EQ(next->find(printerAt("p"), "j-2")->outcome, FiscalOutcome::notSent);
}

TEST_F(FiscalJournalTest, WhatCannotBeReadIsNeverTakenAsPrinted) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<FiscalOutcome> outcome;  // of "j-1"; none: not in the journal
    };
    // Journals of the earlier version, which knew jobs by id alone.
    const Case cases[] = {
        {"not JSON", "{\"jobs\": {\"j-1\": ", std::nullopt},
        {"no list of jobs", "{\"job\": {}}", std::nullopt},
        {"an outcome of another kind",
         R"({"jobs":{"j-1":{"outcome":"stampato","time":"2024-03-05T11:00:00Z"}}})",
         FiscalOutcome::uncertain},
        {"an outcome that is no text", R"({"jobs":{"j-1":{"outcome":1,"time":"2024-03-05T11:00:00Z"}}})",
         FiscalOutcome::uncertain},
        {"no time: kept from now", R"({"jobs":{"j-1":{"outcome":"printed"}}})", FiscalOutcome::printed},
        {"an entry that is no object", R"({"jobs":{"j-1":"printed"}})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.text);
        const auto found = journal()->find(printerAt("10.0.0.5:80"), "j-1");
        EXPECT_EQ(found ? std::optional(found->outcome) : std::nullopt, c.outcome);
    }
    EXPECT_EQ(log.count("Il registro dei lavori fiscali " + file + " non è leggibile: "), 2);

    // The next change replaces the unreadable file with a readable one.
    auto replacing = journal();
    EXPECT_EQ(replacing->settle(printerAt("10.0.0.5:80"), "j-2", FiscalOutcome::printed), std::nullopt);
    EXPECT_TRUE(journal()->find(printerAt("10.0.0.5:80"), "j-2"));
}

TEST_F(FiscalJournalTest, AnEntryOfAnEarlierVersionHoldsOnEveryPrinterWithoutItsLastDocument) {
    struct Case {
        const char* name;
        std::string text;
        // The address text of the printer that the older journal names, where it names one.
        std::string printer;
    };
    const Case cases[] = {
        {"jobs by id alone",
         R"({"jobs":{"j-1":{"outcome":"uncertain","time":"2024-03-05T11:00:00Z","lastDocument":"0042"}}})",
         ""},
        // Its printers were the address texts of their records: another text may be the same printer.
        {"checksummed, by printer",
         checksummedJournal(
             R"({"printer":"localhost:1471","job":"j-1","outcome":"uncertain","time":"2024-03-05T11:00:00.000Z",)"
             R"("lastDocument":"0042"},)"
             R"({"printer":"localhost:80","job":"j-1","outcome":"printed","time":"2024-03-05T10:00:00.000Z"})"),
         "localhost:1471"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.text);
        auto old = journal();
        for (const char* printer : {"127.0.0.1:80", "127.0.0.1:1471", "10.0.0.6:1471", "localhost:1471"}) {
            SCOPED_TRACE(printer);
            const auto found = old->find(printerAt(printer), "j-1");
            ASSERT_TRUE(found);
            // The one that stops a second receipt more surely.
            EXPECT_EQ(found->outcome, FiscalOutcome::uncertain);
            // Its last document tells something on the printer of the same address text only, and
            // what went to the printer since is not known.
            EXPECT_EQ(found->lastDocument, !c.printer.empty() && printer == c.printer
                                               ? std::optional<std::string>("0042")
                                               : std::nullopt);
            EXPECT_EQ(found->digest, std::nullopt);
        }
        EXPECT_EQ(old->damagedAt(), std::nullopt);
        // Still so in the next run, in this version's form.
        EXPECT_EQ(journal()->find(printerAt("10.0.0.6:1471"), "j-1")->outcome, FiscalOutcome::uncertain);
        // Settled on its printer, the job's own entry takes its place.
        old->settle(printerAt("127.0.0.1:1471"), "j-1", FiscalOutcome::printed);
        EXPECT_EQ(journal()->find(printerAt("10.0.0.6:1471"), "j-1"), std::nullopt);
        EXPECT_EQ(journal()->find(printerAt("127.0.0.1:1471"), "j-1")->outcome, FiscalOutcome::printed);
        QFile::remove(QString::fromStdString(file));
    }
}

TEST_F(FiscalJournalTest, ADamagedJournalIsSetAsideAndTheMomentOfTheDamageKept) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        // The jobs still known, and as what; jobs not sent are never among them.
        std::map<std::string, FiscalOutcome> kept;
    };
    const auto lineOf = [](const std::string& text, const std::string& job) {
        return text.find("\"j\":\"" + job + "\"");
    };
    const Case cases[] = {
        {"a line in the middle changed",
         [&](std::string& text) { text[lineOf(text, "j-1") + 6] = '7'; },
         {{"j-2", FiscalOutcome::printed}, {"j-3", FiscalOutcome::uncertain}}},
        {"first byte changed", [](std::string& text) { text[0] = '['; }, {}},
        {"emptied", [](std::string& text) { text.clear(); }, {}},
        {"of the version before, a byte of a job id changed",
         [](std::string& text) {
             text = checksummedJournal(
                 R"({"printer":"p","job":"j-1","outcome":"uncertain","time":"2024-03-05T11:00:00.000Z"})");
             text[text.find("j-1") + 2] = '7';
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.filePath("cv")).removeRecursively();
        clock = DateTime::utc(2024, 3, 5, 12, 0);
        {
            auto before = journal();
            before->sending(printerAt("p"), "j-1", "00420017", "d1");
            before->settle(printerAt("p"), "j-0", FiscalOutcome::notSent);
            before->sending(printerAt("p"), "j-2", "00420018", "d2");
            before->settle(printerAt("p"), "j-2", FiscalOutcome::printed);
            before->sending(printerAt("p"), "j-3", "00420019", "d3");
        }
        std::string text = fileText();
        c.damage(text);
        writeFile(text);

        clock = DateTime::utc(2024, 3, 5, 13, 0);
        auto found = journal();
        for (const char* job : {"j-0", "j-1", "j-2", "j-3"}) {
            SCOPED_TRACE(job);
            const auto entry = found->find(printerAt("p"), job);
            const auto kept = c.kept.find(job);
            ASSERT_EQ(bool(entry), kept != c.kept.end());
            if (!entry) continue;
            EXPECT_EQ(entry->outcome, kept->second);
        }
        EXPECT_EQ(found->damagedAt(), clock);
        // Aside, whole, under a name with the time; its place holds the moment of the damage.
        const std::string aside = file + ".damaged-20240305T130000Z";
        QFile kept(QString::fromStdString(aside));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll().toStdString(), text);
        EXPECT_NE(fileText().find(R"({"damagedAt":1709643600000})"), std::string::npos);
        EXPECT_TRUE(log.contains("Il registro dei lavori fiscali " + file + " non è leggibile: "));
        EXPECT_TRUE(log.contains("messo da parte come " + aside));

        // The moment outlives the next runs and their changes.
        clock = DateTime::utc(2024, 3, 9, 8, 0);
        journal()->settle(printerAt("p"), "j-4", FiscalOutcome::printed);
        EXPECT_EQ(journal()->damagedAt(), DateTime::utc(2024, 3, 5, 13, 0));
        EXPECT_EQ(journal()->size(), c.kept.size() + 1);
    }
}

TEST_F(FiscalJournalTest, ALastLineCutShortIsLeftOutAndIsNoDamage) {
    struct Case {
        const char* name;
        // How much of the last line is left: its first bytes, else all of it but its line feed.
        std::optional<std::size_t> left;
        // Of the job whose line was cut.
        FiscalOutcome outcome;
    };
    const Case cases[] = {
        {"one byte", 1, FiscalOutcome::uncertain},
        {"within the checksum", 5, FiscalOutcome::uncertain},
        {"the checksum and its blank", 9, FiscalOutcome::uncertain},
        {"within the entry", 40, FiscalOutcome::uncertain},
        {"all but its line feed", std::nullopt, FiscalOutcome::uncertain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.filePath("cv")).removeRecursively();
        {
            auto before = journal();
            before->settle(printerAt("p"), "j-0", FiscalOutcome::notSent);
            before->sending(printerAt("p"), "j-1", "00420017", "d1");
            before->sending(printerAt("p"), "j-2", "00420018", "d2");
        }
        const std::string whole = fileText();
        {
            // The killed run was adding the outcome of j-1.
            auto killed = journal();
            killed->settle(printerAt("p"), "j-1", FiscalOutcome::printed);
        }
        std::string text = fileText();
        const std::size_t lastLine = whole.size();
        text.resize(c.left ? lastLine + *c.left : text.size() - 1);
        writeFile(text);

        clock = DateTime::utc(2024, 3, 5, 13, 0);
        auto again = journal();
        EXPECT_EQ(again->damagedAt(), std::nullopt);
        EXPECT_EQ(again->find(printerAt("p"), "j-0")->outcome, FiscalOutcome::notSent);
        EXPECT_EQ(again->find(printerAt("p"), "j-1")->outcome, c.outcome);
        EXPECT_EQ(again->find(printerAt("p"), "j-2")->outcome, FiscalOutcome::uncertain);
        EXPECT_FALSE(log.contains("non è leggibile"));
        // The next change does not join the cut line: every line of the file is whole again.
        EXPECT_EQ(again->settle(printerAt("p"), "j-3", FiscalOutcome::printed), std::nullopt);
        EXPECT_EQ(lines().size(), 5u);
        EXPECT_EQ(journal()->find(printerAt("p"), "j-3")->outcome, FiscalOutcome::printed);
        EXPECT_EQ(journal()->damagedAt(), std::nullopt);
    }
    // A line cut short with lines after it is damage.
    QDir(dir.filePath("cv")).removeRecursively();
    journal()->sending(printerAt("p"), "j-1", "00420017", "d1");
    journal()->settle(printerAt("p"), "j-2", FiscalOutcome::printed);
    std::string text = fileText();
    text.erase(text.find("\"j\":\"j-1\""), 12);
    writeFile(text);
    EXPECT_EQ(journal()->damagedAt(), clock);
}

TEST_F(FiscalJournalTest, AMomentNoClockGivesIsAnUnreadableLine) {
    const std::string max = std::to_string(std::numeric_limits<std::int64_t>::max());
    const std::string min = std::to_string(std::numeric_limits<std::int64_t>::min());
    const std::string lines[] = {
        R"({"damagedAt":)" + max + "}",
        R"({"damagedAt":)" + min + "}",
        R"({"damagedAt":253402300800000})",
        R"({"s":1,"o":"printed","t":)" + max + R"(,"p":"p","j":"j-1"})",
        R"({"s":1,"o":"printed","t":)" + min + R"(,"p":"p","j":"j-1"})",
        R"({"s":1,"o":"printed","t":-62135596800001,"p":"p","j":"j-1"})",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        QDir(dir.filePath("cv")).removeRecursively();
        const std::string head = R"({"fiscalJournal":2})";
        const std::string entry = R"({"s":2,"o":"printed","t":1709640000000,"p":"p","j":"j-2"})";
        writeFile(crcOfText(head) + " " + head + "\n" + crcOfText(line) + " " + line + "\n" +
                  crcOfText(entry) + " " + entry + "\n");
        auto read = journal();
        // The damage is now, and protects the jobs made before it; the line's entry is not taken.
        EXPECT_EQ(read->damagedAt(), clock);
        EXPECT_EQ(read->find(printerAt("p"), "j-1"), std::nullopt);
        EXPECT_EQ(read->find(printerAt("p"), "j-2")->outcome, FiscalOutcome::printed);
    }
}

TEST_F(FiscalJournalTest, AJournalThatCannotBeWrittenSaysWhy) {
    // A folder where the file should be.
    QDir().mkpath(QString::fromStdString(file));
    auto blocked = journal();
    // An outcome holds for the run.
    EXPECT_TRUE(blocked->settle(printerAt("p"), "j-1", FiscalOutcome::uncertain));
    ASSERT_TRUE(blocked->find(printerAt("p"), "j-1"));
    EXPECT_EQ(blocked->find(printerAt("p"), "j-1")->outcome, FiscalOutcome::uncertain);

    // A job about to leave is undone: the earlier entry, or none, comes back.
    EXPECT_TRUE(blocked->sending(printerAt("p"), "j-1", "0042", "d"));
    EXPECT_EQ(blocked->find(printerAt("p"), "j-1")->lastDocument, std::nullopt);
    EXPECT_TRUE(blocked->sending(printerAt("p"), "j-2", std::nullopt, "d"));
    EXPECT_EQ(blocked->find(printerAt("p"), "j-2"), std::nullopt);
    // A folder in the place of the file is no damage to set aside.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(file)).isDir());

    // The place free again, the next change takes the outcome kept meanwhile with it.
    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(file)));
    EXPECT_EQ(blocked->settle(printerAt("p"), "j-3", FiscalOutcome::printed), std::nullopt);
    EXPECT_EQ(journal()->find(printerAt("p"), "j-1")->outcome, FiscalOutcome::uncertain);
    EXPECT_EQ(journal()->find(printerAt("p"), "j-2"), std::nullopt);
}

TEST_F(FiscalJournalTest, TheFileIsReadAgainBeforeAWriteWhenAnotherProgramChangedIt) {
    struct Case {
        const char* name;
        // What the other program does to the file between two writes of the journal.
        std::function<void(FiscalJournal& other)> change;
        // What the next run finds of the other's job "o-1".
        std::optional<FiscalOutcome> theirs;
    };
    const Case cases[] = {
        {"adds its lines", [](FiscalJournal& other) { other.sending(printerAt("p"), "o-1", "0042", "d"); },
         FiscalOutcome::uncertain},
        {"writes it whole",
         [](FiscalJournal& other) {
             other.slackLines = 0;
             other.settle(printerAt("p"), "o-1", FiscalOutcome::printed);
         },
         FiscalOutcome::printed},
        {"removes it", [this](FiscalJournal&) { QFile::remove(QString::fromStdString(file)); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.filePath("cv")).removeRecursively();
        auto ours = journal();
        ours->sending(printerAt("p"), "x", "0041", "dx");
        // The other program read the file before our job left; it writes after.
        auto theirs = journal();
        theirs->size();
        ours->settle(printerAt("p"), "x", FiscalOutcome::uncertain);
        c.change(*theirs);
        ours->settle(printerAt("p"), "y", FiscalOutcome::printed);

        auto next = journal();
        ASSERT_TRUE(next->find(printerAt("p"), "x"));
        EXPECT_EQ(next->find(printerAt("p"), "x")->outcome, FiscalOutcome::uncertain);
        EXPECT_EQ(next->find(printerAt("p"), "y")->outcome, FiscalOutcome::printed);
        const auto other = next->find(printerAt("p"), "o-1");
        EXPECT_EQ(other ? std::optional(other->outcome) : std::nullopt, c.theirs);
    }
}

TEST_F(FiscalJournalTest, TheWriteReachesTheDiskFolderIncludedAndNeverFollowsALink) {
    QDir().mkpath(dir.filePath("cv"));
    const std::string victim = dir.filePath("elsewhere.txt").toStdString();
    {
        QFile f(QString::fromStdString(victim));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("untouched");
    }
    ASSERT_TRUE(QFile::link(QString::fromStdString(victim), QString::fromStdString(file)));
    km::test::takeSyncedPaths();

    auto written = journal();
    EXPECT_EQ(written->sending(printerAt("p"), "j-1", std::nullopt, "d"), std::nullopt);
    QFile f(QString::fromStdString(victim));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "untouched");
    EXPECT_FALSE(QFileInfo(QString::fromStdString(file)).isSymLink());
    EXPECT_TRUE(journal()->find(printerAt("p"), "j-1"));

    // The file's content, then the folder that holds its new name.
    std::vector<std::string> synced = km::test::takeSyncedPaths();
    const std::string folder = QDir(dir.filePath("cv")).canonicalPath().toStdString();
    const auto last = std::find(synced.rbegin(), synced.rend(), folder);
    ASSERT_NE(last, synced.rend()) << "the folder was never flushed";
    EXPECT_TRUE(std::any_of(last, synced.rend(), [&](const std::string& p) {
        return p.starts_with(folder + "/cv_fiscal_jobs.json");
    })) << "the file was not flushed before its folder";

    // A line added is flushed too; a link put in the place of the file is replaced again.
    EXPECT_EQ(written->settle(printerAt("p"), "j-1", FiscalOutcome::printed), std::nullopt);
    synced = km::test::takeSyncedPaths();
    EXPECT_NE(std::find(synced.begin(), synced.end(), folder + "/cv_fiscal_jobs.json"), synced.end());
    ASSERT_TRUE(QFile::remove(QString::fromStdString(file)));
    ASSERT_TRUE(QFile::link(QString::fromStdString(victim), QString::fromStdString(file)));
    EXPECT_EQ(written->settle(printerAt("p"), "j-2", FiscalOutcome::printed), std::nullopt);
    ASSERT_TRUE(f.seek(0));
    EXPECT_EQ(f.readAll(), "untouched");
    EXPECT_FALSE(QFileInfo(QString::fromStdString(file)).isSymLink());
    EXPECT_EQ(journal()->find(printerAt("p"), "j-1")->outcome, FiscalOutcome::printed);
}

TEST_F(FiscalJournalTest, AFolderOfAnotherUserIsRefused) {
    // Running as root the test gives its folder to another user; otherwise it uses a folder that
    // root owns and everybody may write in.
    std::string folder = dir.filePath("cv").toStdString();
    if (::geteuid() == 0) {
        QDir().mkpath(QString::fromStdString(folder));
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    } else {
        folder = "/tmp";
    }
    file = folder + "/cv_fiscal_jobs-" + std::to_string(::getpid()) + ".json";
    auto refused = journal();
    const auto why = refused->sending(printerAt("p"), "j-1", std::nullopt, "d");
    ASSERT_TRUE(why);
    EXPECT_EQ(*why, "la cartella " + folder + " appartiene a un altro utente");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file)));
    EXPECT_EQ(refused->find(printerAt("p"), "j-1"), std::nullopt);
    QFile::remove(QString::fromStdString(file));
}

TEST_F(FiscalJournalTest, TheTemporaryFilesOfAWriteCutShortGoAtStart) {
    QDir().mkpath(dir.filePath("cv"));
    journal()->settle(printerAt("p"), "j-1", FiscalOutcome::printed);
    const QDir folder(dir.filePath("cv"));
    for (const char* name : {"cv_fiscal_jobs.json.Ab3xZ9", "cv_fiscal_jobs.json.000000",
                             "cv_fiscal_jobs.json.damaged-20240305T130000Z", "cv_fiscal_jobs.json.Ab3xZ"}) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"fiscalJournal\"");
    }
    EXPECT_TRUE(journal()->find(printerAt("p"), "j-1"));
    QStringList left = folder.entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, QStringList({"cv_fiscal_jobs.json", "cv_fiscal_jobs.json.Ab3xZ",
                                 "cv_fiscal_jobs.json.damaged-20240305T130000Z"}));
    EXPECT_TRUE(log.contains("Rimosso il file temporaneo " +
                             folder.filePath("cv_fiscal_jobs.json.Ab3xZ9").toStdString()));
}

TEST_F(FiscalJournalTest, OneDeliveryOfAJobAtATime) {
    auto holding = journal();
    std::vector<std::string> order;
    auto deliveryOf = [&](std::string job, std::string name) -> QCoro::Task<void> {
        QCoro::Task<FiscalJournal::Hold> waiting = holding->hold(job);
        const FiscalJournal::Hold hold = co_await waiting;
        order.push_back(name + " starts");
        QCoro::Task<> working = QCoro::sleepFor(std::chrono::milliseconds(5));
        co_await working;
        order.push_back(name + " ends");
    };
    auto first = deliveryOf("j-1", "first");
    auto again = deliveryOf("j-1", "again");
    auto other = deliveryOf("j-2", "other");
    km::test::resultOf(first);
    km::test::resultOf(again);
    km::test::resultOf(other);
    // The job sent again waits for the first delivery; another job does not.
    const auto at = [&](const std::string& step) { return std::find(order.begin(), order.end(), step); };
    EXPECT_LT(at("first ends"), at("again starts"));
    EXPECT_LT(at("other starts"), at("first ends"));
}

TEST(FiscalJournalOfTheProcess, IsKeptByTheTransportsOfFiscalPrintersOnly) {
    FiscalJournal::setSharedForTests(nullptr);
    struct Case {
        std::string type, transport;
        bool journal;
    };
    const Case cases[] = {
        {"Epson FP", "http", true},
        {"Epson FP Non Fiscal", "http", false},
        {"Custom FP", "custom_webserver", true},
        {"Custom FP Non Fiscal", "custom_webserver", false},
        {"RCH Print! RT", "rch_webserver", true},
        {"RCH Print! RT Non Fiscal", "rch_webserver", false},
        {"Axon Dado/Hydra", "axon_webserver", true},
        {"Ditron IT", "ditron_stwec", true},
        {"Ditron IT", "ditron_rest", true},
        {"Ditron IT Non Fiscal ( REST )", "ditron_rest", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " over " + c.transport);
        km::Printer printer({.name = "Cassa",
                             .type = c.type,
                             .address = "127.0.0.1:1",
                             .transport = c.transport,
                             .username = "u",
                             .password = "p"});
        const auto fiscal =
            std::dynamic_pointer_cast<km::FiscalTransport>(km::Spooler::initTransport(printer));
        ASSERT_TRUE(fiscal);
        EXPECT_EQ(fiscal->journal, c.journal ? FiscalJournal::shared() : nullptr);
    }
    // Opened on the work directory only when first used.
    FiscalJournal::setSharedForTests(nullptr);
}
