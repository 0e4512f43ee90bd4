#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include "spooler/platform/tcp_link.h"
#include "support/printers/event_loop.h"

namespace km::test {

// The kind of LinkError a task ends with, or none when it ends without one. Another exception
// fails the test.
template <typename T>
std::optional<km::LinkError::Kind> linkErrorOf(QCoro::Task<T>& task) {
    const std::exception_ptr failure = failureOf(task);
    if (!failure) return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const km::LinkError& e) {
        return e.kind();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a link error: " << e.what();
    }
    return std::nullopt;
}

}  // namespace km::test
