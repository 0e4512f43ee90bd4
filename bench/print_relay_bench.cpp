// The print relay's road for a table's tickets: N tickets sent at once to one kitchen printer (a
// loopback raw printer), each over its own connection as the relay delivers them, until the last is
// confirmed:
// - BM_TicketsByAddress: the printer named by its numeric address;
// - BM_TicketsByName: by its host name ("localhost"), looked up by the system for each ticket;
// - BM_TicketsTwoSpellings: by address and by name in turn, as two printer records of one printer.
// The counters: "per_ticket", the real time per ticket; "in_order", 1 when the printer received every
// batch in the order it was sent (0 when any came out of order).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include "link/print_relay.h"
#include "link/relay_jobs.h"
#include "spooler/indirect_job.h"
#include "support/printers/event_loop.h"
#include "support/printers/tcp_emulator.h"

namespace {

QCoro::Task<> relayCounted(km::PrintRelay& relay, km::IndirectJob job, int& ended) {
    QCoro::Task<bool> relaying = relay.printIndirectJob(std::move(job));
    co_await relaying;
    ++ended;
}

// A ticket of about the size of a kitchen order's.
std::string ticketOf(int n) {
    return "\x1b@TAVOLO 12 - COMANDA " + std::to_string(1000 + n) +
           "\n2 x Carbonara\n1 x Amatriciana\n1 x Tiramisu'\n\n\x1dV\x41\x03";
}

void relayTickets(benchmark::State& state, const std::vector<std::string>& hosts) {
    const int tickets = int(state.range(0));
    km::PrintRelay relay;
    bool inOrder = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto printer = std::make_unique<km::test::RawPrinterEmulator>();
        printer->start();
        std::vector<km::IndirectJob> jobs;
        std::string expected;
        for (int n = 0; n < tickets; ++n) {
            const std::string address =
                hosts[std::size_t(n) % hosts.size()] + ":" + std::to_string(printer->port());
            jobs.push_back(km::IndirectJob::fromJson(km::test::indirectJob(
                "t-" + std::to_string(n), km::test::printerJson("Generic ESC/POS", address, "socket"),
                ticketOf(n))));
            expected += ticketOf(n);
        }
        state.ResumeTiming();
        int ended = 0;
        for (km::IndirectJob& job : jobs) QCoro::Task<> relaying = relayCounted(relay, std::move(job), ended);
        km::test::spinUntil([&] { return ended == tickets; }, std::chrono::seconds(60));
        state.PauseTiming();
        inOrder = inOrder && printer->allReceived().toStdString() == expected;
        printer.reset();
        state.ResumeTiming();
    }
    // The real time per ticket.
    state.counters["per_ticket"] =
        benchmark::Counter(double(tickets) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["in_order"] = inOrder ? 1 : 0;
}

void BM_TicketsByAddress(benchmark::State& state) {
    relayTickets(state, {"127.0.0.1"});
}
BENCHMARK(BM_TicketsByAddress)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TicketsByName(benchmark::State& state) {
    relayTickets(state, {"localhost"});
}
BENCHMARK(BM_TicketsByName)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TicketsTwoSpellings(benchmark::State& state) {
    relayTickets(state, {"127.0.0.1", "localhost"});
}
BENCHMARK(BM_TicketsTwoSpellings)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
