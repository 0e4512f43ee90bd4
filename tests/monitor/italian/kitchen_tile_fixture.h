/*
 * Builds the terminal, items, rows and kitchen orders that the kitchen tile tests start from.
 * SetUp installs a monitor terminal as the current one, and a test calls useMonitor again when it
 * needs other flags. The builders nest: item feeds row, and rows go into kitchenOrderAt, which
 * places them both in an order and in one block.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QDir>
#include <QImage>
#include <QWidget>

#include "foundation/json.h"
#include "model/catalogue/item.h"
#include "model/config/configuration.h"
#include "model/orders/kitchen_order.h"
#include "model/orders/order.h"
#include "model/orders/order_row.h"
#include "model/shop/terminal.h"
#include "monitor/monitor_fixtures.h"

namespace km::test {

// A kitchen monitor terminal that stands in for the printers "cucina" and "forno".
class KitchenTileTest : public TerminalTest {
  protected:
    void SetUp() override {
        // The base class resets the current terminal, so it runs first; afterwards it would undo
        // what useMonitor sets.
        TerminalTest::SetUp();
        useMonitor(false, false);
    }
    static void useMonitor(bool startStop, bool startStopTimer, bool deliveredEnabled = false) {
        Terminal t = *Terminal::me();
        // Replaces any section already there, so nothing set in it by an earlier call carries
        // over.
        t.kitchenMonitor.emplace();
        t.kitchenMonitor->virtualPrinterName = "cucina,forno";
        t.kitchenMonitor->startStopEnabled = startStop;
        t.kitchenMonitor->startStopTimerEnabled = startStopTimer;
        t.deliveredEnabled = deliveredEnabled;
        Terminal::setMe(std::move(t));
    }
    // An item named `name` in Italian that prints on `printers`.
    static Item item(const std::string& name, std::vector<std::string> printers = {"cucina"}) {
        // The name goes into the JSON text as it is, so it must hold no quote or backslash. It
        // also makes the id: "Pizza" gives "i-Pizza", and two items of one name share an id.
        Item i = Item::fromJson(json::parse(R"({"_id":"i-)" + name +
                                            R"(","descrizione":[{"main":true,"contenuto":")" + name +
                                            R"(","lingua":"IT"}]})"));
        i.stampante = std::move(printers);
        return i;
    }
    static OrderRow row(ProductTypes type, const std::string& name, std::int64_t quantity = 1,
                        const char* status = "pending", std::int64_t level = 0) {
        // The level comes before the quantity here, the reverse of this function's own parameters.
        OrderRow r = OrderRow::create(1, level, quantity);
        r.productType = type;
        r.item = item(name);
        r.kmWorkingStatus.setWorkingStatus(status);
        return r;
    }
    // A kitchen order numbered `counter`, created at `createdAt`, whose rows form one course.
    static KitchenOrder kitchenOrderAt(std::vector<OrderRow> rows, DateTime createdAt, std::int64_t block = 1,
                                       const std::string& counter = "42") {
        KitchenOrder k = KitchenOrder::create();
        k.createdAt = createdAt;
        Order o = Order::create(OrderLocation{});
        o.orderCounter = counter;
        o.createdAt = createdAt;
        // A copy, because the block below takes the rows by move; moving them here would leave the
        // block without them.
        o.child = rows;
        k.order = o;
        KitchenBlock b;
        b.block = block;
        b.rows = std::move(rows);
        k.blocks.push_back(std::move(b));
        return k;
    }
    // Lays the view out offscreen at `width` and saves its picture to /tmp/shots/<name>.png.
    static void look(QWidget& view, int width, const char* name) {
        // The width is fixed before adjustSize, so that the height is worked out for it.
        view.setFixedWidth(width);
        view.adjustSize();
        view.show();
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        view.grab().toImage().save(QString("/tmp/shots/%1.png").arg(name));
    }
};

}  // namespace km::test
