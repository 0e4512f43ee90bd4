// Reading and writing kitchen orders beside boost::json::parse and boost::json::serialize of the same
// text: every kitchen order the server pushes and every "getKitchenOrders" reply goes through these
// readers, so the counter "xRaw" (record time over raw time) is the overhead of our records.
//
// Four texts: one kitchen order as the server sends it (seven top rows, fifteen in all, two lists
// of corrections, about 50 KB), the same order as our writer writes it (every key, absent values as
// null), and a "getKitchenOrders" reply of 200 kitchen orders of 4 to 10 top rows, one in eight of
// them worked on, as the server sends it (about 9 MB), the same with the catalogue edited between
// any two orders (no two orders with one item snapshot), and in our writer's form (about 18 MB). A read
// is timed from the text in one piece (readText) and as the link reads a message, from pieces of
// 64 KiB: a kitchen order as the server pushes it, on an arena of the message's own (parsePieces,
// then the reader), and the list as the reply it comes in, on the thread's arena (readPieces).
#include <benchmark/benchmark.h>

#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "foundation/json_fields.h"
#include "kitchen_order_shapes.h"
#include "model/orders/kitchen_order.h"
#include "versus_raw.h"

namespace {

using km::bench::versusRaw;

km::KitchenOrder readOne(const std::string& text) {
    return km::json::readRecordText<km::KitchenOrder>(text);
}

std::string writeOne(const km::KitchenOrder& k) {
    return km::json::writeText(k);
}

std::vector<km::KitchenOrder> readListFrom(const boost::json::value& v) {
    return km::KitchenOrder::listFromJson(v);
}

std::vector<km::KitchenOrder> readList(const std::string& text) {
    return km::json::readText(text, &readListFrom);
}

km::KitchenOrder readOneInPieces(const std::string& text) {
    return km::KitchenOrder::fromJson(km::bench::parseInPieces(text));
}

std::vector<km::KitchenOrder> readListInPieces(const std::string& text) {
    return km::bench::readInPieces(text, &readListFrom);
}

std::string writeList(const std::vector<km::KitchenOrder>& list) {
    km::json::TextWriter out(list.size() * 100'000);
    km::json::List<km::json::Record<km::KitchenOrder>>{}.write(out, list);
    return out.release();
}

const std::string& serverText() {
    static const std::string text = km::bench::kitchenOrderServerText(0, 7);
    return text;
}

const std::string& writerText() {
    static const std::string text = writeOne(readOne(serverText()));
    return text;
}

// The 200 orders of a "getKitchenOrders" reply, each text as `form` gives it.
template <class Form>
std::string orderList(Form form) {
    std::string s = "[";
    for (int k = 0; k < 200; ++k)
        s += (k ? "," : "") + form(km::bench::kitchenOrderServerText(k, 4 + k % 7, k % 8 == 0));
    return s + "]";
}

const std::string& listText() {
    static const std::string text =
        orderList([](const std::string& order) { return writeOne(readOne(order)); });
    return text;
}

const std::string& serverListText() {
    static const std::string text = orderList([](const std::string& order) { return order; });
    return text;
}

// The same list with the catalogue edited between any two orders: every order's item snapshots
// carry their own "updatedAt", so that no two orders share one.
const std::string& editedServerListText() {
    static const std::string text = orderList([k = 0](std::string order) mutable {
        const std::string from = R"("updatedAt":"2024-02-20T17:40:12.123Z")";
        const std::string to = R"("updatedAt":"2024-02-20T17:)" + std::to_string(10 + k / 60) + ":" +
                               std::to_string(10 + k % 60) + R"(.123Z")";
        ++k;
        for (std::size_t at = order.find(from); at != std::string::npos;
             at = order.find(from, at + to.size()))
            order.replace(at, from.size(), to);
        return order;
    });
    return text;
}

using Text = const std::string& (*)();

void BM_OrderRead(benchmark::State& state, Text text) {
    versusRaw(
        state, text().size(), [&] { return readOne(text()); }, [&] { return boost::json::parse(text()); });
}
BENCHMARK_CAPTURE(BM_OrderRead, server, serverText)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OrderRead, written, writerText)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_OrderReadInPieces(benchmark::State& state, Text text) {
    versusRaw(
        state, text().size(), [&] { return readOneInPieces(text()); },
        [&] { return boost::json::parse(text()); });
}
BENCHMARK_CAPTURE(BM_OrderReadInPieces, server, serverText)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OrderReadInPieces, written, writerText)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_OrderWrite(benchmark::State& state, Text text) {
    const km::KitchenOrder k = readOne(text());
    const boost::json::value raw = boost::json::parse(text());
    versusRaw(
        state, text().size(), [&] { return writeOne(k); }, [&] { return boost::json::serialize(raw); });
}
BENCHMARK_CAPTURE(BM_OrderWrite, server, serverText)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OrderWrite, written, writerText)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_KitchenOrderCopy(benchmark::State& state) {
    const km::KitchenOrder k = readOne(serverText());
    for (auto _ : state) benchmark::DoNotOptimize(k.copy());
}
BENCHMARK(BM_KitchenOrderCopy)->Unit(benchmark::kMicrosecond);

// The list runs several iterations: a single one of this size measures mostly the first touch of
// fresh memory.
void BM_OrderListRead(benchmark::State& state, Text text) {
    versusRaw(
        state, text().size(), [&] { return readList(text()); }, [&] { return boost::json::parse(text()); });
}
BENCHMARK_CAPTURE(BM_OrderListRead, server, serverListText)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_OrderListRead, serverEdited, editedServerListText)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_OrderListRead, written, listText)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_OrderListReadInPieces(benchmark::State& state, Text text) {
    versusRaw(
        state, text().size(), [&] { return readListInPieces(text()); },
        [&] { return boost::json::parse(text()); });
}
BENCHMARK_CAPTURE(BM_OrderListReadInPieces, server, serverListText)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_OrderListReadInPieces, serverEdited, editedServerListText)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_OrderListReadInPieces, written, listText)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_OrderListWrite(benchmark::State& state) {
    const std::string& text = listText();
    const std::vector<km::KitchenOrder> list = readList(text);
    const boost::json::value raw = boost::json::parse(text);
    versusRaw(
        state, text.size(), [&] { return writeList(list); }, [&] { return boost::json::serialize(raw); });
}
BENCHMARK(BM_OrderListWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

KM_VERSUS_RAW_MAIN();
