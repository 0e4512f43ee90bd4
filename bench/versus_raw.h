#pragma once

// A record's reader or writer timed against the raw Boost.JSON work on the same text.
//
// Each iteration runs both, in an order that alternates from one iteration to the next, so that
// both see the same machine and the same caches. The benchmark's own time is the record's (the
// benchmark must use manual time); the counter "xRaw" is the record's summed time over the raw
// summed time. What each side returns is freed outside the timed part.
//
//   BENCHMARK(BM_OrderRead)->UseManualTime();
//   void BM_OrderRead(benchmark::State& state) {
//       versusRaw(state, text.size(), [&] { return readOrder(text); }, [&] { return boost::json::parse(text);
//       });
//   }
//
// The program's main is KM_VERSUS_RAW_MAIN(). Run it with repetitions and random interleaving and
// read the medians:
//   km_kitchen_order_bench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
//                          --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <boost/json/value.hpp>

#include "foundation/json.h"

namespace km::bench {

template <class Record, class Raw>
void versusRaw(benchmark::State& state, std::size_t bytes, Record&& record, Raw&& raw) {
    using Clock = std::chrono::steady_clock;
    Clock::duration recordTotal{};
    Clock::duration rawTotal{};
    bool rawFirst = false;
    std::optional<decltype(record())> recordResult;
    std::optional<decltype(raw())> rawResult;
    for (auto _ : state) {
        Clock::duration recordTime{};
        for (int pass = 0; pass < 2; ++pass) {
            const bool runRaw = (pass == 0) == rawFirst;
            const Clock::time_point start = Clock::now();
            if (runRaw) {
                rawResult.emplace(raw());
                benchmark::DoNotOptimize(*rawResult);
            } else {
                recordResult.emplace(record());
                benchmark::DoNotOptimize(*recordResult);
            }
            const Clock::duration spent = Clock::now() - start;
            (runRaw ? rawTotal : recordTime) += spent;
        }
        recordTotal += recordTime;
        state.SetIterationTime(std::chrono::duration<double>(recordTime).count());
        recordResult.reset();
        rawResult.reset();
        rawFirst = !rawFirst;
    }
    if (rawTotal.count() > 0)
        state.counters["xRaw"] =
            std::chrono::duration<double>(recordTotal) / std::chrono::duration<double>(rawTotal);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The text handed over in pieces of 64 KiB, as the link hands over the text of a message.
inline json::TextPieces inPieces(std::string_view text) {
    return [text](const std::function<void(std::string_view)>& piece) {
        constexpr std::size_t kPieceBytes = 64 << 10;
        for (std::size_t at = 0; at < text.size(); at += kPieceBytes) piece(text.substr(at, kPieceBytes));
    };
}

// The tree of the text as the link reads a message: from pieces of 64 KiB, on an arena of its own.
inline boost::json::value parseInPieces(std::string_view text) {
    return json::parsePieces(inPieces(text), json::arenaOfItsOwn(text.size()));
}

// What `read` makes of the tree of the text as the link reads a reply that has a reader: from
// pieces of 64 KiB, on the thread's arena.
template <class F>
decltype(auto) readInPieces(std::string_view text, F&& read) {
    return json::readPieces(inPieces(text), std::forward<F>(read));
}

// Memory that one round frees stays with the process for the next: otherwise the allocator hands
// large blocks back to the system after each round and the next round's time goes to the kernel's
// fresh pages (on a virtual machine, for boost::json::serialize of a 100 KB text, ten times its own
// work), which would hide the work that the benchmarks compare.
inline void keepFreedMemory() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace km::bench

#define KM_VERSUS_RAW_MAIN()                                                \
    int main(int argc, char** argv) {                                       \
        ::km::bench::keepFreedMemory();                                     \
        ::benchmark::Initialize(&argc, argv);                               \
        if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        ::benchmark::RunSpecifiedBenchmarks();                              \
        ::benchmark::Shutdown();                                            \
        return 0;                                                           \
    }
