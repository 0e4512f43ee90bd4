/*
 * Turns the Qt event loop for a test until a condition holds or a deadline passes, and puts a
 * caught exception into words.
 */
#include "event_loop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace km::test {

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of zero.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // Asks for at most 20 ms at a time, or the 7 ms that are left, so that the condition is
        // tested again soon.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                        int(std::min<qint64>(deadline.remainingTime(), 20)));
    }
    return true;
}

void spinFor(std::chrono::milliseconds time) {
    QDeadlineTimer deadline(time);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                        int(std::max<qint64>(deadline.remainingTime(), 1)));
}

}  // namespace km::test

namespace km::test::detail {

// The pointer must not be null: rethrowing a null one is undefined.
std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return std::string("the task threw: ") + e.what();
    } catch (...) {
        return "the task threw";
    }
}

}  // namespace km::test::detail
