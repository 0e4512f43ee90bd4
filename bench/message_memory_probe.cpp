// The memory that the link takes to read one large message of small values: the loopback server
// sends a list of zeros ("[0,0,...]") of the given size to a connection, which reads it and
// answers it (past the values budget, as text that is not JSON). Printed: the process's peak
// resident memory over what it held once the server had the frame, and the answer. With --reply
// the list is the result of the reply to a request with a reader, read where it arrives on the
// thread's arena; printed, the values it held.
//
//     km_message_memory_probe [--mib N] [--reply]   (default 64)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <QCoreApplication>

#include "link/json_rpc_connection.h"
#include "link/web_socket_channel.h"
#include "process_memory.h"
#include "support/pos_server/loopback_pos_server.h"

namespace {

using km::bench::resetPeak;
using km::bench::statusKiB;

bool waitFor(const std::function<bool()>& condition, int ceilingMs) {
    for (int waited = 0; !condition(); waited += 5) {
        if (waited > ceilingMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::size_t mib = 64;
    bool asReply = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--mib" && i + 1 < argc) mib = std::strtoul(argv[++i], nullptr, 10);
        if (std::string(argv[i]) == "--reply") asReply = true;
    }

    km::test::LoopbackPosServer server;
    if (!server.listen()) return 1;
    auto* channel = new km::WebSocketChannel();
    channel->maxMessageBytes = std::uint64_t(1) << 31;
    channel->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.port())));
    km::JsonRpcConnection connection(channel);
    connection.listen();
    if (!waitFor([&] { return server.openConnections() == 1; }, 5000)) return 1;

    // Of an odd length, so that a zero comes before the closing bracket.
    std::string text((mib << 20) - 1, ',');
    text.front() = '[';
    text.back() = ']';
    for (std::size_t at = 1; at + 1 < text.size(); at += 2) text[at] = '0';
    std::optional<std::size_t> readValues;
    std::optional<QCoro::Task<boost::json::value>> request;
    if (asReply) {
        server.answer("load", km::test::PosAnswer::silent());
        request.emplace(connection.sendRequest("load", std::nullopt, [&](const boost::json::value& result) {
            readValues = result.is_array() ? result.get_array().size() : 0;
        }));
        if (!waitFor([&] { return server.requests("load").size() == 1; }, 5000)) return 1;
        const std::string id =
            std::to_string(server.requests("load")[0].json.at("id").to_number<std::int64_t>());
        // Four zeros fewer: the reply's own four values keep it within the connection's budget.
        text.erase(1, 8);
        text = R"({"jsonrpc":"2.0","result":)" + text + R"(,"id":)" + id + "}";
    }
    const std::size_t framesBefore = server.frames().size();
    server.sendText(text);
    text = std::string();
    const long baseKiB = statusKiB("VmRSS");
    resetPeak();
    if (!waitFor([&] { return asReply ? readValues.has_value() : server.frames().size() > framesBefore; },
                 120'000))
        return 1;
    const long peakKiB = statusKiB("VmHWM");
    const std::string outcome = asReply
                                    ? "read as a reply's result: " + std::to_string(*readValues) + " values"
                                    : "answer " + server.frames().back().text;
    std::printf("message %zu MiB: peak %.1f MiB over %.1f MiB held before; %s\n", mib,
                double(peakKiB - baseKiB) / 1024, double(baseKiB) / 1024, outcome.c_str());
    return 0;
}
