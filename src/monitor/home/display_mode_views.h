#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "model/orders/kitchen_order.h"

class QWidget;

namespace km {

// How the orders container makes and refreshes the view of each display mode. A refresh keeps
// the view, and with it the filter, the chips and the scroll position the cook has chosen. The
// orders and groups are shared with the container, which keeps those that did not change for the
// next refresh; nobody changes them.
struct DisplayModeViews {
    using Orders = std::vector<std::shared_ptr<const KitchenOrder>>;
    using Groups = std::vector<std::shared_ptr<const KitchenOrderGroup>>;
    std::function<QWidget*(Orders orders, QWidget* parent)> makeItalian;
    std::function<void(QWidget* view, Orders orders)> setOrders;
    std::function<QWidget*(Groups groups, QWidget* parent)> makeChinese;
    std::function<void(QWidget* view, Groups groups)> setGroups;
    // Puts a view at the end where its strip opens.
    std::function<void(QWidget* view)> showOpeningEnd;

    // The views the application shows (tests may replace them and call reset()).
    static DisplayModeViews& current();
    static void reset();
};

}  // namespace km
