/*
 * Checks how a Completer settles the tasks that future() hands out: the first value or error wins
 * and reaches the waiters through the event loop, and a pending waiter fails once the last copy is
 * gone.
 */
#include "link/completer.h"

#include <gtest/gtest.h>

#include <string>

#include "link_test_support.h"

using km::Completer;
using km::CompleterAbandoned;
using km::test::taskResult;

TEST(Completer, WaitersGetTheFirstValueAfterTheCompletingCodeHasRun) {
    Completer<std::string> completer;
    auto first = completer.future();
    auto second = completer.future();
    EXPECT_TRUE(completer.complete("done"));
    // Resumed from the loop, never inside complete().
    EXPECT_FALSE(first.isReady());
    // Later values and errors are refused with false, and both waiters below still get "done".
    EXPECT_FALSE(completer.complete("again"));
    EXPECT_FALSE(completer.completeError(std::make_exception_ptr(std::runtime_error("late"))));
    EXPECT_EQ(taskResult(first), "done");
    EXPECT_EQ(taskResult(second), "done");
    auto later = completer.future();  // already complete: ready at once
    EXPECT_TRUE(later.isReady());
    EXPECT_EQ(taskResult(later), "done");
}

TEST(Completer, AFailureReachesEveryWaiter) {
    Completer<int> completer;
    auto waiting = completer.future();
    completer.completeError(std::make_exception_ptr(std::runtime_error("no server")));
    EXPECT_THROW(taskResult(waiting), std::runtime_error);
    EXPECT_TRUE(completer.isCompleted());
}

TEST(Completer, WaitersOfACompleterThatGoesAwayUncompletedFail) {
    std::optional<Completer<int>> completer(std::in_place);
    auto waiting = completer->future();
    Completer<int> copy = *completer;
    completer.reset();
    EXPECT_FALSE(copy.isCompleted());  // a copy still holds it
    // Assigning a fresh completer drops the last copy, so the waiter ends with CompleterAbandoned
    // instead of staying pending.
    copy = Completer<int>();
    EXPECT_THROW(taskResult(waiting), CompleterAbandoned);
}
