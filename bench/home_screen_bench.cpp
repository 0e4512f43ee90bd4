// The home screen with 200 kitchen orders on show in the italian and in the chinese mode: the time
// to merge one pushed kitchen order and repaint the screen (target: under 50 ms), and the resident
// memory of the process once the orders are shown (target: under 80 MB, the counter "rss_MB").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>

#include "foundation/shared_preferences_helper.h"
#include "model/catalogue/item.h"
#include "model/orders/kitchen_order.h"
#include "model/orders/order_fixtures.h"
#include "model/shop/terminal.h"
#include "monitor/home/kitchen_orders_view.h"
#include "support/record_text.h"

namespace {

constexpr int kOrders = 200;

// An order of three courses with four dishes, each with a variant, as a waiter sends it.
km::KitchenOrder kitchenOrder(int n) {
    const std::string orderId = "order-" + std::to_string(n);
    km::KitchenOrder k = km::KitchenOrder::create();
    k.order = km::Order::create();
    k.order->id = orderId;
    for (int r = 0; r < 4; ++r) {
        km::OrderRow row = km::test::readAs<km::OrderRow>(km::test::childRowFixture(
            orderId + "-" + std::to_string(r), "pizza-" + std::to_string(r), 2,
            R"(,"level":0,"child":[)" + km::test::childRowFixture("v" + std::to_string(r), "olive") + "]"));
        row.productType = km::ProductTypes::Product;
        row.orderId = orderId;
        row.block = r % 3;
        row.item = km::test::readAs<km::Item>(km::test::itemFixture("pizza-" + std::to_string(r)));
        k.order->child.push_back(std::move(row));
    }
    return k;
}

struct Screen {
    explicit Screen(km::KitchenWorkFlow mode = km::KitchenWorkFlow::italian) {
        km::SharedPreferencesHelper::useStores(dir.filePath("preferences.ini").toStdString(), std::nullopt);
        km::Terminal t;
        t.kitchenMonitor.emplace();
        t.kitchenMonitor->virtualPrinterName = "Cucina";
        t.kitchenMonitor->workFlow = mode;
        km::Terminal::setMe(std::move(t));
        km::KitchenOrderMap map;
        for (int n = 0; n < kOrders; ++n) {
            km::KitchenOrder k = kitchenOrder(n);
            const std::string id = k.order->id;
            map.set(id, std::move(k));
        }
        view = std::make_unique<km::KitchenOrdersView>(std::move(map), std::nullopt);
        view->resize(1920, 1080);
        view->show();
        QCoreApplication::processEvents();
    }
    QTemporaryDir dir;
    std::unique_ptr<km::KitchenOrdersView> view;
};

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Each benchmark runs in both modes, in milliseconds.
void bothModes(benchmark::internal::Benchmark* b) {
    b->ArgName("mode")
        ->Arg(int(km::KitchenWorkFlow::italian))
        ->Arg(int(km::KitchenWorkFlow::chinese))
        ->Unit(benchmark::kMillisecond);
}

// First, so that nothing of the other benchmark counts; the mode is 1 for italian, 0 for chinese.
// The second run shares the process with the first: run each alone (--benchmark_filter=.../mode:0)
// for its own figure.
void BM_ResidentMemoryWith200Orders(benchmark::State& state) {
    for (auto _ : state) {
        Screen screen(km::KitchenWorkFlow(state.range(0)));
        screen.view->repaint();
        state.counters["rss_MB"] = residentMegabytes();
        state.counters["widgets"] = double(screen.view->findChildren<QWidget*>().size());
    }
}
BENCHMARK(BM_ResidentMemoryWith200Orders)->Apply(bothModes)->Iterations(1);

void BM_PushedKitchenOrderMergedAndRepainted(benchmark::State& state) {
    Screen screen(km::KitchenWorkFlow(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        // A new order pushed, and the screen drawn again with it.
        screen.view->received(kitchenOrder(kOrders + n++));
        QCoreApplication::processEvents();
        screen.view->repaint();
    }
    state.counters["orders"] = double(screen.view->map().size());
}
BENCHMARK(BM_PushedKitchenOrderMergedAndRepainted)->Apply(bothModes)->Iterations(20);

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
