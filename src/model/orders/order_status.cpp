/*
 * Creates an order's print and park state and maps it to JSON through one field table, with the
 * creation time filled in as UTC when it is not given.
 */
#include "order_status.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<OrderStatus>& statusFields() {
    using S = OrderStatus;
    // The flags and their times are separate keys, so isPrinted can be read as true without a
    // printedAt.
    static const json::Fields<S> f{
        json::field("isPrinted", &S::isPrinted, json::Bool{}),
        json::field("isParked", &S::isParked, json::Bool{}),
        // Created now when the status does not say.
        json::field("createdAt", &S::createdAt, json::Date{}).orElse([](S& s) {
            s.createdAt = DateTime::nowUtc();
        }),
        json::field("parkedAt", &S::parkedAt, json::Date{}),
        json::field("printedAt", &S::printedAt, json::Date{}),
    };
    return f;
}

}  // namespace

OrderStatus OrderStatus::create() {
    OrderStatus s;
    s.createdAt = DateTime::nowUtc();
    return s;
}

OrderStatus OrderStatus::fromJson(const boost::json::value& v) {
    return json::readRecord(statusFields(), v);
}

KM_TABLE_RECORD_WRITE(OrderStatus, statusFields)

}  // namespace km
