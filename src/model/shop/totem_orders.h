#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"
#include "model/orders/order_row.h"
#include "model/shop/table_orders.h"

namespace km {

// The table orders of a self-service totem, with the payments made for them.
class TotemOrders : public TableOrders {
  public:
    std::string status = "open";
    std::vector<OrderRow> payments;

    TotemOrders() = default;
    // A new record for the id, as TableOrders::create, with the payments and status given.
    static TotemOrders create(std::string id, std::vector<OrderRow> payments = {},
                              std::optional<std::string> status = std::nullopt);

    // The keys of TableOrders, then "status" and "payments".
    static TotemOrders fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    std::string storeName() const override { return "totemOrders"; }
};

}  // namespace km
