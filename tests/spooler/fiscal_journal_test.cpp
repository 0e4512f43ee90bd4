#include "spooler/fiscal_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <qcoro/qcorotimer.h>

#include "foundation/json.h"
#include "spooler/spooler.h"
#include "spooler/transports/fiscal_transport.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"
#include "support/printers/file_sync_probe.h"

using km::DateTime;
using km::FiscalJournal;
using km::FiscalOutcome;

namespace {

class FiscalJournalTest : public ::testing::Test {
  protected:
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

    QTemporaryDir dir;
    std::string file = dir.filePath("cv/cv_fiscal_jobs.json").toStdString();
    DateTime clock = DateTime::utc(2024, 3, 5, 12, 0);
    km::test::LogCapture log;
};

constexpr std::int64_t kHour = 3600LL * 1000 * 1000;

}  // namespace

TEST_F(FiscalJournalTest, OutcomesOutliveTheRunInAFileOnlyThisUserReads) {
    auto first = journal();
    EXPECT_EQ(first->find({"10.0.0.5:80", "j-1"}), std::nullopt);
    EXPECT_EQ(first->record({"10.0.0.5:80", "j-1"}, FiscalOutcome::uncertain, "00420017"), std::nullopt);
    EXPECT_EQ(first->record({"10.0.0.5:80", "j-2"}, FiscalOutcome::notSent, std::nullopt), std::nullopt);
    EXPECT_EQ(first->record({"10.0.0.5:80", "j-1"}, FiscalOutcome::printed, "00420017"), std::nullopt);

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The checksum covers everything after its own member; the entries in order of their last change.
    const std::string body =
        R"("entries":[{"printer":"10.0.0.5:80","job":"j-2","outcome":"notSent","time":"2024-03-05T12:00:00.000Z"},)"
        R"({"printer":"10.0.0.5:80","job":"j-1","outcome":"printed","time":"2024-03-05T12:00:00.000Z",)"
        R"("lastDocument":"00420017"}]})";
    const std::string text = fileText();
    ASSERT_EQ(text.size(), 20 + body.size()) << text;
    EXPECT_EQ(text.substr(0, 10), R"({"crc32":")");
    EXPECT_EQ(text.substr(18, 2), R"(",)");
    EXPECT_EQ(text.substr(20), body);
    EXPECT_TRUE(QDir(dir.filePath("cv")).entryList(QDir::Files | QDir::Hidden).size() == 1)
        << "no temporary file is left behind";

    auto next = journal();
    ASSERT_TRUE(next->find({"10.0.0.5:80", "j-1"}));
    EXPECT_EQ(next->find({"10.0.0.5:80", "j-1"})->outcome, FiscalOutcome::printed);
    EXPECT_EQ(next->find({"10.0.0.5:80", "j-1"})->lastDocument, "00420017");
    EXPECT_EQ(next->find({"10.0.0.5:80", "j-2"})->outcome, FiscalOutcome::notSent);
    EXPECT_EQ(next->find({"10.0.0.5:80", "j-2"})->lastDocument, std::nullopt);
    EXPECT_EQ(next->damagedAt(), std::nullopt);
}

TEST_F(FiscalJournalTest, AJobIsKnownOnItsOwnPrinterOnly) {
    auto first = journal();
    first->record({"10.0.0.5:80", "j-1"}, FiscalOutcome::printed, std::nullopt);
    first->record({"10.0.0.6:80", "j-1"}, FiscalOutcome::uncertain, "00990001");
    auto next = journal();
    EXPECT_EQ(next->find({"10.0.0.5:80", "j-1"})->outcome, FiscalOutcome::printed);
    EXPECT_EQ(next->find({"10.0.0.6:80", "j-1"})->lastDocument, "00990001");
    EXPECT_EQ(next->find({"10.0.0.7:80", "j-1"}), std::nullopt);
}

