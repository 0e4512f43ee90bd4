/*
 * Keeps one AppScope in a function-local static: current() makes it when absent, reset() destroys
 * it, ending references handed out.
 */
#include "app_scope.h"

namespace km {

namespace {
std::unique_ptr<AppScope>& scopeSlot() {
    static std::unique_ptr<AppScope> scope;
    return scope;
}
}  // namespace

AppScope& AppScope::current() {
    std::unique_ptr<AppScope>& scope = scopeSlot();
    if (!scope) scope = std::make_unique<AppScope>();
    return *scope;
}

void AppScope::reset() {
    scopeSlot().reset();
}

}  // namespace km
