// The home screen with many kitchen orders on show, in the italian and in the chinese mode, and its
// kitchen-order map:
// - the time to merge one pushed kitchen order and repaint the screen (targets: under 16 ms with
//   200 orders, under 50 ms with 2,000), with dishes from one menu or each dish its own;
// - the resident memory once the orders are shown (target: under 80 MB with 200, counter "rss_MB")
//   and its growth per pushed order (target: at most 100 KB, counter "KB_per_order"; what the
//   allocations themselves hold is "heap_KB_per_order");
// - the time to merge the order in view pushed again, as after a cook's touch, and repaint;
// - the map merge of a new order and of a table cleared with 10,000 orders (target: under 1 ms).
//
// The orders are generated as the server sends them: 4 courses, 8 to 12 rows each with a variant,
// every row and variant with its item snapshot, each order read from its own text. Only the merge
// and the repaint are timed: the pushed order is made before. Deferred deletes run after each push,
// as the event loop would run them.
//
// The memory benchmarks come first and share the process with each other: run one alone
// (--benchmark_filter='BM_ResidentMemory/mode:1/orders:200$') for its own "rss_MB".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>

#include "foundation/json.h"
#include "foundation/shared_preferences_helper.h"
#include "model/orders/kitchen_order.h"
#include "model/shop/terminal.h"
#include "monitor/home/kitchen_order_map.h"
#include "monitor/home/kitchen_orders_view.h"

namespace {

constexpr int kCourses = 4;
constexpr int kMenuDishes = 40;
constexpr const char* kVariants[] = {"Senza cipolla", "Doppia mozzarella", "Ben cotta",
                                     "Piccante",      "Senza glutine",     "Extra basilico"};

// An item snapshot as a row carries it: descriptions in two languages, prices for two price lists,
// the printer, tags, ingredients and properties.
std::string itemText(const std::string& id, const std::string& name, bool variant) {
    return R"({"_id":")" + id + R"(","tipo":")" + (variant ? "var" : "prod") +
           R"(","active":true,"stampante":"Cucina","statTags":["cucina"],"tags":["t-)" + id +
           R"("],"varIngr":["i-1","i-2","i-3"],"orderOrdering":3,"prodTime":8,)"
           R"("createdAt":"2024-01-10T09:00:00.000Z","updatedAt":"2024-02-20T17:40:12.123Z",)"
           R"("descrizione":[{"main":true,"contenuto":")" +
           name + R"(","lingua":"IT"},{"main":false,"contenuto":")" + name +
           R"( EN","lingua":"EN"}],"prezzo":[)"
           R"({"valuta":"EUR","main":true,"when":"prod","listino":"L1","prezzop":"7.5","prezzom":"0","sellDepartment":2},)"
           R"({"valuta":"EUR","main":false,"when":"prod","listino":"L2","prezzop":"8","prezzom":"0","sellDepartment":2}],)"
           R"("extraProps":{"isProdotto":)" +
           (variant ? "false" : "true") + R"(,"isVariante":)" + (variant ? "true" : "false") +
           R"(,"iconeAllergeni":["glutine","latte"]}})";
}

std::string rowText(const std::string& id, const std::string& orderId, const char* type, int block, int level,
                    int quantity, const std::string& item, const std::string& time,
                    const std::string& children) {
    return R"({"id":")" + id + R"(","productType":")" + type + R"(","block":)" + std::to_string(block) +
           R"(,"level":)" + std::to_string(level) + R"(,"quantity":)" + std::to_string(quantity) +
           R"(,"orderId":")" + orderId + R"(","priceListId":"L1","item":)" + item + R"(,"child":[)" +
           children + R"(],"createdAt":")" + time +
           R"(","notes":["ben cotta"],)"
           R"("kmWorkingStatus":{"updatedAt":"2024-03-05T12:00:00.000","workingStatus":"pending"}})";
}

