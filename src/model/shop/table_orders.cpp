/*
 * Reads and writes the orders record through one static field list, and reaches its orders through
 * the context named "default". The non-const accessor stores that context when it is missing,
 * while the const readers leave the record as it is.
 */
#include "table_orders.h"

#include "foundation/functions.h"
#include "model/table_record.h"
#include "table_orders_fields.h"

namespace km {

namespace {

const json::Fields<TableOrders>& tableOrdersRecordFields() {
    static const json::Fields<TableOrders> f = detail::tableOrdersFields<TableOrders>();
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(TableOrders, tableOrdersRecordFields)

TableOrders TableOrders::create(std::string id) {
    TableOrders t;
    t.id = std::move(id);
    t.createdAt = Functions::roundedNow();
    t.version = 1;
    return t;
}

SubTableContext& TableOrders::context() {
    // The index operator inserts when the key is missing, so merely calling this can change the
    // record.
    return contextMap[std::string(kDefaultContext)];
}

const SubTableContext* TableOrders::defaultContext() const {
    return contextMap.get(std::string(kDefaultContext));
}

const std::vector<Order>& TableOrders::orders() const {
    // Static, so the returned reference stays valid when there is no context.
    static const std::vector<Order> kNone;
    const SubTableContext* c = defaultContext();
    return c ? c->orders : kNone;
}

std::optional<std::string> TableOrders::roomId() const {
    const auto& list = orders();
    if (list.empty() || !list.front().location || !list.front().location->room) return std::nullopt;
    return list.front().location->room->id;
}

}  // namespace km
