#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>

#include <qcoro/qcorotask.h>

namespace km {

// A value that arrives later, once, and that any number of coroutines can wait for. Waiters are
// resumed from the event loop after the completing code has returned, so a completion never runs
// a waiter inside its caller. When the last copy of a completer that was never completed goes
// away, its waiters fail with CompleterAbandoned instead of waiting for ever.
class CompleterAbandoned : public std::logic_error {
  public:
    CompleterAbandoned() : std::logic_error("the awaited value will never arrive") {}
};

template <class T>
class Completer {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;

        void resumeAll() {
            auto waiters = std::exchange(this->waiters, {});
            for (auto h : waiters) resumeLater(h);
        }
    };

    // Resumes the handle from the event loop; without an application object, at once.
    static void resumeLater(std::coroutine_handle<> h) {
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [h] { h.resume(); }, Qt::QueuedConnection);
        else
            h.resume();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

    // Owned by the Completer copies only; its end fails the waiters of an uncompleted state.
    struct Owner {
        std::shared_ptr<State> state;
        explicit Owner(std::shared_ptr<State> s) : state(std::move(s)) {}
        ~Owner() {
            if (state->done) return;
            state->done = true;
            state->error = std::make_exception_ptr(CompleterAbandoned());
            state->resumeAll();
        }
    };

  public:
    Completer() : _owner(std::make_shared<Owner>(std::make_shared<State>())) {}

    bool isCompleted() const { return _owner->state->done; }

    // Later completions are ignored; false when the completer was already complete.
    bool complete(T value) {
        return _settle([&](State& s) { s.value = std::move(value); });
    }
    bool completeError(std::exception_ptr error) {
        return _settle([&](State& s) { s.error = std::move(error); });
    }

    // Waits for the value; rethrows the failure it was completed with.
    QCoro::Task<T> future() const {
        std::shared_ptr<State> state = _owner->state;
        Awaiter awaiter{state};
        co_await awaiter;
        if (state->error) std::rethrow_exception(state->error);
        // A copy of its own: co_return moves from a non-const lvalue, and every waiter needs the value.
        T value = *state->value;
        co_return value;
    }

  private:
    template <class F>
    bool _settle(F&& set) {
        State& s = *_owner->state;
        if (s.done) return false;
        set(s);
        s.done = true;
        s.resumeAll();
        return true;
    }

    std::shared_ptr<Owner> _owner;
};

// The completion of an event without a value.
struct Done {};

}  // namespace km
