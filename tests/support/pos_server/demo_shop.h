#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QTimer>

#include <boost/json/value.hpp>

#include "model/orders/kitchen_order.h"
#include "model/shop/kitchen_monitor_config_section.h"
#include "model/shop/terminal.h"
#include "support/pos_server/loopback_pos_server.h"

namespace km::test {

// The kitchen-monitor settings of a terminal of the demo shop.
struct DemoTerminalSettings {
    KitchenWorkFlow workFlow = KitchenWorkFlow::italian;
    // The cook starts a row ("Iniziato") and a started row shows its stopwatch; without it a row of
    // several pieces asks on the keypad how many are done.
    bool startStop = true;
    // A touch on a started row's stopwatch changes its production time on the keypad.
    bool productionTime = false;
    // A ready row can be marked "Consegnato".
    bool delivery = false;
};

// A demonstration shop served by the loopback server: a configuration whose kitchen-monitor
// terminals stand in for the printers "Cucina" and "Pizzeria" (one terminal of each display
// mode), operators, a room with its tables and kitchen orders on both printers, some of several
// courses and some rows of several pieces. A monitor that registers gets a kitchen-monitor
// terminal with the settings `registered` holds at that moment. An "addOrder" carrying a cook's
// corrections is applied to the shop's kitchen order, which is pushed back corrected with
// "kitchenOrderReceived"; an "addOrder" whose corrections name an order the shop does not hold
// is refused with the error kUnknownOrderCode and changes nothing. Once the courses that the
// kitchen works on are done and a later one waits, the shop calls that course
// ("orderStatusUpdate") when asked to. pushNewOrder pushes a new kitchen order. Pushes go to every
// monitor connected.
class DemoShop : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kShopCode = "DEMO";
    static constexpr const char* kKitchen = "Cucina";
    static constexpr const char* kPizzeria = "Pizzeria";
    // The serials of the two kitchen-monitor terminals of the configuration.
    static constexpr const char* kItalianSerial = "DEMO-IT";
    static constexpr const char* kChineseSerial = "DEMO-CN";
    // The error code of an "addOrder" whose corrections name an order the shop does not hold.
    static constexpr std::int64_t kUnknownOrderCode = -32000;

    // Serves the shop on the server; a registering monitor takes the settings given.
    explicit DemoShop(LoopbackPosServer& server, DemoTerminalSettings registered = {},
                      QObject* parent = nullptr);

    // What a monitor that registers from now on gets.
    DemoTerminalSettings registered;

    // The configuration's "enableLogging", set as a shop that keeps its kitchen's record sets it:
    // the monitor writes its log in its work folder. A monitor in a test's own process leaves it off,
    // as its log would go to the home folder of whoever runs the tests and stay open for the process.
    void keepLog(bool on);

    const std::vector<KitchenOrder>& kitchenOrders() const { return _kitchenOrders; }
    // The kitchen-monitor terminal of the display mode for the serial: start/stop on, no
    // production time, no delivery.
    static Terminal monitorTerminal(const std::string& serial, KitchenWorkFlow workFlow);
    static Terminal monitorTerminal(const std::string& serial, const DemoTerminalSettings& settings);
    // The settings of the demonstration's terminals: with start/stop, the started rows' stopwatch
    // and production time; without, the keypad of the pieces done; delivery in both.
    static DemoTerminalSettings demoTerminal(KitchenWorkFlow workFlow, bool startStop);

    // The course that the kitchen is to work on next: once the order counts as done for the shop's
    // printers while some of its rows, of a later course that the kitchen has not reached, are
    // still to do, the first of those courses; none otherwise.
    static std::optional<std::int64_t> nextCourse(const KitchenOrder& kitchen);
    // Calls the next course of an order that long after its courses worked on are done (none or 0:
    // never, as at the start).
    void callNextCourseAfter(int delayMs);

    // A new kitchen order for the next table, added to the shop and pushed to every monitor.
    void pushNewOrder();
    // The same for an order created that many minutes ago, with an urgent first row when asked.
    void pushOrder(std::int64_t minutesAgo, bool urgent);
    // Pushes a new order every interval (none: stops).
    void pushEvery(int intervalMs);

  signals:
    // A cook's corrections were applied and the corrected kitchen order pushed back.
    void orderCorrected(const std::string& orderId);
    // The next course of the order was called.
    void courseCalled(const std::string& orderId, std::int64_t course);

  private:
    boost::json::value _configuration() const;
    KitchenOrder _kitchenOrder(int table, std::int64_t minutesAgo, bool urgent);
    PosAnswer _addOrder(const boost::json::value& params);
    boost::json::value _kitchenOrdersFor(const std::string& printer) const;
    void _push(const KitchenOrder& order);
    void _callNextCourse(const std::string& orderId);

    LoopbackPosServer& _server;
    std::vector<Terminal> _terminals;
    std::vector<KitchenOrder> _kitchenOrders;
    bool _keepsLog = true;
    int _nextTable = 0;
    int _dish = 0;
    QTimer _pushTimer;
    int _nextCourseDelayMs = 0;
    // The orders whose next course is about to be called.
    std::set<std::string> _courseCalls;
};

}  // namespace km::test
