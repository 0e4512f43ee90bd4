/*
 * Ties an open dialog to a set of row ids on the kitchen-order map. The constructor notes the view
 * around the touched widget and the dialog already on top; closesDialog, called once a new dialog
 * is up, looks for the rows and connects to the view's signals. When a check finds none of the
 * rows left, the dialog is dismissed, and toldLeft can then show the notice.
 */
#include "map_watch.h"

#include <set>

#include "monitor/dialog_route.h"
#include "monitor/functions_ui.h"
#include "monitor/home/kitchen_orders_view.h"

namespace km {

namespace {

// Whether any of the rows is a row of an order of the map; the keys of the orders that hold them
// are added to `keys` when given.
bool rowsOnMap(const KitchenOrderMap& map, const std::set<std::string>& rowIds,
               std::set<std::string>* keys = nullptr) {
    bool found = false;
    for (const auto& [key, kitchenOrder] : map) {
        if (!kitchenOrder.order) continue;
        for (const OrderRow& row : kitchenOrder.order->child) {
            if (!rowIds.contains(row.id)) continue;
            found = true;
            // Without keys one hit settles the question; with keys the walk goes on, since several
            // orders may hold watched rows.
            if (!keys) return true;
            keys->insert(key);
            break;
        }
    }
    return found;
}

KitchenOrdersView* viewOf(QWidget* from) {
    for (QWidget* w = from; w; w = w->parentWidget())
        if (auto* view = qobject_cast<KitchenOrdersView*>(w)) return view;
    return nullptr;
}

}  // namespace

struct MapWatch::State {
    QPointer<KitchenOrdersView> view;
    std::set<std::string> rowIds;
    // The orders that held the rows when the dialog opened.
    std::set<std::string> orderKeys;
    bool active = false;
    bool left = false;
    bool orderGone = false;
    QPointer<DialogRoute> before;
    QPointer<DialogRoute> route;
    QMetaObject::Connection changed;
    QMetaObject::Connection destroyed;

    void check() {
        // Once left is set it stays set, even if a later load brings the rows back.
        if (!active || left) return;
        if (view && rowsOnMap(view->map(), rowIds)) return;
        left = true;
        // Taken as gone until a remembered order is found: with rows held by orders A and B, B
        // still on the map gives the dish notice. Without a view it stays gone.
        orderGone = true;
        if (view)
            for (const std::string& key : orderKeys)
                if (view->map().contains(key)) orderGone = false;
        if (route) route->dismiss();
    }
};

MapWatch::MapWatch(QWidget* from, std::vector<std::string> rowIds) : _state(std::make_shared<State>()) {
    _state->rowIds = {rowIds.begin(), rowIds.end()};
    _state->before = DialogRoute::top();
    _state->view = viewOf(from);
}

MapWatch::~MapWatch() {
    QObject::disconnect(_state->changed);
    QObject::disconnect(_state->destroyed);
}

void MapWatch::closesDialog() {
    State& s = *_state;
    DialogRoute* top = DialogRoute::top();
    if (!top || top == s.before) return;
    s.route = top;
    // A further dialog of the same touch: the signals are connected already, so only the route
    // changes.
    if (s.active) {
        if (s.left)
            top->dismiss();
        else
            s.check();
        return;
    }
    // The map is read only for a touch that waits on a dialog.
    if (!s.view || !rowsOnMap(s.view->map(), s.rowIds, &s.orderKeys)) return;
    s.active = true;
    // Held weakly, so that the connections do not keep the state alive after the watch.
    const std::weak_ptr<State> weak = _state;
    s.changed = QObject::connect(s.view, &KitchenOrdersView::mapChanged, [weak] {
        if (const auto state = weak.lock()) state->check();
    });
    // The map goes with its view.
    s.destroyed = QObject::connect(s.view, &QObject::destroyed, [weak] {
        if (const auto state = weak.lock()) {
            state->view = nullptr;
            state->check();
        }
    });
}

bool MapWatch::left() const {
    return _state->left;
}

QString MapWatch::notice() const {
    return QString::fromUtf8(_state->orderGone ? kOrderGone : kDishGone);
}

const KitchenOrder* MapWatch::orderHolding(QWidget* from, const std::string& rowId) {
    const KitchenOrdersView* view = viewOf(from);
    std::set<std::string> keys;
    if (!view || !rowsOnMap(view->map(), {rowId}, &keys)) return nullptr;
    // If several orders hold the row, this is the one with the smallest key, not the first on the
    // map.
    return view->map().get(*keys.begin());
}

QCoro::Task<bool> MapWatch::toldLeft(QPointer<QWidget> context) const {
    if (!left()) co_return false;
    const QString text = notice();
    // Still true without a context: the rows have left whether or not the cook can be told.
    if (!context) co_return true;
    try {
        auto shown = Functions::showAlert(context, text);
        co_await shown;
    } catch (...) {
        // An alert that cannot show tells nothing more.
    }
    co_return true;
}

}  // namespace km
