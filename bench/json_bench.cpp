// Throughput of the JSON reader and writer on a list of price-like objects.
#include <benchmark/benchmark.h>

#include "foundation/json.h"

namespace {

std::string sampleText(int n) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        if (i) s += ",";
        s += R"({"id":")" + std::to_string(i) + R"(","price":")" + std::to_string(i) + R"(.5","ratio":0.)" +
             std::to_string(i * 7919 % 1000 + 1) + R"(,"qty":)" + std::to_string(i % 9) + "}";
    }
    return s + "]";
}

void BM_Parse(benchmark::State& state) {
    std::string text = sampleText(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(km::json::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse)->Arg(1000);

void BM_Serialize(benchmark::State& state) {
    auto v = km::json::parse(sampleText(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(km::json::serialize(v));
}
BENCHMARK(BM_Serialize)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
