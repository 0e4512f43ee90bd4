/*
 * Shows the view's kitchen-order map as either the orders container or a headline with the
 * monitor's names, and redraws after each successful merge or replacement, before mapChanged goes
 * out, so that listeners find the display up to date.
 */
#include "kitchen_orders_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "monitor/home/headline_text.h"
#include "monitor/home/orders_container.h"

namespace km {

KitchenOrdersView::KitchenOrdersView(KitchenOrderMap map, std::optional<Printer> singlePrinter,
                                     QWidget* parent)
    : QWidget(parent), _map(std::move(map)), _singlePrinter(std::move(singlePrinter)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _redraw();
}

void KitchenOrdersView::received(KitchenOrder kitchenOrder) {
    kitchenOrder.isNew = true;
    // The new mark also passes to stored orders and rows that a correction in this order changes.
    // A failed merge ends here, with no redraw and no signal.
    if (!mergeKitchenOrder(_map, kitchenOrder, _singlePrinter ? &*_singlePrinter : nullptr)) return;
    _redraw();
    emit mapChanged();
}

void KitchenOrdersView::replace(KitchenOrderMap map, std::optional<Printer> singlePrinter) {
    _map = std::move(map);
    _singlePrinter = std::move(singlePrinter);
    // Everything is shown anew: the orders may have changed outside the merge.
    for (auto& [id, k] : _map) k.revision = nextKitchenRevision();
    _redraw();
    emit mapChanged();
}

void KitchenOrdersView::_redraw() {
    if (_map.empty()) {
        // The next container starts again from the terminal's display mode.
        delete _container;
        _container = nullptr;
        if (!_empty) {
            _empty = headlineText(QString::fromStdString(emptyMonitorText()), this);
            layout()->addWidget(_empty);
        }
        return;
    }
    // Deleting null does nothing, so this holds whether or not the headline was up.
    delete _empty;
    _empty = nullptr;
    if (_container) {
        _container->setMap(_map);
    } else {
        _container = new OrdersContainer(_map, this);
        layout()->addWidget(_container);
    }
}

}  // namespace km
