#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/database_object.h"
#include "foundation/date_time.h"
#include "foundation/json_fwd.h"
#include "model/orders/order.h"
#include "model/orders/order_location.h"
#include "model/orders/order_row.h"
#include "model/orders/order_row_working_status.h"

namespace km {

class JsonError;

// One course of one kitchen order on the display, as the italian mode divides it. Built and
// changed by the display only; it has no JSON form.
struct KitchenBlock {
    std::int64_t block = 0;      // -1 is the urgent course
    std::vector<OrderRow> rows;  // the order's top rows of that course, in order
    // The course's summary working status, set by the display from its rows.
    std::string status = OrderRowWorkingStatus::kPending;

    // The rows, in order, whose printers are all among the names; a row that goes to no printer
    // passes. The pointers refer to `rows`.
    std::vector<const OrderRow*> rowListForPrinter(const std::set<std::string>& printerNames) const;
};

// A new value on every call, for the run-time revisions of kitchen orders and dish groups.
std::uint64_t nextKitchenRevision();

// One dish tile of the chinese mode; equal dishes of several kitchen orders can share one. Built
// and changed by the display only; it has no JSON form.
struct KitchenOrderGroup {
    std::string description;
    std::vector<std::string> variants;  // the descriptions of its variants
    std::int64_t quantity = 0;
    std::int64_t finishedQuantity = 0;
    std::vector<OrderRow> rows;  // the rows gathered in the tile
    DateTime createdAt;          // the time shown: that of its rows' kitchen order
    // The time the display sorts the group under when it is not `createdAt` (the dishes of an
    // urgent order stand with the oldest ones); it is never shown.
    std::optional<DateTime> sortedAt;
    bool isNew = false;
    std::string id;  // kept when tiles are merged
    // Run-time only: the revision of the kitchen order the group's rows come from (a new one for a
    // group made otherwise), so that the display keeps the tile of an unchanged dish.
    std::uint64_t revision = nextKitchenRevision();
};

// An order as the server delivers it to the kitchen: the order with its rows and corrections, the
// place it is for, the course the kitchen is working on and the orders and printers the message
// concerns. Its order and location carry credentials and personal data: it is never logged.
class KitchenOrder : public DatabaseObject {
  public:
    static constexpr std::string_view kOrder = "order";

    std::string id;
    DateTime createdAt;
    // The kind of message; the display also acts on "tableClear", "orderStatusUpdate",
    // "tableMove" and "tableBillPrinted".
    std::string type{kOrder};
    // Shared by the copies the display makes of the kitchen order, until one of them changes it.
    SharedBox<Order> order;
    std::optional<OrderLocation> location;
    std::optional<std::int64_t> kitchenWorkingBlock;  // the course being worked; none: not started
    std::vector<std::string> relatedOrderIds;
    std::optional<std::vector<std::string>> relatedPrinters;
    std::optional<std::int64_t> busyPlaces;
    // Run-time only: filled by the italian mode, never in JSON and never copied.
    std::vector<KitchenBlock> blocks;
    // Run-time only, never in JSON and never copied: the time the display sorts the order under
    // when it is not `createdAt` (an urgent order stands with the oldest ones); it is never shown.
    std::optional<DateTime> sortedAt;
    bool isNew = false;
    // Run-time only, never in JSON: a new value for every kitchen order made and for every change
    // the monitor makes to its stored one, so that a display keeps what it built for an unchanged
    // order. Plain copies keep it; copy() takes a new one.
    std::uint64_t revision = nextKitchenRevision();

    // An empty kitchen order without id: the reader's starting point.
    KitchenOrder() = default;
    // A new kitchen order: a new UUID, created now (UTC).
    static KitchenOrder create();

    // No key is required: without "id" the kitchen order takes a new UUID, without "createdAt"
    // the current time (UTC); a "createdAt" that does not parse fails the read. "orderId" must be
    // a text or null and is not kept.
    static KitchenOrder fromJson(const boost::json::value& v);
    // The kitchen orders of a list, as a "getKitchenOrders" reply holds them, their rows sharing
    // identical item snapshots (SharedItemSnapshots). An element that does not read is handed to
    // `leaveOut`, its index in the error's path, and left out; without `leaveOut` its error is
    // thrown. A value that is not a list throws JsonError.
    static std::vector<KitchenOrder> listFromJson(
        const boost::json::value& list, const std::function<void(const JsonError&)>& leaveOut = nullptr);
    // The nine keys in writer order, absent values as null, then "orderId" derived by orderId().
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    // A deep copy with the same id, without blocks and not new.
    KitchenOrder copy() const;

    // The identity of the inner order's location (virtual id, else the delivery's external id,
    // else the table's id); none without order or location. The kitchen order's own location
    // plays no part.
    std::optional<std::string> orderId() const;

    // Whether the top rows of the order belong to more than one course; false without order.
    bool hasMoreThanOneBlock() const;
    // The top rows, in order, that go to at least one of the printers; empty without order. The
    // pointers refer to the rows of `order`.
    std::vector<const OrderRow*> usedPrinterOrderRows(const std::set<std::string>& printerNames) const;
    // The same for this monitor's printers (the current terminal's virtual printer names); empty
    // when the terminal has no kitchen-monitor section or it names no printer.
    std::vector<const OrderRow*> usedPrinterOrderRows() const;

    // Every row for the printers is done: "stopped" or "delivered", or in a later course that the
    // kitchen has not reached yet. True when no row goes to the printers.
    bool orderFinished(const std::set<std::string>& printerNames) const;
    bool orderFinished() const;
    // The same test with "delivered" alone.
    bool orderDelivered(const std::set<std::string>& printerNames) const;
    bool orderDelivered() const;
    // One of the blocks is the urgent course; false before the order has been divided.
    bool orderUrgent() const;

    // The printers this monitor stands in for: the current terminal's virtual printer names, or
    // none.
    static std::set<std::string> monitorPrinterNames();

    std::string storeName() const override { return "kitchen_order"; }
    std::string key() const override { return id; }

  private:
    bool allRowsDone(const std::set<std::string>& printerNames, bool deliveredOnly) const;
};

}  // namespace km
