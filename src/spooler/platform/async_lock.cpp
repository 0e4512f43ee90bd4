#include "async_lock.h"

#include <algorithm>

#include "process_wide.h"

namespace km {

struct AsyncLock::State {
    explicit State(std::size_t most) : most(std::max<std::size_t>(most, 1)) {
        // A waiter destroyed after the lock was handed to it, before it could run, hands it on.
        waiters.setOnLostWake([this] { release(); });
    }

    // A place is free only while nobody waits: a place given back goes to a waiter.
    bool takeFree() {
        if (held >= most) return false;
        ++held;
        return true;
    }

    void release() {
        // The place passes straight to the oldest waiter, so nobody can overtake it meanwhile.
        if (!waiters.wakeOne()) --held;
    }

    const std::size_t most;
    std::size_t held = 0;
    WaitQueue waiters;
};

AsyncLock::Guard::Guard(std::shared_ptr<State> state) : _state(std::move(state)) {}

AsyncLock::Guard::Guard(Guard&& other) noexcept : _state(std::move(other._state)) {}

AsyncLock::Guard& AsyncLock::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        unlock();
        _state = std::move(other._state);
    }
    return *this;
}

AsyncLock::Guard::~Guard() {
    unlock();
}

void AsyncLock::Guard::unlock() {
    if (auto state = std::move(_state)) state->release();
}

AsyncLock::AsyncLock(std::size_t holders) : _state(std::make_shared<State>(holders)) {}

QCoro::Task<std::optional<AsyncLock::Guard>> AsyncLock::lock(WaitQueue::Limit limit) const {
    auto state = _state;
    // While a place is held or handed over it stays counted, so a free place has no waiters.
    if (state->takeFree()) co_return Guard(state);
    WaitQueue::Wait wait = state->waiters.wait(limit);
    const bool granted = co_await wait;
    if (!granted) co_return std::nullopt;
    co_return Guard(state);
}

std::optional<AsyncLock::Guard> AsyncLock::tryLock() const {
    if (!_state->takeFree()) return std::nullopt;
    return Guard(_state);
}

bool AsyncLock::isLocked() const {
    return _state->held > 0;
}

std::size_t AsyncLock::holders() const {
    return _state->held;
}

std::size_t AsyncLock::waiting() const {
    return _state->waiters.size();
}

AsyncLock LockRegistry::lockFor(const std::string& key) {
    auto it = _locks.find(key);
    if (it != _locks.end()) return it->second;
    if (_locks.size() >= _sweepAt) {
        // A guard and a waiter keep a share of the lock's state, and so does every handle.
        std::erase_if(_locks, [](const auto& entry) { return entry.second._state.use_count() == 1; });
        _sweepAt = std::max(kKeptFreely, 2 * _locks.size());
    }
    return _locks.emplace(key, AsyncLock()).first->second;
}

LockRegistry& LockRegistry::devices() {
    return ProcessWide<LockRegistry>::get();
}

void LockRegistry::resetForTests() {
    ProcessWide<LockRegistry>::replace();
}

}  // namespace km
