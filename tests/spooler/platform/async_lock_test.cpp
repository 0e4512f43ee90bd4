/*
 * Drives AsyncLock, WaitQueue and LockRegistry from coroutines on the event loop. A task runs
 * inside the call that creates it up to its first real wait, so queue lengths and holders can be
 * checked straight after the call. Whatever has to wait resumes from the loop, so the tests spin
 * it before they look at the outcome. The shared `release` flag decides how long a waiter keeps
 * the lock.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "spooler/platform/async_lock.h"
#include "support/printers/event_loop.h"

using km::AsyncLock;
using km::LockRegistry;
using km::WaitQueue;
using namespace std::chrono_literals;

namespace {

// Takes the lock, notes the order in which the waiters got it and keeps it until `release` is set.
QCoro::Task<bool> takeInTurn(AsyncLock lock, int id, std::vector<int>& order, WaitQueue::Limit limit,
                             const bool& release) {
    // The guard lives in the coroutine's frame, so the lock goes back when the coroutine ends.
    // `order` and `release` are references and must outlive the task.
    std::optional<AsyncLock::Guard> guard = co_await lock.lock(limit);
    if (!guard) co_return false;
    order.push_back(id);
    while (!release) {
        // Nobody wakes this queue, so the wait ends by its limit: a 2 ms pause that lets the loop
        // run before the flag is read again.
        WaitQueue idle;
        WaitQueue::Wait pause = idle.wait(2ms);
        co_await pause;
    }
    co_return true;
}

template <typename T>
bool ready(const QCoro::Task<T>& task) {
    return task.isReady();
}

}  // namespace

TEST(AsyncLock, WaitersTakeTheLockInArrivalOrderWithoutOvertaking) {
    AsyncLock lock;
    auto first = lock.tryLock();
    ASSERT_TRUE(first);
    EXPECT_FALSE(lock.tryLock()) << "a held lock is not free";

    std::vector<int> order;
    // Set from the start, so each waiter leaves as soon as it has noted its id.
    bool release = true;
    auto a = takeInTurn(lock, 1, order, std::nullopt, release);
    auto b = takeInTurn(lock, 2, order, 5s, release);
    auto c = takeInTurn(lock, 3, order, std::nullopt, release);
    EXPECT_EQ(lock.waiting(), 3u);

    first->unlock();
    // Handed straight to the first waiter: it stays locked until the last one is done.
    EXPECT_TRUE(lock.isLocked());
    EXPECT_FALSE(lock.tryLock());
    ASSERT_TRUE(km::test::spinUntil([&] { return ready(a) && ready(b) && ready(c); }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(lock.isLocked());
    EXPECT_EQ(lock.waiting(), 0u);
}

// A lock for several holders lets so many in at once; the others wait, in their order, for a
// place, which a holder going hands straight on.
TEST(AsyncLock, ALockForSeveralHoldersLetsThatManyIn) {
    AsyncLock lock(2);
    std::vector<int> order;
    bool release = false;
    auto a = takeInTurn(lock, 1, order, std::nullopt, release);
    auto b = takeInTurn(lock, 2, order, std::nullopt, release);
    auto c = takeInTurn(lock, 3, order, std::nullopt, release);
    auto d = takeInTurn(lock, 4, order, std::nullopt, release);
    // Checked without spinning: the first two found free places and took them inside their own
    // calls, while 3 and 4 queued.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(lock.holders(), 2u);
    EXPECT_EQ(lock.waiting(), 2u);
    EXPECT_FALSE(lock.tryLock());
    // The holders see the flag after their current pause; their guards then go and pass the two
    // places to 3 and 4.
    release = true;
    ASSERT_TRUE(km::test::spinUntil([&] { return ready(a) && ready(b) && ready(c) && ready(d); }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(lock.holders(), 0u);
    auto one = lock.tryLock();
    auto two = lock.tryLock();
    EXPECT_TRUE(one && two);
    EXPECT_FALSE(lock.tryLock());
}

TEST(AsyncLock, AWaiterWhoseLimitPassesLeavesTheQueue) {
    AsyncLock lock;
    auto holder = lock.tryLock();
    std::vector<int> order;
    bool release = false;
    // The waiter with the limit stands first in the queue, so its expiry must take it out, or the
    // later release would go to a waiter that has left.
    auto impatient = takeInTurn(lock, 1, order, 20ms, release);
    auto patient = takeInTurn(lock, 2, order, std::nullopt, release);

    ASSERT_TRUE(km::test::spinUntil([&] { return ready(impatient); }));
    EXPECT_FALSE(km::test::resultOf(impatient));
    EXPECT_EQ(lock.waiting(), 1u);
    EXPECT_TRUE(lock.isLocked());

    holder.reset();
    // Spins on `order`, not on the task: `release` is still false, so the patient waiter keeps the
    // lock and its task cannot finish yet.
    ASSERT_TRUE(km::test::spinUntil([&] { return order.size() == 1; }));
    EXPECT_EQ(order, std::vector<int>{2});
    release = true;
    EXPECT_TRUE(km::test::resultOf(patient));
    EXPECT_FALSE(lock.isLocked());
    EXPECT_TRUE(lock.tryLock()) << "the lock is free again after the time-out";
}

// A limit of zero or less makes lock() a plain attempt: it takes a free lock and gives up at once
// on a held one.
TEST(AsyncLock, LimitsOfZeroAndNone) {
    struct Case {
        const char* name;
        bool held;
        WaitQueue::Limit limit;
        bool taken;
    };
    const Case cases[] = {
        {"free lock, no limit", false, std::nullopt, true},
        {"free lock, zero limit", false, 0ms, true},
        {"held lock, zero limit", true, 0ms, false},
        {"held lock, negative limit", true, -5ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsyncLock lock;
        auto holder = c.held ? lock.tryLock() : std::nullopt;
        auto task = lock.lock(c.limit);
        // Neither case waits: the task has finished before the loop runs.
        ASSERT_TRUE(task.isReady());
        EXPECT_EQ(km::test::resultOf(task).has_value(), c.taken);
        EXPECT_EQ(lock.waiting(), 0u);
    }
}

TEST(AsyncLock, GuardsMoveAndUnlockOnce) {
    AsyncLock lock;
    auto guard = lock.tryLock();
    ASSERT_TRUE(guard);
    AsyncLock::Guard moved = std::move(*guard);
    EXPECT_FALSE(guard->ownsLock());
    EXPECT_TRUE(moved.ownsLock());
    // The optional still contains the moved-from guard, so this runs that guard's destructor,
    // which must leave the lock alone.
    guard.reset();
    EXPECT_TRUE(lock.isLocked()) << "the moved-from guard holds nothing";
    moved.unlock();
    // A second unlock on a guard that owns nothing has no effect.
    moved.unlock();
    EXPECT_FALSE(lock.isLocked());

    // Assigning over a guard releases what it held.
    auto a = lock.tryLock();
    AsyncLock other;
    auto b = other.tryLock();
    *a = std::move(*b);
    // Nothing unlocked this one explicitly; the assignment did, and `a` now holds the lock of
    // `other`.
    EXPECT_FALSE(lock.isLocked());
    EXPECT_TRUE(other.isLocked());
}

TEST(WaitQueue, WakeAllAndDestructionEndEveryWait) {
    std::vector<int> woken;
    // The lambda captures nothing, so the coroutine does not depend on the closure object; the
    // queue and the list come in as references. A wait gives true only when woken, so an id is
    // noted for a wake and not for another ending.
    auto waitOn = [](WaitQueue& queue, int id, std::vector<int>& out) -> QCoro::Task<void> {
        WaitQueue::Wait wait = queue.wait(5s);
        if (co_await wait) out.push_back(id);
    };
    {
        WaitQueue queue;
        auto a = waitOn(queue, 1, woken);
        auto b = waitOn(queue, 2, woken);
        EXPECT_EQ(queue.size(), 2u);
        queue.wakeAll();
        // The waits leave the queue inside wakeAll, before their coroutines have resumed.
        EXPECT_EQ(queue.size(), 0u);
        EXPECT_TRUE(woken.empty()) << "woken waits resume from the event loop, not inside wakeAll";
        ASSERT_TRUE(km::test::spinUntil([&] { return a.isReady() && b.isReady(); }));
        EXPECT_EQ(woken, (std::vector<int>{1, 2}));
    }
    woken.clear();
    // Declared outside the block so that the task outlives the queue it waits on.
    QCoro::Task<void> orphan;
    {
        WaitQueue queue;
        orphan = waitOn(queue, 3, woken);
    }
    // The 1 s bound is shorter than the wait's own 5 s limit, so only the queue's destruction can
    // end it in time.
    ASSERT_TRUE(km::test::spinUntil([&] { return orphan.isReady(); }, 1s))
        << "a destroyed queue ends its waits";
    EXPECT_TRUE(woken.empty());
}

TEST(LockRegistry, OneLockPerKey) {
    LockRegistry registry;
    AsyncLock a = registry.lockFor("192.0.2.7:80");
    // Built at run time, so the keys must match by their text and not by the address of a literal.
    AsyncLock b = registry.lockFor(std::string("192.0.2.7:") + "80");
    AsyncLock other = registry.lockFor("192.0.2.7:8080");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == other);
    auto held = a.tryLock();
    EXPECT_TRUE(b.isLocked()) << "both handles are the same lock";
    EXPECT_FALSE(other.isLocked());
    EXPECT_EQ(registry.size(), 2u);

    AsyncLock processWide = LockRegistry::devices().lockFor("fp.local");
    EXPECT_TRUE(processWide == LockRegistry::devices().lockFor("fp.local"));
    // A handle kept from before the reset is no longer the lock of its key: whoever asks
    // afterwards gets a different one.
    LockRegistry::resetForTests();
    EXPECT_EQ(LockRegistry::devices().size(), 0u);
    EXPECT_FALSE(processWide == LockRegistry::devices().lockFor("fp.local"));
}

// Devices named once leave no lock behind, while a lock that anything holds or knows stays the one
// lock of its key.
TEST(LockRegistry, LetsGoOfTheLocksThatNobodyKnows) {
    LockRegistry registry;
    // The handle is a temporary; after this statement only the guard is left to keep the lock in
    // the registry. `known` below is the opposite case, a handle to a lock that nobody holds.
    std::optional<AsyncLock::Guard> holding = registry.lockFor("held:80").tryLock();
    ASSERT_TRUE(holding);
    const AsyncLock known = registry.lockFor("known:80");
    for (int n = 0; n < 10000; ++n) registry.lockFor("once-" + std::to_string(n) + ":80");
    // A loose bound: unused locks may linger for a while, but their number must not grow with the
    // 10000 keys.
    EXPECT_LT(registry.size(), 1000u);
    EXPECT_TRUE(registry.lockFor("held:80").isLocked());
    EXPECT_FALSE(registry.lockFor("held:80").tryLock()) << "still one lock for the key";
    EXPECT_TRUE(known == registry.lockFor("known:80"));
    holding.reset();
    EXPECT_TRUE(registry.lockFor("held:80").tryLock());
}
