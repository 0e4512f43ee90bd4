#pragma once

// Helpers of the link tests: waiting on the event loop with a ceiling (never a fixed sleep), a
// clock the tests move by hand, and a log file to read back.

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <qcoro/qcorotask.h>

#include "foundation/logger.h"
#include "support/log_capture.h"

namespace km::test {

// Runs the loop until the condition holds; false when it still does not after the ceiling.
inline bool waitFor(const std::function<bool()>& condition, int ceilingMs = 5000) {
    return QTest::qWaitFor(condition, ceilingMs);
}

// The same, woken by each event instead of sleeping 10 ms between turns of the loop as waitFor
// does: for exchanges of many turns (large messages both ways, a byte at a time), which those
// sleeps would stretch to seconds.
inline bool waitForEvents(const std::function<bool()>& condition, int ceilingMs = 5000) {
    QDeadlineTimer deadline(ceilingMs);
    // A turn of the loop at least this often, so that the condition is looked at again.
    QTimer wake;
    wake.start(5);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

namespace detail {
template <class T>
struct TaskOutcome {
    std::optional<T> value;
};
template <>
struct TaskOutcome<void> {};

template <class T>
QCoro::Task<> capture(QCoro::Task<T>& task, TaskOutcome<T>& out, std::exception_ptr& error) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            out.value = co_await task;
    } catch (...) {
        error = std::current_exception();
    }
}
}  // namespace detail

// The result of a task once the loop has finished it; rethrows its failure.
template <class T>
T taskResult(QCoro::Task<T>& task, int ceilingMs = 5000) {
    if (!waitFor([&] { return task.isReady(); }, ceilingMs))
        throw std::runtime_error("the task did not finish");
    detail::TaskOutcome<T> out;
    std::exception_ptr error;
    detail::capture(task, out, error);  // the task is finished: this completes at once
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*out.value);
}

// Lets the loop run its pending events without waiting for anything in particular.
inline void drainEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A steady clock that only moves when told to.
struct ManualClock {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    void advance(std::chrono::milliseconds by) { now += by; }
    std::function<std::chrono::steady_clock::time_point()> function() {
        return [this] { return now; };
    }
};

// A UDP port that was free a moment ago.
inline quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    return probe.localPort();
}

}  // namespace km::test
