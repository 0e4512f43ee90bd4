#pragma once

#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

namespace km {

// One step of the synchronisation that follows the server set-up: what it synchronises
// ("gli operatori") and the work that does it. The set-up runs its steps one after another.
struct LoginSyncStep {
    std::string description;
    std::function<QCoro::Task<>()> action;

    // What the set-up shows while the step runs: "Sincronizzo gli operatori dal cloud".
    std::string progressText() const { return "Sincronizzo " + description + " dal cloud"; }
};

}  // namespace km
