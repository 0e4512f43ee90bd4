#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "wait_queue.h"

namespace km {

// Mutual exclusion across the waits of coroutines on the one event loop. Waiters get the lock in
// the order they asked for it; one whose limit passes leaves the queue and the lock goes on to the
// next. An AsyncLock is a handle: copies share one lock. A lock made for several holders lets so
// many hold it at once (a counting semaphore), the others waiting in the same order.
class AsyncLock {
    struct State;

  public:
    // Holds the lock until it is destroyed or unlocked. Move-only.
    class Guard {
      public:
        Guard(Guard&& other) noexcept;
        Guard& operator=(Guard&& other) noexcept;
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        void unlock();
        bool ownsLock() const { return _state != nullptr; }

      private:
        friend class AsyncLock;
        explicit Guard(std::shared_ptr<State> state);
        std::shared_ptr<State> _state;
    };

    explicit AsyncLock(std::size_t holders = 1);

    // The guard once the lock is ours; none when the limit passed first. No limit waits as long as
    // it takes; a limit of zero only takes a free lock.
    QCoro::Task<std::optional<Guard>> lock(WaitQueue::Limit limit = std::nullopt) const;
    // Takes the lock when it is free, without waiting.
    std::optional<Guard> tryLock() const;

    // Some guard holds it.
    bool isLocked() const;
    std::size_t holders() const;
    std::size_t waiting() const;
    friend bool operator==(const AsyncLock& a, const AsyncLock& b) { return a._state == b._state; }

  private:
    friend class LockRegistry;
    std::shared_ptr<State> _state;
};

// Locks by key, made on first use of a key: the transports of one device share the lock of its key
// whatever their kind. A lock is kept while anything holds it, waits for it or keeps a handle to it;
// past a bound that grows with them, the others are let go (one made again for their key later is
// the same to everyone, as nobody knew the old one), so that devices named once leave nothing.
class LockRegistry {
  public:
    AsyncLock lockFor(const std::string& key);
    std::size_t size() const { return _locks.size(); }

    // The registry of the process.
    static LockRegistry& devices();
    // Empties the registry of the process; locks already handed out keep working on their own.
    static void resetForTests();

  private:
    static constexpr std::size_t kKeptFreely = 256;
    std::map<std::string, AsyncLock, std::less<>> _locks;
    // The size at which the locks that nobody knows are let go.
    std::size_t _sweepAt = kKeptFreely;
};

}  // namespace km
