#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/json/fwd.hpp>
#include <boost/json/object.hpp>

#include "foundation/json_fwd.h"
#include "model/customers/discount_code_printable.h"
#include "model/customers/fattura_elettronica_operation_result.h"
#include "model/orders/bill_change_result.h"
#include "model/orders/order_location.h"
#include "model/orders/overflowed_products.h"
#include "model/shop/table_orders.h"
#include "model/shop/take_away_delivery_orders.h"
#include "model/shop/totem_orders.h"

namespace km {

// The table orders of a location, of the kind its id tells.
using TableOrdersSet = std::variant<TableOrders, TakeAwayDeliveryOrders, TotemOrders>;

// The TableOrders part of a set, whatever its kind.
TableOrders& tableOrdersOf(TableOrdersSet& set);
const TableOrders& tableOrdersOf(const TableOrdersSet& set);

// The server's reply to an order submission: the table orders after the order, the error it
// reports and what a bill produced. It carries orders and locations with credentials and personal
// data: it is never logged.
struct OrderInformation {
    std::optional<TableOrdersSet> tableOrders;
    std::optional<OrderLocation> lastBillLocation;
    std::optional<std::string> subOrderTag;
    std::optional<FatturaElettronicaServiceProviderOperationResult> sendResult;
    std::optional<std::string> error;
    bool isFatal = false;
    bool requireDailyClosureFirst = false;
    boost::json::object information;
    std::optional<std::vector<DiscountCodePrintableWithMappings>> discountCodePrintables;
    std::optional<std::string> dematerializedBillRetrievalUrl;
    std::optional<OverflowedProducts> overflowedProducts;
    std::optional<BillChangeResult> billChangeResult;
    bool directlyPrintQR = false;
    std::optional<std::string> billId;

    // "information" is required and must be an object. "tableOrders", when present, must be an
    // object; a set that does not read is none and the reply reads on. Any other nested record
    // that fails fails the reply.
    static OrderInformation fromJson(const boost::json::value& v);
    // All fourteen keys, absent values as null.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    // The set of the kind that the object's "id" tells: take-away or delivery for "ext:", totem
    // for "totem:", a plain table otherwise or without id. None without an object and when the
    // object does not read, whatever the reason.
    static std::optional<TableOrdersSet> tableOrdersFromJson(const boost::json::value* v);
};

}  // namespace km
