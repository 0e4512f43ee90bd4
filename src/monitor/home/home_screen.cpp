#include "home_screen.h"

#include <QLabel>
#include <QStackedLayout>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "link/custom_jrpc_peer.h"
#include "link/jrpc_client.h"
#include "monitor/app_scope.h"
#include "monitor/home/headline_text.h"
#include "monitor/home/kitchen_order_map.h"
#include "monitor/home/kitchen_orders_view.h"
#include "monitor/widgets/generic_error.h"
#include "monitor/widgets/progress_indicator.h"

namespace km {

namespace {

constexpr const char* kNoMonitorName = "Nome Monitor cucina non trovato";
constexpr const char* kNoPrinter = "Stampante non trovata";
constexpr const char* kSomethingWentWrong = "Qualcosa è andato storto";

}  // namespace

HomeScreen::HomeScreen(QWidget* parent)
    : QWidget(parent),
      _link(AppScope::current().get<WorkProcess>().jrpcClient()),
      _stack(new QStackedLayout(this)) {
    if (monitorPrinters().empty()) {
        _show(headlineText(QString::fromUtf8(kNoMonitorName), nullptr));
        return;
    }
    if (_link) {
        _listening = true;
        connect(_link, &JRPCClient::kitchenOrderStream, this, &HomeScreen::_onKitchenOrder);
        if (CustomJRPCPeer* peer = _link->peer())
            connect(peer, &CustomJRPCPeer::connectionStatus, this, &HomeScreen::_onConnectionStatus);
    }
    _load();
}

void HomeScreen::_show(QWidget* content) {
    if (_content && _content != content) {
        _stack->removeWidget(_content);
        _content->deleteLater();
    }
    _content = content;
    _stack->addWidget(content);
    _stack->setCurrentWidget(content);
}

void HomeScreen::_onKitchenOrder(const KitchenOrder& kitchenOrder) {
    if (!_listening) return;
    if (_loading)
        _arrivedDuringLoad.push_back(kitchenOrder.copy());
    else if (_view)
        _view->received(kitchenOrder.copy());
}

void HomeScreen::_onConnectionStatus(bool connected) {
    // Every greeting seen here follows a reconnect: the screen was made on a live link.
    if (!connected) return;
    Logging::logger().i("Link up again: reloading the kitchen orders");
    _load();
}

QCoro::Task<> HomeScreen::_load() {
    QPointer<HomeScreen> self(this);
    const std::uint64_t load = ++_loads;
    _loading = true;
    // What arrived before these requests is in their replies.
    _arrivedDuringLoad.clear();
    if (!_view) _show(centredProgressIndicator());

    bool failed = !_link;
    std::vector<std::vector<KitchenOrder>> replies;
    if (_link) {
        // Every request is sent before the first reply is awaited.
        TableOrderss& fetch = AppScope::current().get<TableOrderss>();
        std::vector<QCoro::Task<std::vector<KitchenOrder>>> requests;
        for (const Printer& printer : monitorPrinters())
            requests.push_back(fetch.getKitchenOrders(*_link, printer.name));
        for (auto& request : requests) {
            try {
                replies.push_back(co_await request);
            } catch (...) {
                // The error's text names methods and key paths, never values.
                Logging::logger().e("Kitchen orders not loaded: " + describeError(std::current_exception()));
                failed = true;
            }
        }
    }
    if (!self || load != _loads) co_return;
    _loading = false;

    if (failed) {
        if (_view) {
            // A reload after a reconnect: the orders on screen stay, the next reconnect tries again.
            for (; !_arrivedDuringLoad.empty(); _arrivedDuringLoad.pop_front())
                _view->received(std::move(_arrivedDuringLoad.front()));
        } else {
            _arrivedDuringLoad.clear();
            _show(new GenericError(QString::fromUtf8(kSomethingWentWrong)));
        }
        emit loaded();
        co_return;
    }
    const std::vector<Printer> printers = monitorPrinters();
    if (printers.empty()) {
        _listening = false;
        _arrivedDuringLoad.clear();
        _view = nullptr;
        _show(headlineText(QString::fromUtf8(kNoPrinter), nullptr));
        emit loaded();
        co_return;
    }
    std::optional<Printer> single;
    if (printers.size() == 1) single = printers.front();
    KitchenOrderMap map;
    for (const KitchenOrder& k : firstOfEachId(std::move(replies)))
        mergeKitchenOrder(map, k, single ? &*single : nullptr);
    if (_view) {
        _view->replace(std::move(map), std::move(single));
    } else {
        _view = new KitchenOrdersView(std::move(map), std::move(single));
        _show(_view);
    }
    // What was pushed meanwhile comes after the loaded orders, in arrival order.
    for (; !_arrivedDuringLoad.empty(); _arrivedDuringLoad.pop_front())
        _view->received(std::move(_arrivedDuringLoad.front()));
    emit loaded();
}

}  // namespace km
