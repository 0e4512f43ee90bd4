#pragma once

#include <cstdint>
#include <deque>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "model/orders/kitchen_order.h"

class QStackedLayout;

namespace km {

class JRPCClient;
class KitchenOrdersView;

// The working screen of the monitor. It loads the kitchen orders of the monitor's printers from
// the server, all printers at once, merges them into the kitchen-order map and shows it; then it
// merges every kitchen order the link pushes.
//
// It listens to the link before it loads: what arrives during a load is kept and merged after the
// loaded orders. After every reconnect of the link it loads again and replaces the map, so that
// nothing pushed while the link was down is missed.
class HomeScreen : public QWidget {
    Q_OBJECT
  public:
    // Reads the link and the kitchen-order fetch from the shared scope, and starts loading.
    explicit HomeScreen(QWidget* parent = nullptr);

    // The order view once a load has succeeded, else none.
    KitchenOrdersView* ordersView() const { return _view; }
    // Whether a load is running.
    bool loading() const { return _loading; }

  signals:
    // A load has ended, successfully or not.
    void loaded();

  private:
    void _onKitchenOrder(const KitchenOrder& kitchenOrder);
    void _onConnectionStatus(bool connected);
    QCoro::Task<> _load();
    void _show(QWidget* content);

    QPointer<JRPCClient> _link;
    QStackedLayout* _stack;
    QPointer<QWidget> _content;
    KitchenOrdersView* _view = nullptr;
    bool _loading = false;
    bool _listening = false;
    // Each load has its number; only the latest one counts.
    std::uint64_t _loads = 0;
    std::deque<KitchenOrder> _arrivedDuringLoad;
};

}  // namespace km
