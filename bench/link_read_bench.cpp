// The read of a "getKitchenOrders" reply of 200 kitchen orders (about 9 MB, as the server sends it)
// through the link, from its bytes on the socket to records: the peer greets a WebSocket server of
// another process (a raw one, tests/support/pos_server/raw_web_socket_server.h, that writes each
// reply as one frame made before the request came), then asks for the list again and again with a
// reply reader that reads the records as JRPCClient::getKitchenOrders does. The reads are timed
// from the request to its records; then as many reads again each give the process's peak resident
// memory over what it held before the request, once the heap has given back what earlier reads
// freed (the records read count in it; those reads are not timed, as they take their memory from
// the system anew). Printed: the median, the fastest and the slowest of each.
//
//     km_link_read_bench [--reads N] [--server-cpu C]
//
// N reads of each (default 15), after 2 that are not counted; the server on processor C (by
// default where the bench runs), so that `taskset -c` can give the link a core of its own.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QHostAddress>

#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "kitchen_order_shapes.h"
#include "link/custom_jrpc_peer.h"
#include "link/jrpc_client.h"
#include "model/orders/kitchen_order.h"
#include "process_memory.h"
#include "server_process.h"
#include "support/pos_server/raw_web_socket_server.h"

namespace {

constexpr int kWarmUp = 2;

using km::bench::resetPeak;
using km::bench::statusKiB;
using km::bench::waitFor;

// The reply's list, as kitchen_order_bench.cpp's server list: 200 orders of 4 to 10 top rows, one
// in eight worked on.
std::string orderList() {
    std::string s = "[";
    for (int k = 0; k < 200; ++k)
        s += (k ? "," : "") + km::bench::kitchenOrderServerText(k, 4 + k % 7, k % 8 == 0);
    return s + "]";
}

// The server: greets, and answers request n with the list in one frame made beforehand. Writes its
// port to `out` and serves one connection; ends when it closes.
int serve(int out, int reads) {
    int argc = 1;
    char name[] = "km_link_read_server";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const std::string list = orderList();
    std::vector<QByteArray> replies;
    for (int id = 1; id <= reads; ++id)
        replies.push_back(km::test::RawWebSocketServer::text(QByteArray::fromStdString(
            R"({"jsonrpc":"2.0","result":)" + list + R"(,"id":)" + std::to_string(id) + "}")));
    km::test::RawWebSocketServer server;
    if (!server.listen()) return 1;
    server.onText = [&](const QByteArray& text) {
        const boost::json::value request = km::json::parse(text.toStdString());
        const std::string method(request.at("method").as_string());
        const std::int64_t id = request.at("id").to_number<std::int64_t>();
        if (method == "hello")
            server.write(km::test::RawWebSocketServer::text(
                R"({"jsonrpc":"2.0","result":"{\"host\":\"bench\"}","id":)" + QByteArray::number(id) + "}"));
        else if (id >= 1 && id <= reads)
            server.write(replies[std::size_t(id - 1)]);
    };
    if (!km::bench::tellPort(out, server.port())) return 1;
    waitFor([&] { return server.connectionCount() > 0; }, 10'000);
    waitFor([&] { return !server.isConnected(); }, 600'000);
    return 0;
}

struct Figures {
    double median, min, max;
};

Figures figures(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    int reads = 15;
    int serverCpu = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--reads") reads = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--server-cpu") serverCpu = std::atoi(argv[i + 1]);
    }
    const int total = kWarmUp + 2 * reads;

    const km::bench::ServerProcess server =
        km::bench::startServer([&](int out) { return serve(out, total); }, serverCpu);
    if (server.pid < 0) return 1;
    const quint16 port = server.port;

    QCoreApplication app(argc, argv);
    km::JRPCClient client{1};
    km::CustomJRPCPeer peer(QHostAddress(QHostAddress::LocalHost), &client, port);
    auto connecting = peer.connect();
    if (!waitFor([&] { return peer.isConnected(); }, 10'000)) {
        std::fprintf(stderr, "no greeting\n");
        return 1;
    }

    std::vector<double> millis, peakMiB;
    std::size_t orders = 0;
    for (int n = 0; n < total; ++n) {
        std::vector<km::KitchenOrder> records;
        bool done = false;
        const bool measuresMemory = n >= kWarmUp + reads;
        // What earlier reads freed goes back to the system, so that the peak is this read's own.
        if (measuresMemory) ::malloc_trim(0);
        const long baseKiB = statusKiB("VmRSS");
        resetPeak();
        const auto start = std::chrono::steady_clock::now();
        auto request = peer.sendRequest("getKitchenOrders", boost::json::object{{"printer", "Cucina"}},
                                        [&](const boost::json::value& result) {
                                            records = km::KitchenOrder::listFromJson(result);
                                            done = true;
                                        });
        if (!waitFor([&] { return request.isReady(); }, 60'000) || !done) {
            std::fprintf(stderr, "no reply to read %d\n", n);
            return 1;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const long peakKiB = statusKiB("VmHWM");
        orders = records.size();
        if (measuresMemory)
            peakMiB.push_back(double(peakKiB - baseKiB) / 1024);
        else if (n >= kWarmUp)
            millis.push_back(ms);
    }
    const Figures t = figures(millis);
    const Figures m = figures(peakMiB);
    std::printf(
        "getKitchenOrders of %zu orders, %d reads: %.1f ms median (%.1f-%.1f); peak +%.1f MiB median "
        "(%.1f-%.1f)\n",
        orders, reads, t.median, t.min, t.max, m.median, m.min, m.max);
    auto closing = peer.connection()->close();
    waitFor([&] { return !peer.connection() || peer.connection()->isClosed(); }, 5000);
    server.stop();
    return 0;
}