TEST_F(FiscalJournalTest, EntriesAreBoundedByCountAndNeverByTheClock) {
    const auto bounded = [this] {
        auto made = journal();
        made->maxSettled = 3;
        made->maxUncertain = 2;
        return made;
    };
    auto kept = bounded();
    kept->record({"p", "u-1"}, FiscalOutcome::uncertain, std::nullopt);
    // Whatever the clock does, settled entries only push out older settled ones.
    for (const std::int64_t step : {25 * kHour, -48 * kHour, 48 * kHour, 30 * 24 * kHour, std::int64_t{1}}) {
        clock = clock.addMicroseconds(step);
        kept->record({"p", "printed-" + std::to_string(step)}, FiscalOutcome::printed, std::nullopt);
    }
    EXPECT_TRUE(kept->find({"p", "u-1"}));
    EXPECT_EQ(kept->find({"p", "printed-" + std::to_string(25 * kHour)}), std::nullopt);
    EXPECT_EQ(kept->find({"p", "printed-" + std::to_string(-48 * kHour)}), std::nullopt);
    EXPECT_TRUE(kept->find({"p", "printed-1"}));
    EXPECT_EQ(kept->size(), 4u);

    // Uncertain entries go oldest change first; refreshing one keeps it.
    kept->record({"p", "u-2"}, FiscalOutcome::uncertain, std::nullopt);
    kept->record({"p", "u-1"}, FiscalOutcome::uncertain, std::nullopt);
    kept->record({"p", "u-3"}, FiscalOutcome::uncertain, std::nullopt);
    EXPECT_EQ(kept->find({"p", "u-2"}), std::nullopt);
    EXPECT_TRUE(log.contains("il lavoro u-2 di esito incerto non è più ricordato"));

    // A later run, years on, reads them all, in the same order.
    clock = clock.addMicroseconds(3 * 365 * 24 * kHour);
    auto later = bounded();
    EXPECT_TRUE(later->find({"p", "u-1"}));
    EXPECT_TRUE(later->find({"p", "u-3"}));
    later->record({"p", "u-4"}, FiscalOutcome::uncertain, std::nullopt);
    EXPECT_EQ(later->find({"p", "u-1"}), std::nullopt);
    EXPECT_TRUE(later->find({"p", "u-3"}));
}

TEST_F(FiscalJournalTest, WhatCannotBeReadIsNeverTakenAsPrinted) {
    QDir().mkpath(dir.filePath("cv"));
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
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text.data(), qint64(c.text.size()));
        f.close();
        const auto found = journal()->find({"10.0.0.5:80", "j-1"});
        EXPECT_EQ(found ? std::optional(found->outcome) : std::nullopt, c.outcome);
    }
    EXPECT_EQ(log.count("Il registro dei lavori fiscali " + file + " non è leggibile: "), 2);

    // The next record replaces the unreadable file with a readable one.
    auto replacing = journal();
    EXPECT_EQ(replacing->record({"10.0.0.5:80", "j-2"}, FiscalOutcome::printed, std::nullopt), std::nullopt);
    EXPECT_TRUE(journal()->find({"10.0.0.5:80", "j-2"}));
}

TEST_F(FiscalJournalTest, AnEntryOfAnEarlierVersionHoldsOnEveryPrinterWithoutItsLastDocument) {
    QDir().mkpath(dir.filePath("cv"));
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        R"({"jobs":{"j-1":{"outcome":"uncertain","time":"2024-03-05T11:00:00Z","lastDocument":"0042"}}})");
    f.close();
    auto old = journal();
    for (const char* printer : {"10.0.0.5:80", "10.0.0.6:1471"}) {
        const auto found = old->find({printer, "j-1"});
        ASSERT_TRUE(found);
        EXPECT_EQ(found->outcome, FiscalOutcome::uncertain);
        EXPECT_EQ(found->lastDocument, std::nullopt);
    }
    // Settled on its printer, the job's own entry takes its place.
    old->record({"10.0.0.5:80", "j-1"}, FiscalOutcome::printed, std::nullopt);
    EXPECT_EQ(journal()->find({"10.0.0.6:1471", "j-1"}), std::nullopt);
}