// Kitchen order n, created n times 5 seconds after 8:00. Every 25th order has an urgent row. With
// `distinctDishes` no two rows of the kitchen share a dish; else the dishes come from one menu.
km::KitchenOrder generatedOrder(int n, bool distinctDishes) {
    const std::string orderId = "order-" + std::to_string(n);
    const int seconds = 8 * 3600 + 5 * n;
    char time[32];
    std::snprintf(time, sizeof time, "2024-03-05T%02d:%02d:%02d.000Z", seconds / 3600 % 24, seconds / 60 % 60,
                  seconds % 60);
    const int rowCount = 8 + n % 5;
    std::string rows;
    for (int r = 0; r < rowCount; ++r) {
        const std::string id = orderId + "-" + std::to_string(r);
        const int dish = distinctDishes ? n * 16 + r : (n * 7 + r) % kMenuDishes;
        const int block = r == 0 && n % 25 == 0 ? -1 : r * kCourses / rowCount;
        const std::string variant = kVariants[(n + r) % std::size(kVariants)];
        const std::string child =
            rowText(id + "-v", orderId, "var", block, 1, 1,
                    itemText("var-" + std::to_string((n + r) % 6), variant, true), time, "");
        rows += (r ? "," : "") +
                rowText(id, orderId, "prod", block, 0, 1 + r % 3,
                        itemText("dish-" + std::to_string(dish), "Piatto " + std::to_string(dish), false),
                        time, child);
    }
    const std::string table = std::to_string(n % 60 + 1);
    const std::string location = R"({"room":{"_id":"room-1","description":"Sala grande","tables":["t)" +
                                 table + R"("],"ordering":2},"table":{"_id":"t)" + table +
                                 R"(","businessRoomId":"room-1","places":6,"descrizione":"Tavolo )" + table +
                                 R"(","createdAt":"2024-04-01T10:00:00.000Z","version":2},)"
                                 R"("operator":{"uuid":"op-1","firstName":"Anna","lastName":"Rossi",)"
                                 R"("createdAt":"2024-02-01T08:00:00.000Z","version":3}})";
    const std::string text = R"({"id":"ko-)" + std::to_string(n) + R"(","createdAt":")" + time +
                             R"(","type":"order","order":{"_id":")" + orderId + R"(","location":)" +
                             location + R"(,"orderCounter":")" + std::to_string(n) +
                             R"(","status":{"createdAt":")" + time + R"("},"child":[)" + rows +
                             R"(],"corrections":{},"createdAt":")" + time +
                             R"(","globals":{"ctx":{}},"getsNumberFromPrinter":false},"busyPlaces":4})";
    return km::KitchenOrder::fromJson(km::json::parse(text));
}

// The map as the home screen's load merges the orders of the server's reply into it.
km::KitchenOrderMap generatedMap(int orders, bool distinctDishes) {
    km::KitchenOrderMap map;
    map.reserve(std::size_t(orders));
    for (int n = 0; n < orders; ++n) {
        km::mergeKitchenOrder(map, generatedOrder(n, distinctDishes), nullptr);
    }
    return map;
}

struct Monitor {
    explicit Monitor(km::KitchenWorkFlow mode = km::KitchenWorkFlow::italian) {
        km::SharedPreferencesHelper::useStores(dir.filePath("preferences.ini").toStdString(), std::nullopt);
        km::Terminal t;
        t.kitchenMonitor.emplace();
        t.kitchenMonitor->virtualPrinterName = "Cucina";
        t.kitchenMonitor->workFlow = mode;
        km::Terminal::setMe(std::move(t));
    }
    QTemporaryDir dir;
};

