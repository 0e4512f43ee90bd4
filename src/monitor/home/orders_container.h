#pragma once

#include <QPointer>
#include <QWidget>

#include "model/shop/kitchen_monitor_config_section.h"
#include "monitor/home/kitchen_order_map.h"
#include "monitor/home/orders_shaping.h"

namespace km {

class SwapButton;

// Shows the kitchen-order map in the display mode of its choice: the italian mode with each
// order divided into courses, or the chinese mode with one dish group per item row. It starts in
// the current terminal's mode; the round button at the bottom right switches it. Each mode's view
// is made once and refreshed on every rebuild, so the cook's filter in it lasts; a rebuild shapes
// again only the orders that changed.
class OrdersContainer : public QWidget {
    Q_OBJECT
  public:
    // The map is read at every rebuild and must outlive the container (its owner holds both).
    explicit OrdersContainer(const KitchenOrderMap& map, QWidget* parent = nullptr);

    // Shapes the map again for the mode on show.
    void setMap(const KitchenOrderMap& map);

    KitchenWorkFlow mode() const { return _mode; }
    // Switches to the other mode and rebuilds, as the button does; the mode opens at its end.
    void switchMode();

    QWidget* modeView() const;
    SwapButton* swapButton() const { return _swap; }

  protected:
    void resizeEvent(QResizeEvent*) override;

  private:
    void _rebuild();
    void _placeButton();

    const KitchenOrderMap* _map;
    OrdersShaping _shaping;
    KitchenWorkFlow _mode = KitchenWorkFlow::italian;
    QPointer<QWidget> _italian;
    QPointer<QWidget> _chinese;
    SwapButton* _swap;
};

}  // namespace km
