#pragma once

#include <chrono>
#include <functional>

namespace km::test {

// Runs the event loop until the condition holds or the limit passes; true when it holds. Every
// wait of a test goes through here or QCoro::waitFor, so that none can hang.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs the event loop for about the given time (a few milliseconds: lets queued work run).
void spinFor(std::chrono::milliseconds time);

}  // namespace km::test
