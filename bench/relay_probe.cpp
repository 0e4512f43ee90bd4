// How long a working kitchen printer's ticket takes through the print relay while jobs for printers
// that take the connection and then do nothing are in the relay, and how much memory those jobs
// hold. The dead printers are loopback emulators: raw printers that never read, or Ditron line
// printers that never answer. The relay runs with the configuration's own time-outs.
//
//     km_relay_probe [--dead-raw N] [--dead-ditron N] [--doc-bytes B] [--same-printer 1]
//
// With --same-printer 1 the N raw printers' jobs all go to one dead raw printer, so that all but
// the first wait for its turn.
// It prints the ticket's time, whether it was printed, and the memory that the dead printers'
// jobs hold once handed over (each raw printer's document holds B bytes; default 1 MB).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "link/print_relay.h"
#include "link/relay_jobs.h"
#include "spooler/fiscal_journal.h"
#include "spooler/indirect_job.h"
#include "spooler/transports/ditron_test_support.h"
#include "support/printers/event_loop.h"
#include "support/printers/tcp_emulator.h"

namespace {

// The bytes the process has allocated and not freed: the memory that live jobs hold, whatever
// the allocator keeps of what was freed.
double heapMb() {
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The resident memory of the process, in kB.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

km::IndirectJob jobFor(const std::string& id, const boost::json::object& printer,
                       const std::string& payload) {
    return km::IndirectJob::fromJson(km::test::indirectJob(id, printer, payload));
}

std::string addressOf(const km::test::TcpEmulator& printer) {
    return "127.0.0.1:" + std::to_string(printer.port());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int deadRaw = 0;
    int deadDitron = 0;
    std::size_t docBytes = std::size_t(1) << 20;
    bool samePrinter = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--dead-raw") deadRaw = std::atoi(argv[i + 1]);
        if (option == "--dead-ditron") deadDitron = std::atoi(argv[i + 1]);
        if (option == "--doc-bytes") docBytes = std::size_t(std::atol(argv[i + 1]));
        if (option == "--same-printer") samePrinter = std::atoi(argv[i + 1]) != 0;
    }
    QTemporaryDir journalDir;
    km::FiscalJournal::setSharedForTests(std::make_shared<km::FiscalJournal>(
        [&journalDir] { return journalDir.filePath("cv_fiscal_jobs.json").toStdString(); }));

    std::vector<std::unique_ptr<km::test::TcpEmulator>> dead;
    for (int n = 0; n < (samePrinter ? std::min(deadRaw, 1) : deadRaw); ++n) {
        auto raw = std::make_unique<km::test::RawPrinterEmulator>();
        raw->slowReading = km::test::TcpEmulator::SlowReading{.bytesPerTick = 0, .tickMs = 50};
        if (!raw->start()) return 1;
        dead.push_back(std::move(raw));
    }
    for (int n = 0; n < deadDitron; ++n) {
        auto line = std::make_unique<km::test::DitronLineEmulator>();
        if (!line->start(km::test::TcpEmulator::Mode::Silent)) return 1;
        dead.push_back(std::move(line));
    }
    km::test::RawPrinterEmulator working;
    if (!working.start()) return 1;

    km::PrintRelay relay;
    km::test::spinFor(std::chrono::milliseconds(200));
    const long before = residentKb();
    const double heapBefore = heapMb();
    std::vector<km::IndirectJob> jobs;
    const std::size_t deadJobs = samePrinter ? std::size_t(deadRaw + deadDitron) : dead.size();
    for (std::size_t n = 0; n < deadJobs; ++n) {
        const bool raw = int(n) < deadRaw;
        const std::size_t index = !samePrinter ? n
                                  : raw        ? 0
                                               : n - std::size_t(deadRaw) + (deadRaw > 0 ? 1 : 0);
        const km::test::TcpEmulator& printer = *dead[index];
        const std::string payload =
            raw ? std::string(docBytes, 'x')
                : km::test::ditronPayload({"VEND REP=1 PRE=1.20 DES='Caffe'", "CHIUS TEND=1"});
        jobs.push_back(jobFor("dead-" + std::to_string(n),
                              km::test::printerJson(raw ? "Generic ESC/POS" : "Ditron IT", addressOf(printer),
                                                    raw ? "socket" : "ditron_stwec"),
                              payload));
    }
    // Left to run on their own, as the link leaves them: a job that ends lets its memory go.
    for (auto& job : jobs) QCoro::Task<bool> relaying = relay.printIndirectJob(std::move(job));
    jobs.clear();
    km::test::spinFor(std::chrono::milliseconds(1500));
    const long held = residentKb() - before;
    const double heapHeld = heapMb() - heapBefore;

    QElapsedTimer clock;
    clock.start();
    auto ticket = relay.printIndirectJob(
        jobFor("ticket", km::test::printerJson("Generic ESC/POS", addressOf(working), "socket"),
               "\x1b@TAVOLO 12\n2 x Carbonara\n1 x Tiramisu'\n\n\x1dV\x41\x03"));
    const bool printed = QCoro::waitFor(ticket);
    const double seconds = double(clock.elapsed()) / 1000.0;
    std::printf(
        "%d jobs for %s dead raw printer(s), %d for as many dead Ditron line printers, documents of %zu "
        "bytes: ticket %s in %.2f s; the dead printers' jobs hold %.1f MB allocated (resident memory "
        "+%.1f MB)\n",
        deadRaw, samePrinter ? "one" : std::to_string(deadRaw).c_str(), deadDitron, docBytes,
        printed ? "printed" : "NOT printed", seconds, heapHeld, double(held) / 1024.0);
    std::fflush(stdout);
    // The dead printers' jobs are left as they are.
    std::_Exit(0);
}
