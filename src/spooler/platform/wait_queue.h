#pragma once

#include <chrono>
#include <coroutine>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace km {

// Coroutines that wait, in arrival order, until they are woken or their time limit passes. A wait
// is always resumed from the event loop, never from inside the call that woke it, so that whoever
// wakes it finishes first. Destroying the queue ends every wait as not woken.
//
//     WaitQueue::Wait wait = queue.wait(limit);   // named: g++ 12 destroys a temporary awaiter twice
//     const bool woken = co_await wait;
class WaitQueue {
    struct Node;
    struct State;
    struct Ticket;

  public:
    // No limit waits until woken; a limit of zero or less does not wait at all.
    using Limit = std::optional<std::chrono::milliseconds>;

    // One wait. The coroutine awaits it through a small awaiter that holds no ownership, because
    // g++ 12 may copy an awaiter and destroy the copy twice; the wait leaves the queue when this
    // object goes.
    class Wait {
      public:
        struct Awaiter {
            Ticket* ticket;
            Limit limit;
            bool await_ready() const noexcept;
            void await_suspend(std::coroutine_handle<> handle);
            // True when woken, false when the limit passed first or the queue went away.
            bool await_resume() const noexcept;
        };

        Wait(Wait&&) noexcept = default;
        Wait& operator=(Wait&&) = delete;
        Awaiter operator co_await() noexcept { return {_ticket.get(), _limit}; }

      private:
        friend class WaitQueue;
        Wait(std::shared_ptr<State> state, Limit limit);
        std::shared_ptr<Ticket> _ticket;
        Limit _limit;
    };

    WaitQueue();
    ~WaitQueue();
    WaitQueue(const WaitQueue&) = delete;
    WaitQueue& operator=(const WaitQueue&) = delete;

    Wait wait(Limit limit = std::nullopt);
    // Wakes every waiting coroutine.
    void wakeAll();
    // Wakes the one that has waited longest; false when none waits.
    bool wakeOne();
    std::size_t size() const;

    // Called when a coroutine woken by wakeOne is destroyed before it resumed, so that whatever
    // was handed to it can pass on to the next one.
    void setOnLostWake(std::function<void()> onLostWake);

  private:
    std::shared_ptr<State> _state;
};

}  // namespace km
