/*
 * Adds a status and payments to the table orders record, extending both its JSON field table and
 * its creation step.
 */
#include "totem_orders.h"

#include "model/table_record.h"
#include "table_orders_fields.h"

namespace km {

namespace {

const json::Fields<TotemOrders>& totemOrdersFields() {
    using T = TotemOrders;
    static const json::Fields<T> f = [] {
        // Starts from the shared fields, so a key added there reaches this record too.
        json::Fields<T> all = detail::tableOrdersFields<T>();
        all.push_back(json::field("status", &T::status, json::Text{}));
        all.push_back(json::field("payments", &T::payments, json::List<json::Record<OrderRow>>{}));
        return all;
    }();
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(TotemOrders, totemOrdersFields)

TotemOrders TotemOrders::create(std::string id, std::vector<OrderRow> payments,
                                std::optional<std::string> status) {
    TotemOrders t;
    // Assigns the base part only, leaving status at "open" unless one is given below.
    static_cast<TableOrders&>(t) = TableOrders::create(std::move(id));
    t.payments = std::move(payments);
    if (status) t.status = std::move(*status);
    return t;
}

}  // namespace km
