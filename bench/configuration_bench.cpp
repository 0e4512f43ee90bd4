// Reading and writing a full shop configuration document beside the raw JSON parse and
// serialisation of the same text: the document arrives at every connection and is the largest
// record of the system.
#include <benchmark/benchmark.h>

#include "support/configuration_document.h"

namespace {

// Every section filled, 50 payments, 30 sell departments and 20 terminals.
const std::string& documentText() {
    static const std::string text =
        km::test::configurationDocument({.payments = 50, .sellDepartments = 30, .terminals = 20});
    return text;
}

void BM_RawParse(benchmark::State& state) {
    const std::string& text = documentText();
    for (auto _ : state) benchmark::DoNotOptimize(km::json::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RawParse);

void BM_ConfigurationRead(benchmark::State& state) {
    const std::string& text = documentText();
    for (auto _ : state) benchmark::DoNotOptimize(&km::Configuration::fromJson(km::json::parse(text)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ConfigurationRead);

void BM_RawSerialize(benchmark::State& state) {
    const boost::json::value v = km::json::parse(documentText());
    for (auto _ : state) benchmark::DoNotOptimize(km::json::serialize(v));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * documentText().size()));
}
BENCHMARK(BM_RawSerialize);

void BM_ConfigurationWrite(benchmark::State& state) {
    km::Configuration::fromJson(km::json::parse(documentText()));
    for (auto _ : state)
        benchmark::DoNotOptimize(km::json::serialize(km::Configuration::instance().toJson()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * documentText().size()));
}
BENCHMARK(BM_ConfigurationWrite);

}  // namespace

BENCHMARK_MAIN();
