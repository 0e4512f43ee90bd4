#pragma once

#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>

#include <QCoreApplication>
#include <QTimer>

// A bench's server in a process of its own, so that what it holds and does counts only there, and
// the wait on the Qt loop that both sides use.
namespace km::bench {

// Runs the loop until the condition holds, sleeping while nothing happens: a process that spins
// would take the core from the server, which may share it.
inline bool waitFor(const std::function<bool()>& condition, int ceilingMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceilingMs);
    QTimer wake;
    wake.start(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The server's side of the start: tells the bench the port it listens on.
inline bool tellPort(int out, quint16 port) {
    const bool told = ::write(out, &port, sizeof port) == sizeof port;
    ::close(out);
    return told;
}

struct ServerProcess {
    pid_t pid = -1;
    quint16 port = 0;

    // Ends the server and waits for it.
    void stop() const {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

// Forks the server, which runs `serve(out)` (on processor `cpu` when not negative) and ends with
// the bench; `serve` tells its port through tellPort(out, ...) and gives the exit code. Before
// the bench makes its own QCoreApplication. No pid when the start failed.
inline ServerProcess startServer(const std::function<int(int out)>& serve, int cpu = -1) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        if (cpu >= 0) {
            cpu_set_t cpus;
            CPU_ZERO(&cpus);
            CPU_SET(cpu, &cpus);
            ::sched_setaffinity(0, sizeof cpus, &cpus);
        }
        std::_Exit(serve(fds[1]));
    }
    ::close(fds[1]);
    quint16 port = 0;
    const bool told = ::read(fds[0], &port, sizeof port) == sizeof port;
    ::close(fds[0]);
    if (!told) {
        ServerProcess{child, 0}.stop();
        return {};
    }
    return {child, port};
}

}  // namespace km::bench
