// Reading and writing realistic kitchen orders beside the raw JSON parse and serialisation of the
// same text: every kitchen order the server pushes and every "getKitchenOrders" reply goes through
// these readers, so the ratio of record to raw time is the overhead of our records.
//
// One kitchen order holds an order of 30 rows, each with variants (one nested a level deeper) and
// a full item snapshot on every row (about 0.5 MB of text). The list, a "getKitchenOrders" reply,
// holds 200 kitchen orders of the same make with 1 to 6 rows each (about 10 MB): 200 orders of 30
// rows would be 100 MB of text and 1 GB of memory. The texts are the writers' own forms, so
// reading and writing handle exactly the same keys.
#include <benchmark/benchmark.h>

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "model/orders/kitchen_order.h"

namespace {

std::string price(const char* when, const char* list, const char* amount) {
    return std::string(R"({"valuta":"EUR","main":true,"when":")") + when + R"(","livello":1,"prezzop":")" +
           amount + R"(","prezzom":"0","listino":")" + list +
           R"(","sellDepartment":2,"hidden":false,"cascade":false})";
}

std::string description(const std::string& text, const char* language) {
    return R"({"main":true,"contenuto":")" + text + R"(","lingua":")" + language + R"("})";
}

// An item snapshot as the server sends it in a row: prices for four price lists, descriptions in
// three contexts and two languages, properties with allergens and doses, printers and flags.
std::string itemText(const std::string& id, const std::string& name, const char* type, bool variant) {
    std::string s = R"({"_id":")" + id + R"(","ccrvn":"P-)" + id.substr(id.size() - 4) +
                    R"(","active":true,"tipo":")" + type +
                    R"(","disponibilita":40,"disponibilitaBase":50,"reorderThreshold":5,)"
                    R"("img":"https://cdn.example.it/img/)" +
                    id +
                    R"(.png","barCodes":["8001234567890"],"tags":["64b7f0c2a1e4d3b2c1a09f01"],)"
                    R"("statTags":["pizze","forno"],"varIngr":["64b7f0c2a1e4d3b2c1a09f11",)"
                    R"("64b7f0c2a1e4d3b2c1a09f12","64b7f0c2a1e4d3b2c1a09f13"],"stampante":"Pizzeria,Cucina",)"
                    R"("createdAt":"2023-11-02T08:15:30.000Z","updatedAt":"2024-02-20T17:40:12.123Z",)"
                    R"("color":"#E53935","orderOrdering":12,"billOrdering":12,"productionCost":"1.85",)"
                    R"("externalCodes":["EXT-12"],"plu":"12","riderLoadCapacityClass":"medium",)"
                    R"("flags":{"dont_sort_child":"0","f11":"0","f12":"0"},"prodLoad":1,"prodTime":8,)"
                    R"("varGroups":[{"tagId":"64b7f0c2a1e4d3b2c1a09f21","min":0,"max":3,)"
                    R"("memberIds":["64b7f0c2a1e4d3b2c1a09f11","64b7f0c2a1e4d3b2c1a09f12"]}],)";
    s += R"("descrizioneEstesa":[)" + description(name + " con pomodoro San Marzano e basilico", "IT") + "," +
         description(name + " with San Marzano tomato and basil", "EN") + "],";
    s += R"("multiLanguageOrderDescription":[)" + description(name, "IT") + "],";
    s += R"("billDescription":[)" + description(name, "IT") + R"(],"descrizione":[)" +
         description(name, "IT") + "," + description(name, "EN") + "],";
    s += R"("prezzo":[)" + price("prod", "L1", "7.5") + "," + price("prod", "L2", "8") + "," +
         price("prod", "ASPORTO", "6.5") + "," + price("var", "L1", "1.5") + "],";
    s += R"("extraProps":{"isProdotto":)" + std::string(variant ? "false" : "true") + R"(,"isVariante":)" +
         (variant ? "true" : "false") +
         R"(,"vegetariano":true,"quantificabile":true,"iconeAllergeni":["glutine","latte"],)"
         R"("dosi":[{"id":"add","label":"+","shortLabel":"+","kind":"add","enabled":true,"order":0}]}})";
    return s;
}