// The event loop's work after a change until it is idle: posted events, deferred deletes, and
// the repaint. Each pass delivers the events posted before it, and a layout that settles posts its
// request to the layout around it, so nested layouts take a pass each.
void settle(QWidget& view) {
    for (int pass = 0; pass < 32; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    view.repaint();
}

struct Screen : Monitor {
    Screen(km::KitchenWorkFlow mode, int orders, bool distinctDishes)
        : Monitor(mode),
          view(std::make_unique<km::KitchenOrdersView>(generatedMap(orders, distinctDishes), std::nullopt)) {
        view->resize(1920, 1080);
        view->show();
        settle(*view);
    }
    std::unique_ptr<km::KitchenOrdersView> view;
};

// The bytes the program's allocations hold, in KB: the resident memory less what the allocator
// keeps free for later.
double heapKilobytes() {
    return double(mallinfo2().uordblks) / 1024.0;
}

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The mode is 1 for italian, 0 for chinese.
void modesAndSizes(benchmark::internal::Benchmark* b, std::initializer_list<int> sizes, bool distinct) {
    b->ArgNames({"mode", "orders", "distinct"})->Unit(benchmark::kMillisecond);
    for (int mode : {int(km::KitchenWorkFlow::italian), int(km::KitchenWorkFlow::chinese)})
        for (int orders : sizes) {
            b->Args({mode, orders, 0});
            if (distinct) b->Args({mode, orders, 1});
        }
}

// The screen with the orders, then 100 orders pushed (20 from 5,000 on) after a first one: the
// memory on show and its growth per order.
void BM_ResidentMemory(benchmark::State& state) {
    for (auto _ : state) {
        const int orders = int(state.range(1));
        const int pushed = orders >= 5000 ? 20 : 100;
        Screen screen(km::KitchenWorkFlow(state.range(0)), orders, false);
        state.counters["rss_MB"] = residentMegabytes();
        // One push first: what the screen's containers take once on a change (their growth to the
        // next size) is not a cost of each order.
        screen.view->received(generatedOrder(orders, false));
        settle(*screen.view);
        const double shown = residentMegabytes();
        const double held = heapKilobytes();
        for (int n = 1; n <= pushed; ++n) {
            screen.view->received(generatedOrder(orders + n, false));
            settle(*screen.view);
        }
        state.counters["KB_per_order"] = (residentMegabytes() - shown) * 1024.0 / pushed;
        state.counters["heap_KB_per_order"] = (heapKilobytes() - held) / pushed;
        state.counters["widgets"] = double(screen.view->findChildren<QWidget*>().size());
    }
}
BENCHMARK(BM_ResidentMemory)
    ->ArgNames({"mode", "orders"})
    ->Args({int(km::KitchenWorkFlow::italian), 200})
    ->Args({int(km::KitchenWorkFlow::chinese), 200})
    ->Args({int(km::KitchenWorkFlow::italian), 1000})
    ->Args({int(km::KitchenWorkFlow::chinese), 1000})
    ->Args({int(km::KitchenWorkFlow::italian), 5000})
    ->Args({int(km::KitchenWorkFlow::chinese), 5000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_PushedOrderMergedAndRepainted(benchmark::State& state) {
    const bool distinct = state.range(2) != 0;
    const int orders = int(state.range(1));
    Screen screen(km::KitchenWorkFlow(state.range(0)), orders, distinct);
    int n = orders;
    for (auto _ : state) {
        state.PauseTiming();
        km::KitchenOrder pushed = generatedOrder(n++, distinct);
        state.ResumeTiming();
        screen.view->received(std::move(pushed));
        settle(*screen.view);
    }
    state.counters["orders"] = double(screen.view->map().size());
}
BENCHMARK(BM_PushedOrderMergedAndRepainted)
    ->Apply([](auto* b) {
        modesAndSizes(b, {200, 1000, 2000}, true);
    }) -> Iterations(10);
BENCHMARK(BM_PushedOrderMergedAndRepainted)
    ->Apply([](auto* b) { modesAndSizes(b, {5000}, true); }) -> Iterations(3);

// The oldest order, in view where the mode opens, pushed again as the server sends it back after a
// cook's touch: its column or its tiles are built anew and the screen repainted.
void BM_OrderInViewPushedAgainAndRepainted(benchmark::State& state) {
    const bool distinct = state.range(2) != 0;
    Screen screen(km::KitchenWorkFlow(state.range(0)), int(state.range(1)), distinct);
    for (auto _ : state) {
        state.PauseTiming();
        km::KitchenOrder again = generatedOrder(0, distinct);
        state.ResumeTiming();
        screen.view->received(std::move(again));
        settle(*screen.view);
    }
}
BENCHMARK(BM_OrderInViewPushedAgainAndRepainted)
    ->Apply([](auto* b) { modesAndSizes(b, {200}, false); }) -> Iterations(30);

constexpr int kMapOrders = 10000;

// The map alone, as the home screen merges into it with one printer for the monitor.
void BM_MapMergeOfANewOrder(benchmark::State& state) {
    Monitor monitor;
    km::KitchenOrderMap map = generatedMap(kMapOrders, false);
    km::Printer printer;
    printer.name = "Cucina";
    int n = kMapOrders;
    for (auto _ : state) {
        state.PauseTiming();
        km::KitchenOrder pushed = generatedOrder(n++, false);
        state.ResumeTiming();
        km::mergeKitchenOrder(map, pushed, &printer);
    }
    state.counters["orders"] = double(map.size());
}
BENCHMARK(BM_MapMergeOfANewOrder)->Unit(benchmark::kMillisecond)->Iterations(200);

// The oldest tables cleared one after another; each cleared order comes back at the end, untimed.
void BM_MapTableCleared(benchmark::State& state) {
    Monitor monitor;
    km::KitchenOrderMap map = generatedMap(kMapOrders, false);
    km::KitchenOrder clear = km::KitchenOrder::create();
    clear.type = "tableClear";
    for (auto _ : state) {
        state.PauseTiming();
        const std::string id = map.begin()->first;
        km::KitchenOrder cleared = map.begin()->second;
        clear.relatedOrderIds = {id};
        state.ResumeTiming();
        km::mergeKitchenOrder(map, clear, nullptr);
        state.PauseTiming();
        map.set(id, std::move(cleared));
        state.ResumeTiming();
    }
    state.counters["orders"] = double(map.size());
}
BENCHMARK(BM_MapTableCleared)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
