#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/database_object.h"
#include "foundation/date_time.h"
#include "foundation/decimal.h"
#include "foundation/generic_flags.h"
#include "foundation/json_fwd.h"
#include "foundation/ordered_map.h"
#include "model/catalogue/counter_value.h"
#include "model/orders/order_location.h"
#include "model/orders/order_row.h"
#include "model/orders/order_row_correction.h"
#include "model/orders/order_status.h"
#include "model/orders/order_totals.h"
#include "model/printing/data_context.h"
#include "model/printing/joined_printer_rule.h"

namespace km {

class Printer;
struct OrderTotalContext;

// The corrections filed for one row, in filing order. A filed correction never changes, so the
// copies of an order share the records.
using OrderRowCorrections = std::vector<std::shared_ptr<const OrderRowCorrection>>;

// The named arguments of Order::total.
struct OrderTotalOptions {
    std::function<bool(const OrderRow&)> filter{};  // the top rows to price; all when unset
    // What a top row adds to the total in the context made for it; the row's discounted price
    // (Order::defaultOrderRowTotalizer) when unset.
    std::function<Decimal(OrderRow& row, OrderTotalContext& context, Order& order)> totalizer{};
    std::optional<bool> useNetValues{};  // the order's isSplitPayment when unset
};

// One submission of rows for one place: the rows with their children, the print and park state,
// the corrections filed by corrected row id, the totals, the flags and the time stamps. Its flags
// are kept as received. An order carries its location and rows, with credentials and personal
// data: it is never logged.
class Order : public ObjectWithGenericFlags, public DatabaseObject {
  public:
    std::string id;  // JSON "_id"
    std::string type = "table";
    std::optional<OrderLocation> location;
    OrderStatus status;
    std::optional<std::string> notes;
    std::optional<std::string> orderCounter;
    std::string currency = "EUR";
    std::vector<OrderRow> child;  // the top rows
    OrderedMap<std::string, OrderRowCorrections> corrections;
    std::optional<OrderTotals> totals;
    std::optional<Decimal> dailyCashDelta;
    bool isSplitPayment = false;
    std::optional<std::string> customercode;  // the shop the order belongs to
    std::optional<DateTime> printedAt;
    DateTime createdAt;
    std::optional<DateTime> updatedAt;
    std::optional<DateTime> deletedAt;
    std::optional<std::int64_t> version;
    DataContext globals;
    bool getsNumberFromPrinter = false;
    std::optional<CounterValue> counterValueObject;
    // `flags` comes from the base.

    // An empty order without id: the reader's starting point.
    Order() = default;
    // A new, empty order for the location: a new UUID, a new status, created now (UTC, whole
    // milliseconds), version 1, the configuration's shop code. Type, notes, currency, split
    // payment and flags are set afterwards where they differ from the defaults.
    static Order create(std::optional<OrderLocation> location = std::nullopt);

    // "_id", "status", "child", "corrections", "createdAt", "globals" and
    // "getsNumberFromPrinter" are required; any other key that is absent leaves its field absent.
    static Order fromJson(const boost::json::value& v);
    // All 22 keys, absent values as null.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    // A deep copy with the same id: the rows copied, the correction lists new but their records
    // shared, globals empty and getsNumberFromPrinter false.
    Order copy(bool skipChild = false, bool skipCorrections = false) const;
    Order copyFiltering(bool skipChild, bool skipCorrections) const;

    // The top rows that carry an item and are not related to another row.
    auto items() const { return std::views::filter(child, &Order::isPlainItemRow); }
    // Every top row that carries an item.
    auto allItems() const { return std::views::filter(child, &Order::hasItem); }
    // The top rows that carry an item and are not composed items themselves.
    auto itemsWithComposedItemRows() const { return std::views::filter(child, &Order::isItemButNotComposed); }

    // The non-empty printer names of the rows and of the corrected rows, in first-seen order.
    std::vector<std::string> usedPrinters() const;
    // Appends the rows, each bound to this order with its direct children.
    void addAllRows(std::vector<OrderRow> rows);

    // Files the correction under its original row's id. A correction of a type already filed for
    // the row takes its place, rebuilt on the row as it was before the first one; a correction
    // that cannot be merged is then dropped. Throws std::invalid_argument for a row without id.
    void addCorrection(OrderRowCorrection correction);
    // Files a cook's action on the row: a "PartialEvasion" to the done quantity, then a
    // correction of the status type on the row as that first correction left it.
    void setWorkQuantityAndStatus(std::int64_t doneQuantity, const OrderRow& row,
                                  std::string_view statusType);
    // Files a "ChangeProductTime" correction of the row with the production time.
    void setProductTime(std::int64_t minutes, const OrderRow& row);

    using TotalOptions = OrderTotalOptions;
    // Prices the top rows (after repositionTip), fills `totals` from every top row and gives the
    // total, or the net amount with useNetValues. A pricing failure reaches the caller with
    // `totals` empty and the rows priced so far keeping their new prices.
    Decimal total(const TotalOptions& options = {});
    // Moves the first tip row among the discount rows: before the first one for a tip on the
    // amount before discounts, else after the last; without discount rows before the first row
    // with a bill payment, or last.
    void repositionTip();
    // The row's discounted price in the context.
    static Decimal defaultOrderRowTotalizer(OrderRow& row, OrderTotalContext& context, Order& order);

    // Whether a cut for a printer packs equal rows into one, as its tickets print them, or keeps
    // every row apart under its own id, as a kitchen monitor must: the cooks' corrections, and the
    // server's, name single rows.
    enum class EqualRows { packed, apart };
    // This order as the printer sees it, on a copy: the rows packed (or each apart), only the
    // printer's rows and those that an applicable joined-printer rule sends to it (marked printed),
    // by course in ascending order, sorted within a course as the printer and the configuration
    // ask, the printer's own rows first; totalled, without corrections. This order does not change.
    Order orderFilteredForPrinter(const Printer& printer, EqualRows equalRows = EqualRows::packed) const;
    // A copy of the header with the rows packed: mergeable item rows summed (each packed row
    // lists the rows merged into it), rows of quantity zero dropped, message rows kept apart,
    // by course with the tip after the other rows and the bill-payment rows last; totalled.
    // `ignoreComposedItem` lets rows that differ only in their composed-item links merge.
    Order packRows(bool ignoreComposedItem) const;

    std::string storeName() const override { return "orders"; }
    std::string key() const override { return id; }

  private:
    // packRows, with the mergeable rows merged or each kept as a row of its own.
    Order _packRows(bool ignoreComposedItem, EqualRows equalRows) const;
    Decimal _totalize(const TotalOptions& options);
    // The configuration's joined-printer rules that apply to this order, in their order.
    std::vector<JoinedPrinterRule> _applicableJoinedPrinterRules() const;

    static bool hasItem(const OrderRow& r) { return r.item.has_value(); }
    static bool isPlainItemRow(const OrderRow& r) { return r.item && !r.isRowRelatedToOther(); }
    static bool isItemButNotComposed(const OrderRow& r) { return r.item && !r.isComposedItem(); }
};

}  // namespace km
