#include "home_screen.h"

#include <algorithm>

#include <QLabel>
#include <QResizeEvent>
#include <QStackedLayout>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "link/custom_jrpc_peer.h"
#include "link/jrpc_client.h"
#include "monitor/app_scope.h"
#include "monitor/home/headline_text.h"
#include "monitor/home/kitchen_order_map.h"
#include "monitor/home/kitchen_orders_view.h"
#include "monitor/theme.h"
#include "monitor/widgets/fitted_text.h"
#include "monitor/widgets/generic_error.h"
#include "monitor/widgets/notice_strip.h"
#include "monitor/widgets/progress_indicator.h"

namespace km {

namespace {

constexpr const char* kNoMonitorName = "Nome Monitor cucina non trovato";
constexpr const char* kNoPrinter = "Stampante non trovata";
constexpr const char* kSomethingWentWrong = "Qualcosa è andato storto";
constexpr int kBannerPadding = 16;
// What the banner leaves clear of the strip kept for it, between it and the orders below.
constexpr int kBannerClearance = 4;
// The least pixel size of the banner's text on a window too narrow for it.
constexpr int kBannerLeastPixelSize = 11;

std::optional<Printer> singlePrinterOf(const std::vector<Printer>& printers) {
    if (printers.size() == 1) return printers.front();
    return std::nullopt;
}

}  // namespace

HomeScreen::HomeScreen(QWidget* parent)
    : QWidget(parent),
      _link(AppScope::current().get<WorkProcess>().jrpcClient()),
      _stack(new QStackedLayout(this)),
      _banner(new QLabel(QString::fromUtf8(kOfflineText), this)) {
    // The banner lies over the strip along the top that the display modes keep clear, on one line:
    // it hides no order and moves nothing a finger may be on its way to. A touch or a drag on it
    // reaches what lies beneath, as when it is not there.
    _banner->setObjectName(QStringLiteral("offlineBanner"));
    _banner->setTextFormat(Qt::PlainText);
    _banner->setAlignment(Qt::AlignCenter);
    _banner->setAttribute(Qt::WA_TransparentForMouseEvents);
    _banner->setContentsMargins(kBannerPadding, 0, kBannerPadding, 0);
    _placeBanner();
    _banner->setStyleSheet(QStringLiteral("#offlineBanner { background: %1; color: white; }")
                               .arg(Theme::toQColor(Colors::red400).name()));
    _banner->hide();
    for (QTimer* timer : {&_loadTimer, &_retryTimer, &_offlineTimer}) timer->setSingleShot(true);
    connect(&_loadTimer, &QTimer::timeout, this, [this] {
        Logging::logger().e("Kitchen orders not loaded: no reply in time");
        _loadEnded(_loads, std::nullopt);
    });
    connect(&_retryTimer, &QTimer::timeout, this, [this] {
        _loadWanted = true;
        _loadWhenReady();
    });
    connect(&_offlineTimer, &QTimer::timeout, this, [this] {
        if (!_linkDown) return;
        _outageShown = true;
        _showBanner();
    });

    if (monitorPrinters().empty()) {
        _show(headlineText(QString::fromUtf8(kNoMonitorName), nullptr));
        return;
    }
    _listening = true;
    if (_link) {
        connect(_link, &JRPCClient::kitchenOrderStream, this, &HomeScreen::_onKitchenOrder);
        connect(_link, &JRPCClient::sessionReady, this, &HomeScreen::_onSessionReady);
        if (CustomJRPCPeer* peer = _link->peer()) {
            connect(peer, &CustomJRPCPeer::connectionStatus, this, &HomeScreen::_onConnectionStatus);
            connect(peer, &CustomJRPCPeer::serverSilent, this, &HomeScreen::_onServerSilent);
            if (!peer->isConnected()) _onConnectionStatus(false);
            if (peer->isServerSilent()) _onServerSilent(true);
        }
    }
    _show(centredProgressIndicator());
    _loadWanted = true;
    QMetaObject::invokeMethod(this, &HomeScreen::_loadWhenReady, Qt::QueuedConnection);
}

void HomeScreen::_show(QWidget* content) {
    if (_content && _content != content) {
        _stack->removeWidget(_content);
        _content->deleteLater();
    }
    _content = content;
    _stack->addWidget(content);
    _stack->setCurrentWidget(content);
    _banner->raise();
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeBanner();
}

void HomeScreen::_placeBanner() {
    _banner->setGeometry(0, 0, width(), kNoticeStripHeight - kBannerClearance);
    // The text in the banner's font where it fits the width, else smaller.
    _banner->setFont(
        FittedText::fit(_banner->text(), Theme::titleMedium(), width(), kBannerPadding, kBannerLeastPixelSize)
            .font);
}

KitchenOrdersView& HomeScreen::_viewForPushes() {
    if (!_view) {
        // Nothing loaded yet: the pushed orders show on their own until a load succeeds.
        _view = new KitchenOrdersView({}, singlePrinterOf(monitorPrinters()));
        _show(_view);
    }
    return *_view;
}

void HomeScreen::_onKitchenOrder(const KitchenOrder& kitchenOrder) {
    if (!_listening) return;
    // The running load's replies may be older than this: it is merged again after them.
    if (_loadRunning) _arrivedDuringLoad.push_back(kitchenOrder.copy());
    _viewForPushes().received(kitchenOrder.copy());
}

void HomeScreen::_onConnectionStatus(bool connected) {
    _linkDown = !connected;
    if (connected) {
        _offlineTimer.stop();  // the banner stays until the orders are loaded again
    } else if (!_banner->isHidden()) {
        _outageShown = true;  // a silence that ends in an outage: the banner stays on
    } else if (!_offlineTimer.isActive()) {
        _offlineTimer.start(offlineDelay);
    }
}

void HomeScreen::_onServerSilent(bool silent) {
    _serverSilent = silent;
    _showBanner();
}

void HomeScreen::_showBanner() {
    _banner->setVisible(_outageShown || _serverSilent);
    _banner->raise();
}

void HomeScreen::_onSessionReady() {
    if (!_listening) return;
    // A new connection has logged in: what was pushed while the link was down is loaded.
    Logging::logger().i("Link up again: reloading the kitchen orders");
    _loadWanted = true;
    _loadWhenReady();
}

void HomeScreen::_loadWhenReady() {
    if (!_loadWanted || !_listening) return;
    if (!_link) {
        // Without a link nothing can ever load.
        _loadWanted = false;
        Logging::logger().e("Kitchen orders not loaded: no link to the server");
        if (!_view) _show(new GenericError(QString::fromUtf8(kSomethingWentWrong)));
        emit loaded();
        return;
    }
    // Otherwise the next log-in of the link starts it.
    if (!_link->isSessionReady()) return;
    _loadWanted = false;
    _startLoad();
}

void HomeScreen::_startLoad() {
    _retryTimer.stop();
    const std::uint64_t load = ++_loads;
    _loadRunning = true;
    // What arrived before these requests is in their replies.
    _arrivedDuringLoad.clear();
    _loadTimer.start(loadTimeout);
    _fetch(load);
}

QCoro::Task<> HomeScreen::_fetch(std::uint64_t load) {
    QPointer<HomeScreen> self(this);
    bool failed = false;
    Replies replies;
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
    if (!self) co_return;
    _loadEnded(load, failed ? std::nullopt : std::optional<Replies>(std::move(replies)));
}

void HomeScreen::_loadEnded(std::uint64_t load, std::optional<Replies> replies) {
    // A later load, or the time limit, has taken this one's place.
    if (load != _loads || !_loadRunning) return;
    _loadRunning = false;
    _loadTimer.stop();
    if (replies)
        _loadSucceeded(std::move(*replies));
    else
        _loadFailed();
    emit loaded();
}

void HomeScreen::_loadFailed() {
    // The pushes kept for this load are on screen already; the next load's replies hold them.
    _arrivedDuringLoad.clear();
    if (!_view) _show(new GenericError(QString::fromUtf8(kSomethingWentWrong)));
    const auto doubled = firstRetryDelay * (1LL << std::min(_failures, 16));
    ++_failures;
    const auto delay = std::min<std::chrono::milliseconds>(doubled, longestRetryDelay);
    Logging::logger().w("Kitchen orders loaded again in " + std::to_string(delay.count()) + " ms");
    _retryTimer.start(delay);
}

void HomeScreen::_loadSucceeded(Replies replies) {
    _failures = 0;
    const std::vector<Printer> printers = monitorPrinters();
    if (printers.empty()) {
        _listening = false;
        _arrivedDuringLoad.clear();
        _view = nullptr;
        _show(headlineText(QString::fromUtf8(kNoPrinter), nullptr));
        return;
    }
    std::optional<Printer> single = singlePrinterOf(printers);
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
    if (!_linkDown) {
        _outageShown = false;
        _showBanner();
    }
}

}  // namespace km
