// The real kitchen monitor in the demo's home against the demo shop, which sets "enableLogging" as a
// shop that keeps its kitchen's record does: the monitor keeps its log where the README says, and the
// log tells each print job's outcome and the link's end with its close code.
#include <QFile>

#include "link/relay_jobs.h"
#include "monitor/real_window.h"
#include "support/printers/tcp_emulator.h"

namespace {

// The demo's log, in the demo's home, as the README names it.
constexpr const char* kDemoLog = "Documents/cv/cv_client.log";

QByteArray demoLogIn(const QTemporaryDir& home) {
    QFile log(home.filePath(QString::fromLatin1(kDemoLog)));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// The line of the log that holds every part given; empty when none does.
QByteArray logLineWith(const QByteArray& log, std::initializer_list<const char*> parts) {
    for (const QByteArray& line : log.split('\n'))
        if (std::all_of(parts.begin(), parts.end(), [&](const char* part) { return line.contains(part); }))
            return line;
    return {};
}

}  // namespace

TEST_F(WindowRoad, TheDemosLogTellsEachPrintOutcomeAndTheLinksEnd) {
    pinAsked = false;
    ASSERT_TRUE(toHome(1, 100)) << "the home screen, after the set-up";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !demoLogIn(home).isEmpty(); }, 5000))
        << "the log, in the demo's home at " << kDemoLog;
    // A ticket for a printer that takes it, and one for a printer where nothing listens.
    km::test::RawPrinterEmulator printer, absent;
    ASSERT_TRUE(printer.start());
    ASSERT_TRUE(absent.start(km::test::TcpEmulator::Mode::NotListening));
    const auto rawPrinter = [](const km::test::TcpEmulator& at) {
        return km::test::printerJson("Generic ESC/POS", "127.0.0.1:" + std::to_string(at.port()), "socket");
    };
    server.sendNotify(LoopbackPosServer::envelope(
        "indirectPrintJob", km::test::indirectJob("demo-ticket-printed", rawPrinter(printer), "uno")));
    server.sendNotify(LoopbackPosServer::envelope(
        "indirectPrintJob", km::test::indirectJob("demo-ticket-refused", rawPrinter(absent), "due")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests("indirectJobPrinted").size() == 2; }, 15000))
        << "both outcomes sent back to the server";
    EXPECT_EQ(printer.allReceived(), "uno");
    // The server ends the link with a closing handshake of its own (1000, normal).
    server.closeClients();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !logLineWith(demoLogIn(home), {"WebSocket", "server", "1000"}).isEmpty();
        },
        10000))
        << "the link's end in the log, with its close code:\n"
        << demoLogIn(home).toStdString();

    const QByteArray log = demoLogIn(home);
    EXPECT_FALSE(
        logLineWith(log, {"Sending back notification for job: demo-ticket-printed", "- true"}).isEmpty())
        << log.toStdString();
    EXPECT_FALSE(
        logLineWith(log, {"Sending back notification for job: demo-ticket-refused", "- false"}).isEmpty())
        << log.toStdString();
}
