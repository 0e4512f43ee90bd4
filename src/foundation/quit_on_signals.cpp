#include "quit_on_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "logger.h"

namespace km {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The write end of the pipe, read by the handler: a lock-free atomic is safe inside a handler.
std::atomic<int> gWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction gEarlier[std::size(kSignals)];

void onSignal(int number) {
    const int savedErrno = errno;
    // Only async-signal-safe calls here: the default action back, one byte into the pipe.
    struct sigaction defaults = {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    sigaction(number, &defaults, nullptr);
    const int fd = gWriteEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
    if (gWriteEnd.load() >= 0) {
        Logging::logger().w("Signal handlers already installed");
        return;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        Logging::logger().w("Signal handlers not installed: no pipe");
        return;
    }
    _readEnd = ends[0];
    gWriteEnd.store(ends[1]);
    _notifier = new QSocketNotifier(_readEnd, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &QuitOnSignals::_onReadable);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(kSignals[i], &action, &gEarlier[i]);
        // A signal that the process was started ignoring stays ignored: a script starts its
        // programs in the background so, SIGINT among them, and stops them itself.
        if (gEarlier[i].sa_handler == SIG_IGN) sigaction(kSignals[i], &gEarlier[i], nullptr);
    }
}

QuitOnSignals::~QuitOnSignals() {
    if (!_notifier) return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &gEarlier[i], nullptr);
    const int writeEnd = gWriteEnd.exchange(-1);
    ::close(writeEnd);
    ::close(_readEnd);
}

void QuitOnSignals::_onReadable() {
    unsigned char byte = 0;
    int last = 0;
    while (::read(_readEnd, &byte, 1) == 1) last = byte;
    if (last == 0) return;
    Logging::logger().i("Signal " + std::to_string(last) + " received: quitting");
    QCoreApplication::quit();
    emit received(last);
}

}  // namespace km
