#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include "spooler/platform/system_printers.h"
#include "support/printers/cups_test_scheduler.h"
#include "support/printers/event_loop.h"
#include "support/printers/tcp_emulator.h"

using km::CupsPrinters;
using km::test::CupsTestScheduler;
using km::test::RawPrinterEmulator;
using namespace std::chrono_literals;

namespace {

// The interface to a scheduler that the emulator plays.
CupsPrinters schedulerAt(const RawPrinterEmulator& scheduler, std::chrono::milliseconds timeout) {
    CupsPrinters cups;
    cups.server = "127.0.0.1:" + std::to_string(scheduler.port());
    cups.timeout = timeout;
    return cups;
}

}  // namespace

TEST(CupsPrinters, NamesThatAreNoQueueNamesNeverReachThePrintSystem) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"Cucina_1", true},
        {"Bar-2.sala", true},
        {"Citt\xc3\xa0", true},
        {std::string(127, 'k'), true},
        {"", false},
        {std::string(128, 'k'), false},
        {"../admin", false},
        {"Cucina 1", false},
        {"a\\b", false},
        {"x?y=1", false},
        {"x#1", false},
        {"q@server", false},
        {"q'1", false},
        {"q\"1", false},
        {"q\n1", false},
        {"q\x7f", false},
    };
    CupsPrinters cups;
    // A scheduler address where none listens: a valid name would get as far as trying it.
    cups.server = "127.0.0.1:1";
    cups.timeout = 500ms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CupsPrinters::isQueueName(c.name), c.valid);
        if (c.valid) continue;
        auto task = cups.printRaw(c.name, "x");
        EXPECT_EQ(km::test::resultOf(task),
                  std::optional<std::string>("Errore: nome di stampante non valido"));
    }
}

TEST(CupsPrinters, AnUnreachableSchedulerIsReported) {
    RawPrinterEmulator nobody;
    ASSERT_TRUE(nobody.start(RawPrinterEmulator::Mode::NotListening));
    CupsPrinters cups = schedulerAt(nobody, 500ms);
    auto task = cups.printRaw("Cucina_1", "x");
    const auto answer = km::test::resultOf(task);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind("Errore: servizio di stampa non raggiungibile", 0), 0u) << *answer;
}

TEST(CupsPrinters, AHungSchedulerNeverStopsTheEventLoop) {
    // It takes the connection and the request and never answers.
    RawPrinterEmulator hung;
    ASSERT_TRUE(hung.start(RawPrinterEmulator::Mode::Silent));
    CupsPrinters cups = schedulerAt(hung, 100ms);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    auto task = cups.printRaw("Cucina_1", "\x1b@Tavolo 3\n");
    EXPECT_LT(clock.elapsed(), 100) << "the call came back at once";
    const auto answer = km::test::resultOf(task);
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_LT(clock.elapsed(), 5000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind("Errore: ", 0), 0u) << *answer;
    // The loop went on turning while the scheduler kept silent.
    EXPECT_GE(ticks, 5);
    EXPECT_FALSE(hung.connections().empty());
}

TEST(CupsPrinters, AHungSchedulerTakesAFewWorkersAndTheOtherJobsWaitTheirTurn) {
    // It takes each request, lets the job's data come and never answers.
    RawPrinterEmulator hung;
    hung.setReply("\r\n\r\n", "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(hung.start());
    CupsPrinters cups = schedulerAt(hung, 10ms);
    const auto threads = [] {
        return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    const qsizetype before = threads();
    qsizetype mostThreads = 0;
    std::size_t mostOpen = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        mostThreads = std::max(mostThreads, threads() - before);
        const auto& all = hung.connections();
        mostOpen = std::max<std::size_t>(
            mostOpen, std::count_if(all.begin(), all.end(), [](const auto& c) { return !c.clientFinished; }));
    });
    sampler.start(1);

    std::vector<QCoro::Task<std::optional<std::string>>> jobs;
    for (int i = 0; i < 200; ++i) jobs.push_back(cups.printRaw("Cucina_1", "x"));
    for (auto& job : jobs) {
        const auto answer = km::test::resultOf(job);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->rfind("Errore: ", 0), 0u) << *answer;
    }
    // Every job reached the scheduler in turn, never more than the four workers at once (a
    // worker's thread may still be ending while the next one starts).
    EXPECT_LE(mostOpen, 4u);
    EXPECT_LE(mostThreads, 8);
    EXPECT_EQ(hung.connections().size(), 200u);
}

class CupsScheduler : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const auto problem = scheduler.start()) {
            // CI installs the scheduler; there a missing one is a failure, not a reason to skip.
            if (qEnvironmentVariableIsSet("CI")) FAIL() << "no CUPS scheduler for the test: " << *problem;
            GTEST_SKIP() << "no CUPS scheduler for the test: " << *problem;
        }
        cups.server = scheduler.server();
        cups.timeout = 5s;
    }
    CupsTestScheduler scheduler;
    CupsPrinters cups;
};

TEST_F(CupsScheduler, ARawJobReachesThePrinterUnchanged) {
    RawPrinterEmulator printer;
    ASSERT_TRUE(printer.start());
    ASSERT_EQ(scheduler.addRawQueue("Cucina_1", "socket://127.0.0.1:" + std::to_string(printer.port())),
              std::nullopt);
    QByteArray payload = "\x1b@Tavolo 12\n2 x Spaghetti\n\x1dV\x01";
    for (int i = 0; i < 256; ++i) payload += char(i);

    auto task = cups.printRaw("Cucina_1", payload);
    const auto answer = km::test::resultOf(task);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind("OK ", 0), 0u) << *answer;
    // The scheduler's back end delivers after the job was accepted (it may retry its first
    // connection after a few seconds).
    ASSERT_TRUE(km::test::spinUntil(
        [&] { return !printer.connections().empty() && printer.connections().back().closed; }, 40s))
        << scheduler.errorLog();
    EXPECT_EQ(printer.allReceived(), payload);
}

TEST_F(CupsScheduler, AJobForAnUnknownPrinterIsNotAccepted) {
    auto task = cups.printRaw("Nessuna_Stampante", "x");
    const auto answer = km::test::resultOf(task);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind("Errore: lavoro non accettato dalla stampante Nessuna_Stampante", 0), 0u)
        << *answer;
}
