#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "model/orders/kitchen_order.h"

class QLabel;
class QStackedLayout;

namespace km {

class JRPCClient;
class KitchenOrdersView;

// The working screen of the monitor. It loads the kitchen orders of the monitor's printers from
// the server, all printers at once, merges them into the kitchen-order map and shows it; then it
// merges every kitchen order the link pushes.
//
// A load goes out only once the link's connection has logged in, and it has a time limit. A load
// that fails or is not answered in time is tried again, after a pause that doubles up to a few
// seconds, until one succeeds; after every reconnect of the link the orders are loaded again and
// replace the map, so that nothing pushed while the link was down is missed. A pushed kitchen
// order is shown at once; one that arrives while a load runs is merged again after the loaded
// orders. While the link has been down for a few seconds a banner across the top says so, until
// the link is back and the orders are loaded again; the banner shows too while the server has been
// silent past the link's limit on a connection kept open (a cook's change waiting for its answer),
// until the server is heard again. The banner lies over the strip that the display modes keep clear
// along the top (kNoticeStripHeight): it moves and hides nothing.
class HomeScreen : public QWidget {
    Q_OBJECT
  public:
    // Reads the link and the kitchen-order fetch from the shared scope; the first load starts
    // from the event loop, so that its timings can be set first.
    explicit HomeScreen(QWidget* parent = nullptr);

    // The order view once a load has succeeded or an order has been pushed, else none.
    KitchenOrdersView* ordersView() const { return _view; }
    // Whether a load is running or waits for the link.
    bool loading() const { return _loadWanted || _loadRunning; }
    // Whether a failed load waits for its next attempt.
    bool retryPending() const { return _retryTimer.isActive(); }
    // The banner that tells the link is down; shown or hidden.
    QLabel* offlineBanner() const { return _banner; }

    // Timings (tests shorten them): the time limit of a load; the pause before the first retry of
    // a failed load, doubled after each further failure up to the longest; how long the link is
    // down before the banner shows.
    std::chrono::milliseconds loadTimeout{15000};
    std::chrono::milliseconds firstRetryDelay{1000};
    std::chrono::milliseconds longestRetryDelay{8000};
    std::chrono::milliseconds offlineDelay{3000};

    static constexpr const char* kOfflineText =
        "Collegamento con il server interrotto: gli ordini potrebbero non essere aggiornati";

  signals:
    // A load has ended, successfully or not.
    void loaded();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    using Replies = std::vector<std::vector<KitchenOrder>>;

    void _onKitchenOrder(const KitchenOrder& kitchenOrder);
    void _onConnectionStatus(bool connected);
    void _onServerSilent(bool silent);
    void _showBanner();
    void _placeBanner();
    void _onSessionReady();
    // Starts the wanted load once the link is ready for it.
    void _loadWhenReady();
    void _startLoad();
    QCoro::Task<> _fetch(std::uint64_t load);
    void _loadEnded(std::uint64_t load, std::optional<Replies> replies);
    void _loadFailed();
    void _loadSucceeded(Replies replies);
    KitchenOrdersView& _viewForPushes();
    void _show(QWidget* content);

    QPointer<JRPCClient> _link;
    QStackedLayout* _stack;
    QPointer<QWidget> _content;
    KitchenOrdersView* _view = nullptr;
    QLabel* _banner;
    QTimer _loadTimer;
    QTimer _retryTimer;
    QTimer _offlineTimer;
    bool _listening = false;
    bool _loadWanted = false;
    bool _loadRunning = false;
    bool _linkDown = false;
    // The banner stands for an outage, until the orders are loaded again; for a silent server,
    // until it is heard.
    bool _outageShown = false;
    bool _serverSilent = false;
    int _failures = 0;
    // Each load has its number; only the latest one counts.
    std::uint64_t _loads = 0;
    // Pushed while the running load waits for its replies: merged again after them.
    std::deque<KitchenOrder> _arrivedDuringLoad;
};

}  // namespace km
