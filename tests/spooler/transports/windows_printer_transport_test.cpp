/*
 * Checks the transport that hands raw jobs to the print system of the machine. Most tests replace
 * the SystemPrinters instance with a recorder that keeps each job and returns a scripted answer,
 * then make the transport through the spooler as the program would. They look at which answers
 * count as printed, which name and bytes arrive, and that no lock is taken. The last test uses a
 * real CUPS scheduler and an emulated network printer to follow the bytes to the end.
 */
#include "spooler/transports/windows_printer_transport.h"

#include <gtest/gtest.h>

#include "spooler/drivers/epson_esc_pos_driver.h"
#include "spooler/platform/system_printers.h"
#include "spooler/spooler.h"
#include "spooler/spooler_test_support.h"
#include "support/log_capture.h"
#include "support/printers/cups_test_scheduler.h"
#include "support/printers/event_loop.h"
#include "support/printers/tcp_emulator.h"

using km::SystemPrinters;
using km::WindowsPrinterTransport;
using km::test::resultOf;
using namespace std::chrono_literals;

namespace {

// The print system of a test: records each raw job and gives the scripted answer.
class RecordingPrinters : public SystemPrinters {
  public:
    struct Job {
        std::string printer;
        QByteArray data;
    };
    std::optional<std::string> answer;
    std::vector<Job> jobs;

    // The job is recorded whatever the answer, so a test can also inspect jobs that were refused.
    // The answer stays in place for later calls until a test changes it.
    QCoro::Task<std::optional<std::string>> printRaw(std::string printerName, QByteArray data) override {
        jobs.push_back({std::move(printerName), std::move(data)});
        co_return answer;
    }
};

km::Printer systemPrinter(const std::string& name) {
    return km::Printer(
        {.name = "Cucina", .type = "Generic ESC/POS", .address = name, .transport = "windows"});
}

// The job always carries the printer "Cucina_1", even when the transport was made for another
// name, so a test can see which of the two is used.
km::PrintJob systemJobWith(std::optional<std::string> payload) {
    return km::test::jobWith(std::move(payload), systemPrinter("Cucina_1"), {"Cucina", "Bar"});
}

std::shared_ptr<km::Transport> transportFor(const std::string& name) {
    return km::Spooler::initTransport(systemPrinter(name));
}

class SystemPrinterTest : public ::testing::Test {
  protected:
    // The print system takes ownership of the recorder. The plain pointer is kept to script and
    // read it, and may be used only until TearDown removes the instance.
    void SetUp() override {
        auto owned = std::make_unique<RecordingPrinters>();
        printers = owned.get();
        SystemPrinters::setInstanceForTests(std::move(owned));
    }
    void TearDown() override { SystemPrinters::setInstanceForTests(nullptr); }

    km::test::LogCapture log;
    RecordingPrinters* printers = nullptr;
};

}  // namespace

TEST_F(SystemPrinterTest, OnlyAnAnswerStartingWithOkCountsAsPrinted) {
    struct Case {
        std::optional<std::string> answer;
        bool printed;
    };
    // The match is on the leading capitals "OK", and more text may follow. An empty answer and no
    // answer at all both count as not printed.
    const Case cases[] = {
        {"OK", true},     {"OK 42", true},
        {"ok 42", false}, {"Errore: lavoro non accettato dalla stampante Cucina_1", false},
        {"", false},      {std::nullopt, false},
    };
    const auto transport = transportFor("Cucina_1");
    // The length is given because the text has a zero byte inside: without it the string would end
    // after the 11 bytes up to the line feed. The 14 bytes are the 13 written ones and the
    // literal's closing zero, so zero and 0xff bytes must both arrive unchanged.
    const std::string payload("\x1b@Tavolo 3\n\0\xff", 14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("no answer"));
        printers->answer = c.answer;
        auto delivering = transport->deliver(systemJobWith(payload));
        EXPECT_EQ(resultOf(delivering), c.printed);
        ASSERT_FALSE(printers->jobs.empty());
        EXPECT_EQ(printers->jobs.back().printer, "Cucina_1");
        EXPECT_EQ(printers->jobs.back().data, QByteArray(payload.data(), qsizetype(payload.size())));
    }
    EXPECT_TRUE(log.contains("WindowsPrinterTransport initialize with printerName: Cucina_1"));
    EXPECT_TRUE(log.contains("Try to deliver payload to printer [Cucina, Bar]"));
    EXPECT_TRUE(log.contains("Delivery result is OK 42"));

    // No payload: an error, and nothing reaches the print system.
    const std::size_t before = printers->jobs.size();
    auto empty = transport->deliver(systemJobWith(std::nullopt));
    // Here a missing payload makes the delivery itself fail with an error; a refused job only
    // gives false.
    EXPECT_NE(km::test::failureOf(empty), nullptr);
    EXPECT_EQ(printers->jobs.size(), before);
}

