#pragma once

#include <memory>
#include <type_traits>

#include "link/state/access_context_provider.h"
#include "link/state/authentication.h"
#include "link/state/idle_holders.h"
#include "link/state/operators.h"
#include "link/state/table_orderss.h"
#include "link/state/work_process.h"
#include "monitor/home/waiting_changes.h"

namespace km {

// The application's shared scope: the state holders that every screen looks up by type. Each
// holder is made the first time it is looked up and lives until the scope closes; the holders go
// in the reverse order of their registration.
class AppScope {
  public:
    AppScope() = default;
    AppScope(const AppScope&) = delete;
    AppScope& operator=(const AppScope&) = delete;

    // The scope of the running application (tests reset it between cases).
    static AppScope& current();
    static void reset();

    template <class T>
    T& get() {
        std::unique_ptr<T>& slot = _slot<T>();
        if (!slot) slot = std::make_unique<T>();
        return *slot;
    }

  private:
    template <class T>
    std::unique_ptr<T>& _slot() {
        if constexpr (std::is_same_v<T, AccessContextProvider>)
            return _accessContext;
        else if constexpr (std::is_same_v<T, Authentication>)
            return _authentication;
        else if constexpr (std::is_same_v<T, Items>)
            return _items;
        else if constexpr (std::is_same_v<T, Operators>)
            return _operators;
        else if constexpr (std::is_same_v<T, WorkProcess>)
            return _workProcess;
        else if constexpr (std::is_same_v<T, TableOrderss>)
            return _tableOrders;
        else if constexpr (std::is_same_v<T, AppSettings>)
            return _appSettings;
        else if constexpr (std::is_same_v<T, WaitingChanges>)
            return _waitingChanges;
        else {
            static_assert(std::is_same_v<T, KitchenMonitorOrders>, "not a holder of the shared scope");
            return _kitchenMonitorOrders;
        }
    }

    // In the order of registration; members are destroyed in reverse.
    std::unique_ptr<AccessContextProvider> _accessContext;
    std::unique_ptr<Authentication> _authentication;
    std::unique_ptr<Items> _items;
    std::unique_ptr<Operators> _operators;
    std::unique_ptr<WorkProcess> _workProcess;
    std::unique_ptr<TableOrderss> _tableOrders;
    std::unique_ptr<AppSettings> _appSettings;
    std::unique_ptr<KitchenMonitorOrders> _kitchenMonitorOrders;
    std::unique_ptr<WaitingChanges> _waitingChanges;
};

}  // namespace km
