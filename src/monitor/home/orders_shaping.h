#pragma once

#include <vector>

#include "foundation/date_time.h"
#include "model/orders/kitchen_order.h"
#include "model/shop/kitchen_monitor_config_section.h"
#include "monitor/home/kitchen_order_map.h"

namespace km {

// How the orders container shapes the kitchen-order map for the display modes. Each shaping works
// on copies: the stored kitchen orders and their rows keep the values received from the server,
// which go back to it in corrections; the times and locations for display live in the copies.

// The time under which a kitchen order is sorted and shown: for an order with an item row in the
// urgent course (-1), the reference time one minute earlier (italian) or later (chinese), so that
// the italian mode shows it first and the chinese mode counts its dishes as the newest; otherwise
// the kitchen order's own time.
DateTime _checkIfNeedsNewCreatedAt(const DateTime& reference, const KitchenOrder& kitchenOrder,
                                   KitchenWorkFlow mode);

// The italian shape: copies of the kitchen orders, in the map's order, each with its display time
// and its courses, one per course number that its top rows name from -1 up, in rising order;
// rows below -1 belong to no course and an order without courses is left out. A course's status
// comes from its rows that belong wholly to this monitor.
std::vector<KitchenOrder> _divideInBlocks(const KitchenOrderMap& map);

// The chinese shape: one dish group per item row of every kitchen order, in the map's order. The
// group's row is a copy that carries its order's location and its kitchen order's display time.
std::vector<KitchenOrderGroup> _makeAsOrderRowList(const KitchenOrderMap& map);

}  // namespace km
