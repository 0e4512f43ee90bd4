// Reading and writing a realistic item snapshot beside the raw JSON parse and serialisation of the
// same text: the item sits inside every order row, so its reader and writer are on the main road.
#include <benchmark/benchmark.h>

#include "foundation/json.h"
#include "model/catalogue/item.h"

namespace {

// The three arguments go between the quotes as they are, with no escaping, so a quote or backslash
// in one would break the document. The amount travels as a JSON string, not a number: price("var",
// "L1", "1.5") gives "when":"var", "prezzop":"1.5" and "listino":"L1", with the other fields
// fixed.
std::string price(const char* when, const char* list, const char* amount) {
    // The explicit std::string makes each + a string concatenation; two bare literals or char
    // pointers can't be added.
    return std::string(R"({"valuta":"EUR","main":true,"when":")") + when +
           R"(","livello":1,"tipo":null,"prezzop":")" + amount + R"(","prezzom":"0","listino":")" + list +
           R"(","sellDepartment":2,"levelLock":null,"childPriceListId":null,"hidden":false,"cascade":false})";
}

// Builds one element of a description array. As in price(), the text isn't escaped, and "main" is
// true for every language.
std::string description(const char* text, const char* language) {
    return std::string(R"({"main":true,"contenuto":")") + text + R"(","lingua":")" + language + R"("})";
}

// A pizza as the server sends it inside an order row: prices for four price lists, descriptions in
// three contexts and two languages, properties with doses, variants and printers.
std::string itemText() {
    // The compiler joins these adjacent literals into one. The object opened here stays open until
    // the last append, so each piece in between has to end with a comma and start with a key.
    std::string s =
        R"({"disponibilita":40,"disponibilitaBase":50,"disponibilitaAssoluta":null,)"
        R"("disponibilitaAssolutaBase":null,"notAvailable":false,"reorderThreshold":5,)"
        R"("minimumOrderQuantity":null,"_id":"64b7f0c2a1e4d3b2c1a09f8e","ccrvn":"P-0012","active":true,)"
        R"("img":"https://cdn.example.it/img/margherita.png","icon":null,"barCodes":["8001234567890"],)"
        R"("packageBarcodes":[],"tags":["64b7f0c2a1e4d3b2c1a09f01","64b7f0c2a1e4d3b2c1a09f02"],)"
        R"("statTags":["pizze","forno"],)"
        R"("varIngr":["64b7f0c2a1e4d3b2c1a09f11","64b7f0c2a1e4d3b2c1a09f12","64b7f0c2a1e4d3b2c1a09f13",)"
        R"("64b7f0c2a1e4d3b2c1a09f14","64b7f0c2a1e4d3b2c1a09f15","64b7f0c2a1e4d3b2c1a09f16"],)"
        R"("suggestedProducts":[],"scalaPeso":null,"stampante":"Pizzeria,Cucina",)"
        R"("createdAt":"2023-11-02T08:15:30.000Z","updatedAt":"2024-02-20T17:40:12.123Z",)"
        R"("deletedAt":null,"tipo":"prod","constraintTags":[],"color":"#E53935","tableColor":null,)"
        R"("orderOrdering":12,"billOrdering":12,"priceComputeCode":null,"printerMappings":null,)"
        R"("productionCost":"1.85","readOnly":false,"externalCodes":["EXT-12"],"plu":"12",)"
        R"("chargeablePoints":null,"composedItem":null,"perCoverOrderability":null,)"
        R"("riderLoadCapacityClass":"medium","flags":{"dont_sort_child":"0","f11":"0","f12":"0"},)"
        R"("prodLoad":1,"plFrac":null,"prodTime":8,"forcedParentPriceListId":null,"slNum":null,)"
        R"("slDen":null,"varGroups":[{"tagId":"64b7f0c2a1e4d3b2c1a09f21","min":0,"max":3,)"
        R"("memberIds":["64b7f0c2a1e4d3b2c1a09f11","64b7f0c2a1e4d3b2c1a09f12"]}],)";
    // The helpers return bare objects, so the caller supplies the brackets, the comma between two
    // elements and the comma after the array.
    s += R"("descrizioneEstesa":[)" + description("Pomodoro San Marzano, fior di latte, basilico", "IT") +
         "," + description("San Marzano tomato, fior di latte, basil", "EN") + "],";
    s += R"("multiLanguageOrderDescription":[)" + description("MARGHERITA", "IT") + "],";
    s += R"("billDescription":[)" + description("Pizza Margherita", "IT") + R"(],"externalDescription":[],)";
    s +=
        R"("descrizione":[)" + description("Margherita", "IT") + "," + description("Margherita", "EN") + "],";
    // L1 comes twice, told apart by "when": 7.5 for "prod" and 1.5 for "var".
    s += R"("prezzo":[)" + price("prod", "L1", "7.5") + "," + price("prod", "L2", "8") + "," +
         price("prod", "ASPORTO", "6.5") + "," + price("var", "L1", "1.5") + "],";
    // The last piece carries no trailing comma. Its closing }]}} ends the dose, the "dosi" array,
    // "extraProps" and the item itself, in that order.
    s +=
        R"("suggestedProductObjects":[],"isFavorite":false,"noProductionCost":false,"manufacturingDays":null,)"
        R"("contraintTags":[],"extraProps":{"isProdotto":true,"isVariante":false,"isIngrediente":false,)"
        R"("vegano":false,"vegetariano":true,"a_peso":false,"surgelato":false,"toglibile":false,)"
        R"("quantificabile":true,"imageType":null,"iconeAllergeni":["glutine","latte"],)"
        R"("mandatoryIngredients":[],"prodMaxVar":"","isSubjectToAgeRestriction":false,"coperto":false,)"
        R"("dailyMenu":false,"spicy":false,"isVariableDescription":false,"onlyCreditCard":false,)"
        R"("excludedFromItemCounting":false,"highlighted":false,"magnet":false,"futureReservationDays":null,)"
        R"("dosi":[{"id":"add","label":"+","shortLabel":"+","kind":"add","percent":null,"enabled":true,"order":0}]}})";
    return s;
}

// The baseline for BM_ItemRead. The text is built before the loop, so only the parse and the
// release of the resulting tree are timed.
void BM_RawParse(benchmark::State& state) {
    const std::string text = itemText();
    for (auto _ : state) benchmark::DoNotOptimize(km::json::parse(text));
    // The total over the whole run, iterations times text length, from which the library reports
    // bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RawParse);

// The parse is inside the timed part, so the cost of fromJson alone is roughly this time less that
// of BM_RawParse: 10 µs here against 4 µs there would leave 6 µs.
void BM_ItemRead(benchmark::State& state) {
    const std::string text = itemText();
    for (auto _ : state) benchmark::DoNotOptimize(km::Item::fromJson(km::json::parse(text)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ItemRead);

// The baseline for BM_ItemWrite: the tree is parsed once, outside the loop, and only turning it
// into text is timed.
void BM_RawSerialize(benchmark::State& state) {
    const boost::json::value v = km::json::parse(itemText());
    for (auto _ : state) benchmark::DoNotOptimize(km::json::serialize(v));
}
BENCHMARK(BM_RawSerialize);

// Each iteration builds a new tree with toJson and then serialises it, so both steps count, while
// reading the item beforehand does not.
void BM_ItemWrite(benchmark::State& state) {
    const km::Item item = km::Item::fromJson(km::json::parse(itemText()));
    for (auto _ : state) benchmark::DoNotOptimize(km::json::serialize(item.toJson()));
}
BENCHMARK(BM_ItemWrite);

// No JSON is handled inside the loop: the time is that of copy() and of destroying its result.
void BM_ItemCopy(benchmark::State& state) {
    const km::Item item = km::Item::fromJson(km::json::parse(itemText()));
    for (auto _ : state) benchmark::DoNotOptimize(item.copy());
}
BENCHMARK(BM_ItemCopy);

}  // namespace

// Supplies main() and runs the benchmarks registered above; --benchmark_filter=BM_Item picks the
// read, write and copy of the record without the two raw baselines.
BENCHMARK_MAIN();
