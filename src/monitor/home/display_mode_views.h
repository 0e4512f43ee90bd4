#pragma once

#include <functional>
#include <vector>

#include "model/orders/kitchen_order.h"

class QWidget;

namespace km {

// How the orders container makes and refreshes the view of each display mode. A refresh keeps
// the view, and with it the filter, the chips and the scroll position the cook has chosen.
struct DisplayModeViews {
    std::function<QWidget*(std::vector<KitchenOrder> orders, QWidget* parent)> makeItalian;
    std::function<void(QWidget* view, std::vector<KitchenOrder> orders)> setOrders;
    std::function<QWidget*(std::vector<KitchenOrderGroup> groups, QWidget* parent)> makeChinese;
    std::function<void(QWidget* view, std::vector<KitchenOrderGroup> groups)> setGroups;

    // The views the application shows (tests may replace them and call reset()).
    static DisplayModeViews& current();
    static void reset();
};

}  // namespace km
