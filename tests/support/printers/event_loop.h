#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

namespace km::test {

// Runs the event loop until the condition holds or the limit passes; true when it holds. Every
// wait of a test goes through here or through the task helpers below, so that none can hang.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs the event loop for about the given time (a few milliseconds: lets queued work run).
void spinFor(std::chrono::milliseconds time);

namespace detail {
// A task's exception travels wrapped: a task cannot give an exception_ptr itself.
struct Outcome {
    std::exception_ptr failure;
};
template <typename T>
QCoro::Task<Outcome> catchFailure(QCoro::Task<T>& task, std::add_pointer_t<T> result) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            T value = co_await task;
            if (result) *result = std::move(value);
        }
    } catch (...) {
        co_return Outcome{std::current_exception()};
    }
    co_return Outcome{};
}
std::string describe(const std::exception_ptr& failure);
}  // namespace detail

// Waits for the task and gives the exception it ended with, or none. (QCoro::waitFor itself never
// returns from a task that throws.)
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T>& task) {
    auto caught = detail::catchFailure<T>(task, nullptr);
    return QCoro::waitFor(caught).failure;
}

// The same, keeping the result when there is no exception (a task gives its result once).
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T>& task, T& result) {
    auto caught = detail::catchFailure<T>(task, &result);
    return QCoro::waitFor(caught).failure;
}

// Waits for the task and gives its result; a task that throws fails the test.
template <typename T>
T resultOf(QCoro::Task<T>& task) {
    if constexpr (std::is_void_v<T>) {
        auto caught = detail::catchFailure<void>(task, nullptr);
        if (auto failure = QCoro::waitFor(caught).failure) ADD_FAILURE() << detail::describe(failure);
    } else {
        T result{};
        auto caught = detail::catchFailure<T>(task, &result);
        if (auto failure = QCoro::waitFor(caught).failure) ADD_FAILURE() << detail::describe(failure);
        return result;
    }
}

// The exception's message when it is of type E; "no error" when there is none, "other error"
// for another type.
template <typename E>
std::string messageOf(const std::exception_ptr& failure) {
    if (!failure) return "no error";
    try {
        std::rethrow_exception(failure);
    } catch (const E& e) {
        return e.what();
    } catch (...) {
        return "other error";
    }
}

}  // namespace km::test