TEST_F(FiscalJournalTest, ADamagedJournalIsSetAsideAndTheMomentOfTheDamageKept) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"truncated", [](std::string& text) { text.resize(text.size() / 2); }},
        {"first byte changed", [](std::string& text) { text[0] = '['; }},
        {"emptied", [](std::string& text) { text.clear(); }},
        // Still JSON, and the job's id no longer the same.
        {"a byte of a job id changed", [](std::string& text) { text[text.find("j-1") + 2] = '7'; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.filePath("cv")).removeRecursively();
        clock = DateTime::utc(2024, 3, 5, 12, 0);
        journal()->record({"p", "j-1"}, FiscalOutcome::uncertain, std::nullopt);
        std::string text = fileText();
        c.damage(text);
        {
            QFile f(QString::fromStdString(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.data(), qint64(text.size()));
        }

        clock = DateTime::utc(2024, 3, 5, 13, 0);
        auto found = journal();
        EXPECT_EQ(found->find({"p", "j-1"}), std::nullopt);
        EXPECT_EQ(found->damagedAt(), clock);
        // Aside, whole, under a name with the time; its place holds the moment of the damage.
        const std::string aside = file + ".damaged-20240305T130000Z";
        QFile kept(QString::fromStdString(aside));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll().toStdString(), text);
        EXPECT_NE(fileText().find(R"("damagedAt":"2024-03-05T13:00:00.000Z")"), std::string::npos);
        EXPECT_TRUE(log.contains("Il registro dei lavori fiscali " + file + " non è leggibile: "));
        EXPECT_TRUE(log.contains("messo da parte come " + aside));

        // The moment outlives the next runs and their changes.
        clock = DateTime::utc(2024, 3, 9, 8, 0);
        journal()->record({"p", "j-2"}, FiscalOutcome::printed, std::nullopt);
        EXPECT_EQ(journal()->damagedAt(), DateTime::utc(2024, 3, 5, 13, 0));
    }
}

TEST_F(FiscalJournalTest, AJournalThatCannotBeWrittenSaysWhy) {
    // A folder where the file should be.
    QDir().mkpath(QString::fromStdString(file));
    auto blocked = journal();
    const auto why = blocked->record({"p", "j-1"}, FiscalOutcome::uncertain, std::nullopt);
    EXPECT_TRUE(why);
    // The entry holds for the run.
    ASSERT_TRUE(blocked->find({"p", "j-1"}));
    EXPECT_EQ(blocked->find({"p", "j-1"})->outcome, FiscalOutcome::uncertain);

    // Unless asked to be undone: the earlier entry, or none, comes back.
    EXPECT_TRUE(
        blocked->record({"p", "j-1"}, FiscalOutcome::printed, std::nullopt, FiscalJournal::Unwritten::undo));
    EXPECT_EQ(blocked->find({"p", "j-1"})->outcome, FiscalOutcome::uncertain);
    EXPECT_TRUE(blocked->record({"p", "j-2"}, FiscalOutcome::uncertain, std::nullopt,
                                FiscalJournal::Unwritten::undo));
    EXPECT_EQ(blocked->find({"p", "j-2"}), std::nullopt);
    // A folder in the place of the file is no damage to set aside.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(file)).isDir());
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
    EXPECT_EQ(written->record({"p", "j-1"}, FiscalOutcome::uncertain, std::nullopt), std::nullopt);
    QFile f(QString::fromStdString(victim));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "untouched");
    EXPECT_FALSE(QFileInfo(QString::fromStdString(file)).isSymLink());
    EXPECT_TRUE(journal()->find({"p", "j-1"}));

    // The file's content, then the folder that holds its new name.
    const std::vector<std::string> synced = km::test::takeSyncedPaths();
    const std::string folder = QDir(dir.filePath("cv")).canonicalPath().toStdString();
    const auto last = std::find(synced.rbegin(), synced.rend(), folder);
    ASSERT_NE(last, synced.rend()) << "the folder was never flushed";
    EXPECT_TRUE(std::any_of(last, synced.rend(), [&](const std::string& p) {
        return p.starts_with(folder + "/cv_fiscal_jobs.json");
    })) << "the file was not flushed before its folder";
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
    const auto why =
        refused->record({"p", "j-1"}, FiscalOutcome::uncertain, std::nullopt, FiscalJournal::Unwritten::undo);
    ASSERT_TRUE(why);
    EXPECT_EQ(*why, "la cartella " + folder + " appartiene a un altro utente");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file)));
    EXPECT_EQ(refused->find({"p", "j-1"}), std::nullopt);
    QFile::remove(QString::fromStdString(file));
}

TEST_F(FiscalJournalTest, OneDeliveryOfAJobAtATime) {
    auto holding = journal();
    std::vector<std::string> order;
    auto deliveryOf = [&](std::string job, std::string name) -> QCoro::Task<void> {
        QCoro::Task<FiscalJournal::Hold> waiting = holding->hold({"p", job});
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
