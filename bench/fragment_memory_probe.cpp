// The memory that the WebSocket channel takes for a message that comes in many fragments, at its
// bound and past it: a raw server in a process of its own (so that what it writes counts only
// there) sends one text message of N fragments of 1 MiB to a channel with its default bound of
// 64 MiB, which takes it whole (64 fragments) or refuses it with 1009 (65). Printed: the outcome,
// and the channel's process's peak resident memory (VmHWM), whole and over what it held before the
// message came.
//
//     km_fragment_memory_probe [--fragments N]   (default 65)
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QCoreApplication>

#include "link/web_socket_channel.h"
#include "process_memory.h"
#include "server_process.h"
#include "support/pos_server/raw_web_socket_server.h"

namespace {

using km::bench::resetPeak;
using km::bench::statusKiB;
using km::bench::waitFor;
using km::test::RawWebSocketServer;

constexpr int kFragmentBytes = 1 << 20;

// The server: once the client says "via", sends the message; tells its port and serves one
// connection until it ends.
int serve(int out, int fragments) {
    int argc = 1;
    char name[] = "km_fragment_server";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    RawWebSocketServer server;
    if (!server.listen()) return 1;
    const QByteArray piece(kFragmentBytes, 'x');
    server.onText = [&](const QByteArray&) {
        for (int i = 0; i < fragments; ++i)
            server.write(RawWebSocketServer::frame(
                {.opcode = i == 0 ? 0x1 : 0x0, .payload = piece, .fin = i == fragments - 1}));
    };
    if (!km::bench::tellPort(out, server.port())) return 1;
    waitFor([&] { return server.connectionCount() > 0; }, 10'000);
    waitFor([&] { return !server.isConnected(); }, 120'000);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int fragments = 65;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--fragments") fragments = std::atoi(argv[i + 1]);
    const km::bench::ServerProcess server =
        km::bench::startServer([&](int out) { return serve(out, fragments); });
    if (server.pid < 0) return 1;

    QCoreApplication app(argc, argv);
    km::WebSocketChannel channel;
    std::size_t taken = 0;
    bool ended = false;
    QObject::connect(&channel, &km::WebSocketChannel::textMessageReceived,
                     [&](const std::string& m) { taken = m.size(); });
    QObject::connect(&channel, &km::WebSocketChannel::ended, [&] { ended = true; });
    channel.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.port)));
    if (!waitFor([&] { return channel.isOpen(); }, 10'000)) return 1;

    const long baseKiB = statusKiB("VmRSS");
    resetPeak();
    channel.sendText("via");
    if (!waitFor([&] { return taken > 0 || ended; }, 120'000)) return 1;
    const long peakKiB = statusKiB("VmHWM");
    const std::string outcome = taken > 0 ? "taken whole (" + std::to_string(taken >> 20) + " MiB)"
                                          : "refused with " + std::to_string(channel.closeCode());
    std::printf(
        "%d fragments of 1 MiB, bound %llu MiB: %s; VmHWM %.1f MiB, %.1f MiB over the %.1f MiB "
        "held before\n",
        fragments, static_cast<unsigned long long>(channel.maxMessageBytes >> 20), outcome.c_str(),
        double(peakKiB) / 1024, double(peakKiB - baseKiB) / 1024, double(baseKiB) / 1024);
    channel.abort();
    server.stop();
    return 0;
}
