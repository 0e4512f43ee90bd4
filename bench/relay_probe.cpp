// The print relay with printers that take the connection and then do nothing, and with many printers
// named once. Printers are loopback emulators; the relay runs with the configuration's own time-outs.
//
//     km_relay_probe [--dead-raw N] [--dead-ditron N] [--doc-bytes B] [--same-printer 1]
//     km_relay_probe --queue N --tickets T
//     km_relay_probe --at-once N [--file-limit L]
//     km_relay_probe --named-once N [--web 1]
//
// The first form sends jobs to N dead raw printers (raw printers that never read) and to N Ditron
// line printers that never answer (with --same-printer 1 the raw printers' jobs all go to one dead
// raw printer, so that all but the first wait for its turn), then one ticket to a working printer:
// it prints the ticket's time, whether it was printed, and the memory that the dead printers' jobs
// hold once handed over (each raw printer's document holds B bytes; default 1 MB).
//
// --queue sends N jobs to one dead raw printer, then T tickets at once to a working printer on the
// same host at another port: how many of the tickets were printed, and when the last one ended.
//
// --at-once sends one job each to N printers that take the connection and never read (in a process
// of their own), under a limit of L open files (default 1024): the most files the relay's process
// holds open, how many jobs are answered within a second, and whether the rest of the program can
// still write a file and open a connection meanwhile.
//
// --named-once sends one job each to N printers at addresses where nothing listens, a hundred at a
// time (raw printers, or with --web 1 non-fiscal Epson printers on their web service): the
// transports the relay keeps afterwards, and the memory they hold.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "link/print_relay.h"
#include "link/relay_jobs.h"
#include "process_memory.h"
#include "spooler/fiscal_journal.h"
#include "spooler/indirect_job.h"
#include "spooler/transports/ditron_test_support.h"
#include "support/printers/event_loop.h"
#include "support/printers/tcp_emulator.h"
#include "support/printers/unread_devices.h"

