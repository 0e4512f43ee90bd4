// The memory that the link takes to read one large message of small values: the loopback server
// sends a list of zeros ("[0,0,...]") of the given size to a connection, which reads it and
// answers it (past the values budget, as text that is not JSON). Printed: the process's peak
// resident memory over what it held once the server had the frame, and the answer.
//
//     km_message_memory_probe [--mib N]   (default 64)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <QCoreApplication>

#include "link/json_rpc_connection.h"
#include "link/web_socket_channel.h"
#include "support/pos_server/loopback_pos_server.h"

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

// Starts the peak resident memory anew from the present one.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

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
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--mib") mib = std::strtoul(argv[i + 1], nullptr, 10);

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
    const std::size_t framesBefore = server.frames().size();
    server.sendText(text);
    text = std::string();
    const long baseKiB = statusKiB("VmRSS");
    resetPeak();
    if (!waitFor([&] { return server.frames().size() > framesBefore; }, 120'000)) return 1;
    const long peakKiB = statusKiB("VmHWM");
    std::printf("message %zu MiB: peak %.1f MiB over %.1f MiB held before; answer %s\n", mib,
                double(peakKiB - baseKiB) / 1024, double(baseKiB) / 1024,
                server.frames().back().text.c_str());
    return 0;
}
