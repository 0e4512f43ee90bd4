// Throughput of the JSON reader and writer on a list of price-like objects, and of the ordered map.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/json.h"
#include "foundation/json_fields.h"
#include "foundation/ordered_map.h"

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

// Reading a large text-key map (descriptions, flags and the like) into the ordered map; the
// time per key should stay flat as the map grows.
void BM_ReadTextMap(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string text = "{";
    for (int i = 0; i < n; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"v\"";
    text += "}";
    const boost::json::value v = km::json::parse(text);
    for (auto _ : state) {
        km::StringMap map;
        km::json::TextMap{}.read(v, map);
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ReadTextMap)->Arg(1000)->Arg(50000);

// Erasing from a large ordered map (a table cleared from the orders on show): each iteration
// erases an entry from the middle and adds it again at the end, so the map keeps its size. The
// time per erase should not grow with the map.
void BM_OrderedMapErase(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    km::OrderedMap<std::string, std::string> map;
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) {
        keys.push_back("order-" + std::to_string(i));
        map.set(keys.back(), "value");
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& key = keys[(next * 7919 + n / 2) % keys.size()];
        ++next;
        map.erase(key);
        map.set(key, "value");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OrderedMapErase)->Arg(100)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
