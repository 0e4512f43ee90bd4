#include "unread_devices.h"

#include <algorithm>
#include <cerrno>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace km::test {

namespace {

// Connections that each printer's system completes and holds unaccepted.
constexpr int kQueued = 8;

// In the process of the printers: only calls that are safe after a fork of a program with threads.
[[noreturn]] void holdPrinters(std::size_t count, int portsOut, int keepAlive) {
    // Nothing of the test process stays open here: a connection it closes must end at once.
    const unsigned low = unsigned(std::min(portsOut, keepAlive));
    const unsigned high = unsigned(std::max(portsOut, keepAlive));
    ::close_range(3, low - 1, 0);
    ::close_range(low + 1, high - 1, 0);
    ::close_range(high + 1, ~0U, 0);
    // Room for the listening sockets, whatever limit this process inherited.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max &&
        files.rlim_cur < count + 64) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    for (std::size_t n = 0; n < count; ++n) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, kQueued) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            break;
        const std::uint16_t port = ntohs(address.sin_port);
        if (::write(portsOut, &port, sizeof port) != sizeof port) break;
    }
    ::close(portsOut);
    // Until the test's end closes the other side (or the test process is gone).
    char ignored = 0;
    while (::read(keepAlive, &ignored, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

}  // namespace

UnreadDevices::UnreadDevices(std::size_t count) {
    int ports[2] = {-1, -1};
    int alive[2] = {-1, -1};
    if (::pipe(ports) != 0) return;
    if (::pipe(alive) != 0) {
        ::close(ports[0]);
        ::close(ports[1]);
        return;
    }
    _process = ::fork();
    if (_process == 0) {
        ::close(ports[0]);
        ::close(alive[1]);
        holdPrinters(count, ports[1], alive[0]);
    }
    ::close(ports[1]);
    ::close(alive[0]);
    _keepAlive = alive[1];
    if (_process < 0) {
        ::close(ports[0]);
        return;
    }
    std::uint16_t port = 0;
    while (_ports.size() < count) {
        const ssize_t got = ::read(ports[0], &port, sizeof port);
        if (got < 0 && errno == EINTR) continue;
        if (got != sizeof port) break;
        _ports.push_back(port);
    }
    ::close(ports[0]);
}

UnreadDevices::~UnreadDevices() {
    if (_keepAlive >= 0) ::close(_keepAlive);
    if (_process > 0)
        while (::waitpid(_process, nullptr, 0) < 0 && errno == EINTR) {
        }
}

}  // namespace km::test
