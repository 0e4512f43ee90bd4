#pragma once

#include <cstdint>
#include <memory>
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

// A demonstration shop served by the loopback server: a configuration whose kitchen-monitor
// terminals stand in for the printers "Cucina" and "Pizzeria" (one terminal of each display
// mode), operators, a room with its tables and kitchen orders on both printers. A monitor that
// registers gets a kitchen-monitor terminal in the chosen display mode. An "addOrder" carrying a
// cook's corrections is applied to the shop's kitchen order, which is pushed back corrected with
// "kitchenOrderReceived"; pushNewOrder pushes a new kitchen order. Pushes go to every monitor
// connected.
class DemoShop : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kShopCode = "DEMO";
    static constexpr const char* kKitchen = "Cucina";
    static constexpr const char* kPizzeria = "Pizzeria";
    // The serials of the two kitchen-monitor terminals of the configuration.
    static constexpr const char* kItalianSerial = "DEMO-IT";
    static constexpr const char* kChineseSerial = "DEMO-CN";

    // Serves the shop on the server; a registering monitor takes the display mode given.
    explicit DemoShop(LoopbackPosServer& server,
                      KitchenWorkFlow registeredWorkFlow = KitchenWorkFlow::italian,
                      QObject* parent = nullptr);

    const std::vector<KitchenOrder>& kitchenOrders() const { return _kitchenOrders; }
    // The kitchen-monitor terminal of the display mode for the serial.
    static Terminal monitorTerminal(const std::string& serial, KitchenWorkFlow workFlow);

    // A new kitchen order for the next table, added to the shop and pushed to every monitor.
    void pushNewOrder();
    // The same for an order created that many minutes ago, with an urgent first row when asked.
    void pushOrder(std::int64_t minutesAgo, bool urgent);
    // Pushes a new order every interval (none: stops).
    void pushEvery(int intervalMs);

  signals:
    // A cook's corrections were applied and the corrected kitchen order pushed back.
    void orderCorrected(const std::string& orderId);

  private:
    boost::json::value _configuration() const;
    KitchenOrder _kitchenOrder(int table, std::int64_t minutesAgo, bool urgent);
    PosAnswer _addOrder(const boost::json::value& params);
    boost::json::value _kitchenOrdersFor(const std::string& printer) const;
    void _push(const KitchenOrder& order);

    LoopbackPosServer& _server;
    KitchenWorkFlow _registeredWorkFlow;
    std::vector<Terminal> _terminals;
    std::vector<KitchenOrder> _kitchenOrders;
    int _nextTable = 0;
    int _dish = 0;
    QTimer _pushTimer;
};

}  // namespace km::test
