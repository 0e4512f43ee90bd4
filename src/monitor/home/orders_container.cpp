/*
 * Shapes the kitchen orders for the mode in force, gives them to that mode's view and lays the
 * button over it. The constructor, setMap and switchMode all go through _rebuild, which makes a
 * view the first time its mode is shown and afterwards only hands it new orders. The hidden view
 * keeps its old orders until a switch back rebuilds it.
 */
#include "orders_container.h"

#include <QResizeEvent>

#include "model/shop/terminal.h"
#include "monitor/home/display_mode_views.h"
#include "monitor/home/swap_button.h"

namespace km {

namespace {

constexpr int kButtonMargin = 16;

// A terminal without a kitchen monitor section starts in the italian mode.
KitchenWorkFlow terminalMode() {
    const auto me = Terminal::me();
    return me->kitchenMonitor ? me->kitchenMonitor->workFlow : KitchenWorkFlow::italian;
}

}  // namespace

OrdersContainer::OrdersContainer(const KitchenOrderMap& map, QWidget* parent)
    : QWidget(parent), _map(&map), _mode(terminalMode()), _swap(new SwapButton(this)) {
    _swap->setObjectName(QStringLiteral("swapModeButton"));
    connect(_swap, &QAbstractButton::clicked, this, &OrdersContainer::switchMode);
    _rebuild();
}

void OrdersContainer::setMap(const KitchenOrderMap& map) {
    _map = &map;
    _rebuild();
}

void OrdersContainer::switchMode() {
    _mode = _mode == KitchenWorkFlow::italian ? KitchenWorkFlow::chinese : KitchenWorkFlow::italian;
    _rebuild();
    // The mode shown again opens at its end, where the oldest and the urgent orders stand, wherever
    // the cook had left it.
    if (QWidget* shown = modeView()) DisplayModeViews::current().showOpeningEnd(shown);
}

// Null until the mode's view has been made, and again if that view is destroyed, so callers check
// it.
QWidget* OrdersContainer::modeView() const {
    return _mode == KitchenWorkFlow::italian ? _italian.data() : _chinese.data();
}

void OrdersContainer::_rebuild() {
    DisplayModeViews& views = DisplayModeViews::current();
    if (_mode == KitchenWorkFlow::italian) {
        if (_italian)
            views.setOrders(_italian, _shaping.italian(*_map));
        else
            _italian = views.makeItalian(_shaping.italian(*_map), this);
    } else {
        if (_chinese)
            views.setGroups(_chinese, _shaping.chinese(*_map));
        else
            _chinese = views.makeChinese(_shaping.chinese(*_map), this);
    }
    QWidget* shown = modeView();
    QWidget* hidden = _mode == KitchenWorkFlow::italian ? _chinese.data() : _italian.data();
    if (hidden) hidden->hide();
    if (shown) {
        shown->setGeometry(rect());
        shown->show();
    }
    _swap->setVertical(_mode == KitchenWorkFlow::italian);
    // A child widget added later stacks above earlier ones, so the button is raised again once a
    // view may have been made.
    _swap->raise();
    _placeButton();
}

void OrdersContainer::resizeEvent(QResizeEvent*) {
    if (QWidget* shown = modeView()) shown->setGeometry(rect());
    _placeButton();
}

void OrdersContainer::_placeButton() {
    // In an 800 by 600 container the 56 pixel button goes to 728, 528.
    _swap->move(width() - _swap->width() - kButtonMargin, height() - _swap->height() - kButtonMargin);
}

}  // namespace km