std::string rowText(const std::string& id, const char* productType, int block, int level, int quantity,
                    const std::string& item, const std::string& children) {
    return R"({"id":")" + id + R"(","productType":")" + productType + R"(","block":)" +
           std::to_string(block) + R"(,"level":)" + std::to_string(level) + R"(,"quantity":)" +
           std::to_string(quantity) + R"(,"priceListId":"L1","item":)" + item + R"(,"child":[)" + children +
           R"(],"computedPrice":"7.5","computedRowTotal":"15","unitPrice":"7.5","taxRate":"10",)"
           R"("createdAt":"2024-03-05T19:00:00.000Z","notes":["ben cotta"],)"
           R"("kmWorkingStatus":{"updatedAt":"2024-03-05T19:02:00.000","finishedQuantity":0,)"
           R"("isNew":true,"workingStatus":"pending"},"prodTime":8})";
}

// Row r of an order: a product with two variants, the second with an ingredient of its own.
std::string topRowText(const std::string& order, int r) {
    const std::string id = order + "-r" + std::to_string(r);
    const std::string n = std::to_string(1000 + r);
    const std::string ingredient = rowText(id + "-v2-i", "ingr", 1 + r % 3, 2, 1,
                                           itemText("64b7f0c2a1e4d3b2c1a0" + n, "Origano", "ingr", true), "");
    const std::string variants =
        rowText(id + "-v1", "var", 1 + r % 3, 1, 1,
                itemText("64b7f0c2a1e4d3b2c1a1" + n, "Doppia mozzarella", "var", true), "") +
        "," +
        rowText(id + "-v2", "var", 1 + r % 3, 1, 1,
                itemText("64b7f0c2a1e4d3b2c1a2" + n, "Senza basilico", "var", true), ingredient);
    return rowText(id, "prod", 1 + r % 3, 0, 1 + r % 4,
                   itemText("64b7f0c2a1e4d3b2c1a3" + n, "Margherita " + n, "prod", false), variants);
}

std::string locationText(int table) {
    const std::string t = std::to_string(table);
    return R"({"room":{"_id":"room-1","description":"Sala grande","tables":["t)" + t +
           R"("],"ordering":2},"table":{"_id":"t)" + t +
           R"(","businessRoomId":"room-1","places":6,)"
           R"("descrizione":"Tavolo )" +
           t +
           R"(","createdAt":"2024-04-01T10:00:00.000Z","version":2},)"
           R"("terminal":{"sn":"HH-01","type":"HandHeld","description":"Palmare sala"},)"
           R"("operator":{"uuid":"op-1","firstName":"Anna","lastName":"Rossi",)"
           R"("createdAt":"2024-02-01T08:00:00.000Z","version":3}})";
}

// Kitchen order k with its rows, in the writers' own text form.
std::string kitchenOrderText(int k, int rowCount) {
    const std::string order = "order-" + std::to_string(k);
    std::string rows;
    for (int r = 0; r < rowCount; ++r) rows += (r ? "," : "") + topRowText(order, r);
    const std::string text =
        R"({"id":"ko-)" + std::to_string(k) +
        R"(","createdAt":"2024-03-05T19:05:00.000Z","type":"order",)"
        R"("order":{"_id":")" +
        order + R"(","location":)" + locationText(k % 40 + 1) +
        R"(,"status":{"createdAt":"2024-03-05T19:00:00.000Z"},"child":[)" + rows +
        R"(],"corrections":{},"createdAt":"2024-03-05T19:00:00.000Z","globals":{"ctx":{"coperti":4}},)"
        R"("getsNumberFromPrinter":false,"version":1},"location":)" +
        locationText(k % 40 + 1) + R"(,"kitchenWorkingBlock":1,"relatedPrinters":["Cucina","Pizzeria"]})";
    return km::json::serialize(km::KitchenOrder::fromJson(km::json::parse(text)).toJson());
}

const std::string& oneText() {
    static const std::string text = kitchenOrderText(0, 30);
    return text;
}

