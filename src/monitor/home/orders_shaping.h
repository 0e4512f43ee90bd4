#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/date_time.h"
#include "model/orders/kitchen_order.h"
#include "model/shop/kitchen_monitor_config_section.h"
#include "monitor/home/kitchen_order_map.h"

namespace km {

// How the orders container shapes the kitchen-order map for the display modes. Each shaping works
// on copies: the stored kitchen orders and their rows keep the values received from the server,
// which go back to it in corrections; the times and locations for display live in the copies.

// The time under which a kitchen order is sorted: for an order with an item row in the urgent
// course (-1), the reference time (the earliest of the map) one minute earlier, so that both modes
// count it as older than every other order and show it at the end where they open, where the cook
// looks; otherwise the kitchen order's own time. The same in both modes. It only sorts: every time,
// age and colour the cook reads is the order's own.
DateTime _checkIfNeedsNewCreatedAt(const DateTime& reference, const KitchenOrder& kitchenOrder,
                                   KitchenWorkFlow mode);

// The italian shape: copies of the kitchen orders, in the map's order, each with the time it is
// sorted under (set apart for an urgent order) and its courses, one per course number that its top
// rows name from -1 up, in rising order; rows below -1 belong to no course and an order without
// courses is left out. A course's status comes from its rows that belong wholly to this monitor.
std::vector<KitchenOrder> _divideInBlocks(const KitchenOrderMap& map);

// The chinese shape: one dish group per item row of every kitchen order, in the map's order. The
// group's row is a copy that carries its order's location; the group shows its kitchen order's own
// time and, for an urgent order, is sorted under the time above.
std::vector<KitchenOrderGroup> _makeAsOrderRowList(const KitchenOrderMap& map);

// The two shapes of one map, rebuilt after every change of the map at the cost of what changed:
// a kitchen order is shaped again only when it is new or changed (another revision), when its
// display time moved, or when the monitor's printers, its start/stop setting or the menu language
// changed; the others keep the shapes made before, which the modes share and nobody changes.
class OrdersShaping {
  public:
    std::vector<std::shared_ptr<const KitchenOrder>> italian(const KitchenOrderMap& map);
    std::vector<std::shared_ptr<const KitchenOrderGroup>> chinese(const KitchenOrderMap& map);

  private:
    // What every shape depends on besides the kitchen order itself.
    struct Setting {
        std::set<std::string> printers;
        bool startStop = false;
        std::string language;
        friend bool operator==(const Setting&, const Setting&) = default;
    };
    template <class Shape>
    struct Shaped {
        std::uint64_t revision = 0;
        bool urgent = false;
        DateTime shownAt;
        Shape shape;
        std::uint64_t pass = 0;  // the last shaping that met its order
    };
    using ItalianShape = std::shared_ptr<const KitchenOrder>;  // none: the order has no course
    using ChineseShape = std::vector<std::shared_ptr<const KitchenOrderGroup>>;

    // Forgets every shape when the terminal's setting or the menu language changed since the last
    // call.
    void _followTerminal();

    Setting _setting;
    std::uint64_t _pass = 0;
    std::unordered_map<std::string, Shaped<ItalianShape>> _italian;
    std::unordered_map<std::string, Shaped<ChineseShape>> _chinese;
    std::size_t _chineseGroups = 0;  // the groups of the last chinese shaping
};

}  // namespace km
