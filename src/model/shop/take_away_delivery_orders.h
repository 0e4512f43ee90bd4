#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/date_time.h"
#include "foundation/json_fwd.h"
#include "model/orders/delivery_information.h"
#include "model/orders/order_row.h"
#include "model/shop/table_orders.h"

namespace km {

// The table orders of a take-away or delivery, with the payments made for them and the values
// derived from the delivery information of the first order of the "default" context.
class TakeAwayDeliveryOrders : public TableOrders {
  public:
    bool toBeProcessedByConnector = false;
    std::vector<OrderRow> payments;
    std::optional<std::string> externalPaymentAcceptorId;
    bool externalPaymentAcceptorAccepted = false;

    TakeAwayDeliveryOrders() = default;
    // A new record for the id, as TableOrders::create, with the payments given.
    static TakeAwayDeliveryOrders create(std::string id, std::vector<OrderRow> payments = {});

    // The keys of TableOrders, then the derived "deliveryStatus", "customerRequestedDeliveryTime",
    // "printed" and "billedAndNumber", which are written only, then the record's own four keys.
    static TakeAwayDeliveryOrders fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    std::string storeName() const override { return "takeAwayDeliveryOrders"; }

    // The delivery information of the first order; none without orders or location.
    const DeliveryInformation* deliveryInformations() const;
    // The last status change of the delivery; none without delivery or changes.
    const DeliveryStatusChange* lastDeliveryStatus() const;
    std::optional<std::string> deliveryStatus() const;
    std::optional<DateTime> customerRequestedDeliveryTime() const;
    bool printed() const;
    // "true" or "false" for billed, "/", and the value of the address's one "phone" contact;
    // "null" in its place without a single such contact with a value.
    std::string billedAndNumber() const;
};

}  // namespace km