const std::string& listText() {
    static const std::string text = [] {
        std::string s = "[";
        for (int k = 0; k < 200; ++k) s += (k ? "," : "") + kitchenOrderText(k, 1 + k % 6);
        return s + "]";
    }();
    return text;
}

std::vector<km::KitchenOrder> readList(const boost::json::value& v) {
    std::vector<km::KitchenOrder> list;
    const boost::json::array& a = v.as_array();
    list.reserve(a.size());
    for (const auto& e : a) list.push_back(km::KitchenOrder::fromJson(e));
    return list;
}

boost::json::value writeList(const std::vector<km::KitchenOrder>& list) {
    boost::json::array a;
    a.reserve(list.size());
    for (const auto& k : list) a.push_back(k.toJson());
    return a;
}

void setBytes(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_RawParse(benchmark::State& state) {
    const std::string& text = oneText();
    for (auto _ : state) benchmark::DoNotOptimize(km::json::parse(text));
    setBytes(state, text);
}
BENCHMARK(BM_RawParse)->Unit(benchmark::kMicrosecond);

void BM_KitchenOrderRead(benchmark::State& state) {
    const std::string& text = oneText();
    for (auto _ : state) benchmark::DoNotOptimize(km::KitchenOrder::fromJson(km::json::parse(text)));
    setBytes(state, text);
}
BENCHMARK(BM_KitchenOrderRead)->Unit(benchmark::kMicrosecond);

void BM_RawSerialize(benchmark::State& state) {
    const boost::json::value v = km::json::parse(oneText());
    for (auto _ : state) benchmark::DoNotOptimize(km::json::serialize(v));
    setBytes(state, oneText());
}
BENCHMARK(BM_RawSerialize)->Unit(benchmark::kMicrosecond);

void BM_KitchenOrderWrite(benchmark::State& state) {
    const km::KitchenOrder k = km::KitchenOrder::fromJson(km::json::parse(oneText()));
    for (auto _ : state) benchmark::DoNotOptimize(km::json::serialize(k.toJson()));
    setBytes(state, oneText());
}
BENCHMARK(BM_KitchenOrderWrite)->Unit(benchmark::kMicrosecond);

// The records' share of writing: the value tree built and freed, without the text.
void BM_KitchenOrderToJson(benchmark::State& state) {
    const km::KitchenOrder k = km::KitchenOrder::fromJson(km::json::parse(oneText()));
    for (auto _ : state) benchmark::DoNotOptimize(k.toJson());
}
BENCHMARK(BM_KitchenOrderToJson)->Unit(benchmark::kMicrosecond);

void BM_KitchenOrderCopy(benchmark::State& state) {
    const km::KitchenOrder k = km::KitchenOrder::fromJson(km::json::parse(oneText()));
    for (auto _ : state) benchmark::DoNotOptimize(k.copy());
}
BENCHMARK(BM_KitchenOrderCopy)->Unit(benchmark::kMicrosecond);

// The list benchmarks run several iterations: a single one of this size measures mostly the first
// touch of fresh memory.
void BM_RawParseList(benchmark::State& state) {
    const std::string& text = listText();
    for (auto _ : state) benchmark::DoNotOptimize(km::json::parse(text));
    setBytes(state, text);
}
BENCHMARK(BM_RawParseList)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_KitchenOrderListRead(benchmark::State& state) {
    const std::string& text = listText();
    for (auto _ : state) benchmark::DoNotOptimize(readList(km::json::parse(text)));
    setBytes(state, text);
}
BENCHMARK(BM_KitchenOrderListRead)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_RawSerializeList(benchmark::State& state) {
    const boost::json::value v = km::json::parse(listText());
    for (auto _ : state) benchmark::DoNotOptimize(km::json::serialize(v));
    setBytes(state, listText());
}
BENCHMARK(BM_RawSerializeList)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_KitchenOrderListWrite(benchmark::State& state) {
    const std::vector<km::KitchenOrder> list = readList(km::json::parse(listText()));
    for (auto _ : state) benchmark::DoNotOptimize(km::json::serialize(writeList(list)));
    setBytes(state, listText());
}
BENCHMARK(BM_KitchenOrderListWrite)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