namespace {

// The bytes the process has allocated and not freed: the memory that live jobs hold, whatever
// the allocator keeps of what was freed.
double heapMb() {
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The resident memory of the process, in kB.
long residentKb() {
    return std::max(km::bench::statusKiB("VmRSS"), 0L);
}

// The files the process holds open; none when it cannot open one more to look.
std::optional<std::size_t> openFiles() {
    std::error_code failed;
    std::filesystem::directory_iterator entries("/proc/self/fd", failed);
    if (failed) return std::nullopt;
    std::size_t n = 0;
    for (auto entry = std::filesystem::begin(entries); entry != std::filesystem::end(entries);
         entry.increment(failed))
        ++n;
    return n;
}

km::IndirectJob jobFor(const std::string& id, const boost::json::object& printer,
                       const std::string& payload) {
    return km::IndirectJob::fromJson(km::test::indirectJob(id, printer, payload));
}

km::IndirectJob rawJob(const std::string& id, const std::string& address, const std::string& payload) {
    return jobFor(id, km::test::printerJson("Generic ESC/POS", address, "socket"), payload);
}

std::string addressOf(const km::test::TcpEmulator& printer) {
    return "127.0.0.1:" + std::to_string(printer.port());
}

// Relays the job, left to run on its own as the link leaves it, and counts it once it has ended.
QCoro::Task<> relayCounted(km::PrintRelay& relay, km::IndirectJob job, int& ended, int& printed) {
    QCoro::Task<bool> relaying = relay.printIndirectJob(std::move(job));
    const bool ok = co_await relaying;
    ++ended;
    printed += ok ? 1 : 0;
}

void start(km::PrintRelay& relay, km::IndirectJob job, int& ended, int& printed) {
    QCoro::Task<> relaying = relayCounted(relay, std::move(job), ended, printed);
}

int deadPrinters(int deadRaw, int deadDitron, std::size_t docBytes, bool samePrinter) {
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
    return 0;
}

int queueThenTickets(int queued, int tickets) {
    km::test::RawPrinterEmulator dead;
    dead.slowReading = km::test::TcpEmulator::SlowReading{.bytesPerTick = 0, .tickMs = 50};
    km::test::RawPrinterEmulator working;
    if (!dead.start() || !working.start()) return 1;
    km::PrintRelay relay;
    int deadEnded = 0, deadPrinted = 0;
    for (int n = 0; n < queued; ++n)
        start(relay, rawJob("dead-" + std::to_string(n), addressOf(dead), std::string(1000, 'x')), deadEnded,
              deadPrinted);
    km::test::spinUntil([&] { return relay.exchangesRunning() >= 1; });
    QElapsedTimer clock;
    clock.start();
    int ended = 0, printed = 0;
    for (int n = 0; n < tickets; ++n)
        start(relay, rawJob("ticket-" + std::to_string(n), addressOf(working), "2 x Carbonara\n"), ended,
              printed);
    km::test::spinUntil([&] { return ended == tickets; });
    std::printf(
        "%d jobs for one dead raw printer, then %d tickets at once for a working printer on the same "
        "host: %d of %d printed, the last answered after %.1f ms\n",
        queued, tickets, printed, tickets, double(clock.nsecsElapsed()) / 1e6);
    return 0;
}

int atOnce(std::size_t printers, rlim_t fileLimit) {
    km::test::UnreadDevices dead(printers);
    if (dead.ports().size() != printers) return 1;
    km::test::RawPrinterEmulator working;
    if (!working.start()) return 1;
    QTemporaryDir folder;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min(files.rlim_cur, fileLimit);
    ::setrlimit(RLIMIT_NOFILE, &files);

    km::PrintRelay relay;
    int ended = 0, printed = 0;
    QElapsedTimer clock;
    clock.start();
    for (std::size_t n = 0; n < printers; ++n)
        start(relay,
              rawJob("dead-" + std::to_string(n), "127.0.0.1:" + std::to_string(dead.ports()[n]), "x\n"),
              ended, printed);
    std::size_t most = 0;
    bool exhausted = false;
    while (clock.elapsed() < 1000) {
        km::test::spinFor(std::chrono::milliseconds(20));
        const std::optional<std::size_t> open = openFiles();
        exhausted = exhausted || !open;
        most = std::max(most, open.value_or(0));
    }
    const int answered = ended;

    // Meanwhile, the rest of the program: a private file, and a ticket through a relay of its own.
    QFile file(folder.filePath("cv_fiscal_jobs.json"));
    const bool written = file.open(QIODevice::WriteOnly) && file.write("{}\n") == 3;
    km::PrintRelay beside;
    auto ticket = beside.printIndirectJob(rawJob("ticket", addressOf(working), "2 x Carbonara\n"));
    const bool connected = QCoro::waitFor(ticket);
    const std::string mostOpen = exhausted ? "all " + std::to_string(files.rlim_cur) : std::to_string(most);
    std::printf(
        "%zu printers that never read named at once, under a limit of %zu open files: at most %s files "
        "open, %d jobs answered within 1 s (%d running); a file %s, a new connection %s\n",
        printers, std::size_t(files.rlim_cur), mostOpen.c_str(), answered, int(relay.exchangesRunning()),
        written ? "written" : "NOT written", connected ? "opened" : "NOT opened");
    return 0;
}

int namedOnce(int printers, bool web) {
    km::test::RawPrinterEmulator nobody;
    if (!nobody.start(km::test::TcpEmulator::Mode::NotListening)) return 1;
    km::PrintRelay relay;
    km::test::spinFor(std::chrono::milliseconds(200));
    const long before = residentKb();
    const double heapBefore = heapMb();
    constexpr int kBatch = 100;
    int ended = 0, printed = 0;
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < printers;) {
        for (int b = 0; b < kBatch && n < printers; ++b, ++n) {
            const std::string host = "127." + std::to_string(1 + n / 65536) + "." +
                                     std::to_string(n / 256 % 256) + "." + std::to_string(n % 256);
            const std::string address = host + ":" + std::to_string(nobody.port());
            start(relay,
                  web ? jobFor("named-" + std::to_string(n),
                               km::test::printerJson("Epson FP Non Fiscal", address, "http"),
                               "<printerNonFiscal/>")
                      : rawJob("named-" + std::to_string(n), address, "x\n"),
                  ended, printed);
        }
        km::test::spinUntil([&] { return ended == n; }, std::chrono::seconds(60));
    }
    km::test::spinFor(std::chrono::milliseconds(200));
    std::printf(
        "%d %s printers named once each (%d jobs ended in %.1f s): %zu transports kept, holding %.1f MB "
        "allocated (resident memory +%.1f MB)\n",
        printers, web ? "web-service" : "raw", ended, double(clock.elapsed()) / 1000.0,
        relay.transportCache().size(), heapMb() - heapBefore, double(residentKb() - before) / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int deadRaw = 0, deadDitron = 0, queued = 0, tickets = 3, named = 0;
    std::size_t atOnceCount = 0;
    rlim_t fileLimit = 1024;
    std::size_t docBytes = std::size_t(1) << 20;
    bool samePrinter = false;
    bool web = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--dead-raw") deadRaw = std::atoi(argv[i + 1]);
        if (option == "--dead-ditron") deadDitron = std::atoi(argv[i + 1]);
        if (option == "--doc-bytes") docBytes = std::size_t(std::atol(argv[i + 1]));
        if (option == "--same-printer") samePrinter = std::atoi(argv[i + 1]) != 0;
        if (option == "--queue") queued = std::atoi(argv[i + 1]);
        if (option == "--tickets") tickets = std::atoi(argv[i + 1]);
        if (option == "--at-once") atOnceCount = std::size_t(std::atol(argv[i + 1]));
        if (option == "--file-limit") fileLimit = rlim_t(std::atol(argv[i + 1]));
        if (option == "--named-once") named = std::atoi(argv[i + 1]);
        if (option == "--web") web = std::atoi(argv[i + 1]) != 0;
    }
    QTemporaryDir journalDir;
    km::FiscalJournal::setSharedForTests(std::make_shared<km::FiscalJournal>(
        [&journalDir] { return journalDir.filePath("cv_fiscal_jobs.json").toStdString(); }));
    int result = 0;
    if (queued > 0)
        result = queueThenTickets(queued, tickets);
    else if (atOnceCount > 0)
        result = atOnce(atOnceCount, fileLimit);
    else if (named > 0)
        result = namedOnce(named, web);
    else
        result = deadPrinters(deadRaw, deadDitron, docBytes, samePrinter);
    std::fflush(stdout);
    // The dead printers' jobs are left as they are.
    std::_Exit(result);
}
