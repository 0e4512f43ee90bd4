#pragma once

// Kitchen orders built in code for the tests of the home screen and the orders container.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/catalogue/item.h"
#include "model/config/configuration.h"
#include "model/orders/kitchen_order.h"
#include "model/orders/order.h"
#include "model/orders/order_fixtures.h"
#include "model/orders/order_row.h"
#include "model/orders/order_row_correction.h"
#include "model/printing/printer.h"
#include "model/shop/terminal.h"
#include "monitor/home/kitchen_order_map.h"
#include "monitor/monitor_fixtures.h"
#include "support/record_text.h"

namespace km::test {

inline Printer printerNamed(const std::string& name) {
    Printer p;
    p.name = name;
    return p;
}

// A top row of the order, of an item of its own that goes to the printers ("," between names).
inline OrderRow kitchenRow(const std::string& id, const std::string& orderId, std::int64_t block = 1,
                           const char* status = OrderRowWorkingStatus::kPending,
                           const std::string& printers = "Cucina") {
    OrderRow r = OrderRow::create(block, 0, 2);
    r.id = id;
    r.orderId = orderId;
    r.productType = ProductTypes::Product;
    r.item = readAs<Item>(itemFixture("item-" + id, printers));
    r.createdAt = *DateTime::parse("2024-03-05T12:00:00Z");
    r.kmWorkingStatus.setWorkingStatus(status);
    return r;
}

// A kitchen order of the type whose order has the id and the rows; created at the minute of 12h.
inline KitchenOrder kitchenOrder(const std::string& id, const std::string& orderId,
                                 std::vector<OrderRow> rows, const std::string& type = "order",
                                 int minute = 0) {
    KitchenOrder k = KitchenOrder::create();
    k.id = id;
    k.type = type;
    k.createdAt = DateTime::utc(2024, 3, 5, 12, minute);
    k.order = Order::create();
    k.order->id = orderId;
    k.order->child = std::move(rows);
    return k;
}

// A correction of the row: to the working status, or a removal when none is given.
inline std::shared_ptr<const OrderRowCorrection> correction(const OrderRow& row,
                                                            std::optional<std::string> status) {
    auto c = std::make_shared<OrderRowCorrection>();
    c->originalRow = row;
    c->type = status ? "StartWorkingOnRow" : "Remove";
    if (status) {
        c->changedRow = row;
        c->changedRow->kmWorkingStatus.setWorkingStatus(*status);
    }
    return c;
}

// The map as text: each order id, "!" when marked new, its working block, table and minute, and
// its rows with their statuses ("*" when new) and their children in brackets.
inline std::string rowsText(const std::vector<OrderRow>& rows) {
    std::string text;
    for (const OrderRow& r : rows) {
        if (!text.empty()) text += ' ';
        text += r.id + ':' + r.kmWorkingStatus.workingStatus() + (r.kmWorkingStatus.isNew ? "*" : "");
        if (r.child && !r.child->empty()) text += '(' + rowsText(*r.child) + ')';
    }
    return text;
}

inline std::string mapText(const KitchenOrderMap& map) {
    std::string text;
    for (const auto& [id, k] : map) {
        if (!text.empty()) text += " | ";
        text += id + (k.isNew ? "!" : "");
        if (k.kitchenWorkingBlock) text += " b" + std::to_string(*k.kitchenWorkingBlock);
        if (k.order && k.order->location && k.order->location->virtualId)
            text += " @" + *k.order->location->virtualId;
        text += " " + std::to_string(k.createdAt.fields().minute) + "'";
        text += " [" + (k.order ? rowsText(k.order->child) : std::string("no order")) + "]";
    }
    return text;
}

}  // namespace km::test
