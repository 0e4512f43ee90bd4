#include "spooler/fiscal_journal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <qcoro/qcorotimer.h>

#include "foundation/json.h"
#include "spooler/spooler.h"
#include "spooler/transports/fiscal_transport.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"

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
    EXPECT_EQ(first->find("j-1"), std::nullopt);
    EXPECT_EQ(first->record("j-1", FiscalOutcome::uncertain, "00420017"), std::nullopt);
    EXPECT_EQ(first->record("j-2", FiscalOutcome::notSent, std::nullopt), std::nullopt);
    EXPECT_EQ(first->record("j-1", FiscalOutcome::printed, "00420017"), std::nullopt);

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(
        fileText(),
        R"({"jobs":{"j-1":{"outcome":"printed","time":"2024-03-05T12:00:00.000Z","lastDocument":"00420017"},)"
        R"("j-2":{"outcome":"notSent","time":"2024-03-05T12:00:00.000Z"}}})");
    EXPECT_TRUE(QDir(dir.filePath("cv")).entryList(QDir::Files | QDir::Hidden).size() == 1)
        << "no temporary file is left behind";

    auto next = journal();
    ASSERT_TRUE(next->find("j-1"));
    EXPECT_EQ(next->find("j-1")->outcome, FiscalOutcome::printed);
    EXPECT_EQ(next->find("j-1")->lastDocument, "00420017");
    EXPECT_EQ(next->find("j-2")->outcome, FiscalOutcome::notSent);
    EXPECT_EQ(next->find("j-2")->lastDocument, std::nullopt);
}

TEST_F(FiscalJournalTest, EntriesOlderThanADayAreDropped) {
    auto kept = journal();
    kept->record("old", FiscalOutcome::printed, std::nullopt);
    clock = clock.addMicroseconds(23 * kHour);
    kept->record("recent", FiscalOutcome::uncertain, std::nullopt);
    EXPECT_TRUE(kept->find("old"));
    clock = clock.addMicroseconds(2 * kHour);
    kept->record("new", FiscalOutcome::printed, std::nullopt);
    EXPECT_EQ(kept->find("old"), std::nullopt);
    EXPECT_TRUE(kept->find("recent"));
    EXPECT_EQ(fileText().find("\"old\""), std::string::npos);

    // Also what a later run reads is pruned.
    clock = clock.addMicroseconds(23 * kHour);
    auto later = journal();
    EXPECT_EQ(later->find("recent"), std::nullopt);
    EXPECT_TRUE(later->find("new"));
    EXPECT_EQ(later->size(), 1u);
}

TEST_F(FiscalJournalTest, WhatCannotBeReadIsNeverTakenAsPrinted) {
    QDir().mkpath(dir.filePath("cv"));
    struct Case {
        const char* name;
        std::string text;
        std::optional<FiscalOutcome> outcome;  // of "j-1"; none: not in the journal
    };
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
        const auto found = journal()->find("j-1");
        EXPECT_EQ(found ? std::optional(found->outcome) : std::nullopt, c.outcome);
    }
    EXPECT_EQ(log.count("Il registro dei lavori fiscali " + file + " non è leggibile: "), 2);

    // The next record replaces the unreadable file with a readable one.
    auto replacing = journal();
    EXPECT_EQ(replacing->record("j-2", FiscalOutcome::printed, std::nullopt), std::nullopt);
    EXPECT_TRUE(journal()->find("j-2"));
}

TEST_F(FiscalJournalTest, AJournalThatCannotBeWrittenSaysWhy) {
    // A folder where the file should be.
    QDir().mkpath(QString::fromStdString(file));
    auto blocked = journal();
    const auto why = blocked->record("j-1", FiscalOutcome::uncertain, std::nullopt);
    EXPECT_TRUE(why);
    // The entry holds for the run.
    ASSERT_TRUE(blocked->find("j-1"));
    EXPECT_EQ(blocked->find("j-1")->outcome, FiscalOutcome::uncertain);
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
