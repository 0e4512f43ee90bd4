// Reading and writing a full shop configuration document beside boost::json::parse and
// boost::json::serialize of the same text: the document arrives at every connection and is the
// largest record of the system. The counter "xRaw" is the record's time over the raw time. A read
// is timed from the text in one piece (readText) and, as the link reads a reply, from pieces of
// 64 KiB on an arena of the message's own (parsePieces, then the reader).
//
// Two documents, every section filled: one with 50 payments, 30 sell departments and 20 terminals
// (about 140 KB), and a large one with 60 printers, 200 sell departments and 100 terminals.
#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "foundation/json_fields.h"
#include "support/configuration_document.h"
#include "versus_raw.h"

namespace {

using km::bench::versusRaw;

const std::string& documentText() {
    static const std::string text =
        km::test::configurationDocument({.payments = 50, .sellDepartments = 30, .terminals = 20});
    return text;
}

const std::string& largeDocumentText() {
    static const std::string text = km::test::configurationDocument(
        {.payments = 50, .sellDepartments = 200, .terminals = 100, .printers = 60});
    return text;
}

const km::Configuration& readDocument(const std::string& text) {
    return km::json::readText(text, [](const boost::json::value& v) -> const km::Configuration& {
        return km::Configuration::fromJson(v);
    });
}

const km::Configuration& readDocumentInPieces(const std::string& text) {
    const boost::json::value tree = km::bench::parseInPieces(text);
    return km::Configuration::fromJson(tree);
}

std::string writeDocument() {
    return km::json::writeText(km::Configuration::instance());
}

using Text = const std::string& (*)();

void BM_ConfigurationRead(benchmark::State& state, Text text) {
    versusRaw(
        state, text().size(), [&] { return &readDocument(text()); },
        [&] { return boost::json::parse(text()); });
}
BENCHMARK_CAPTURE(BM_ConfigurationRead, document, documentText)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConfigurationRead, large, largeDocumentText)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_ConfigurationReadInPieces(benchmark::State& state, Text text) {
    versusRaw(
        state, text().size(), [&] { return &readDocumentInPieces(text()); },
        [&] { return boost::json::parse(text()); });
}
BENCHMARK_CAPTURE(BM_ConfigurationReadInPieces, document, documentText)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConfigurationReadInPieces, large, largeDocumentText)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_ConfigurationWrite(benchmark::State& state, Text text) {
    readDocument(text());
    const boost::json::value raw = boost::json::parse(text());
    versusRaw(
        state, text().size(), [] { return writeDocument(); }, [&] { return boost::json::serialize(raw); });
}
BENCHMARK_CAPTURE(BM_ConfigurationWrite, document, documentText)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConfigurationWrite, large, largeDocumentText)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

KM_VERSUS_RAW_MAIN();