TEST_F(SystemPrinterTest, TakesNoLockAndAlwaysReadsOnline) {
    // Without a scripted answer the recorder gives none, which counts as not printed.
    printers->answer = "OK";
    // A printer with an empty address keeps the empty name.
    const auto transport = transportFor("");
    // Held until the end of the test, so a delivery that waited for this lock could not succeed.
    const auto held = transport->lock().tryLock();
    ASSERT_TRUE(held);
    auto delivering = transport->deliver(systemJobWith("x"));
    EXPECT_TRUE(resultOf(delivering));
    // The job names "Cucina_1", so the empty name shows that the transport uses its own.
    EXPECT_EQ(printers->jobs.back().printer, "");

    km::EpsonEscPosDriver driver(systemPrinter("Spenta"));
    auto reading = transport->getDeviceStatus(driver);
    EXPECT_EQ(resultOf(reading)->f, std::vector<std::int64_t>{1});
}

TEST(SystemPrinterJob, ReachesThePrinterThroughCups) {
    km::test::CupsTestScheduler scheduler;
    if (const auto problem = scheduler.start()) {
        // On a build server a missing scheduler is a failure, so that this test cannot go
        // unnoticed there; elsewhere it is skipped.
        if (qEnvironmentVariableIsSet("CI")) FAIL() << "no CUPS scheduler for the test: " << *problem;
        GTEST_SKIP() << "no CUPS scheduler for the test: " << *problem;
    }
    km::test::RawPrinterEmulator printer;
    ASSERT_TRUE(printer.start());
    // The emulator has to be started first, because the queue needs its port. No value means that
    // the queue was added.
    ASSERT_EQ(scheduler.addRawQueue("Cucina_1", "socket://127.0.0.1:" + std::to_string(printer.port())),
              std::nullopt);
    auto cups = std::make_unique<km::CupsPrinters>();
    // Points the client at the test's own scheduler and not at the one of the machine.
    cups->server = scheduler.server();
    cups->timeout = 5s;
    SystemPrinters::setInstanceForTests(std::move(cups));

    const std::string payload = "\x1b@Tavolo 12\n2 x Spaghetti\n\x1dV\x01";
    const auto transport = transportFor("Cucina_1");
    auto delivering = transport->deliver(systemJobWith(payload));
    EXPECT_TRUE(resultOf(delivering));
    // A true result means the print system accepted the job, and the bytes may still be on their
    // way. Waiting for the printer's connection to close makes sure that the comparison below sees
    // all of them.
    EXPECT_TRUE(km::test::spinUntil(
        [&] { return !printer.connections().empty() && printer.connections().back().closed; }, 40s))
        << scheduler.errorLog();
    EXPECT_EQ(printer.allReceived(), QByteArray(payload.data(), qsizetype(payload.size())));
    // This test has no fixture to clean up after it. The checks since the instance was set are
    // EXPECTs, which do not leave the function, so this line is reached even when one of them
    // fails.
    SystemPrinters::setInstanceForTests(nullptr);
}
