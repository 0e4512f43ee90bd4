#pragma once

#include <optional>

#include <QWidget>

#include "monitor/home/kitchen_order_map.h"

class QLabel;

namespace km {

class OrdersContainer;

// The home screen's order view: it owns the kitchen-order map and shows it through the orders
// container, or the monitor's names when the map is empty.
class KitchenOrdersView : public QWidget {
    Q_OBJECT
  public:
    KitchenOrdersView(KitchenOrderMap map, std::optional<Printer> singlePrinter, QWidget* parent = nullptr);

    const KitchenOrderMap& map() const { return _map; }
    const std::optional<Printer>& singlePrinter() const { return _singlePrinter; }

    // A pushed kitchen order: marked new, merged, and the view redrawn.
    void received(KitchenOrder kitchenOrder);
    // A fresh load: the map and the single printer are replaced.
    void replace(KitchenOrderMap map, std::optional<Printer> singlePrinter);

    // The container while the map holds orders, else none.
    OrdersContainer* container() const { return _container; }
    QLabel* emptyText() const { return _empty; }

  signals:
    // The map has changed: a pushed order was merged, or the map was replaced.
    void mapChanged();

  private:
    void _redraw();

    KitchenOrderMap _map;
    std::optional<Printer> _singlePrinter;
    OrdersContainer* _container = nullptr;
    QLabel* _empty = nullptr;
};

}  // namespace km
