#pragma once

// JSON fixtures of the table-orders records: a rich sub-table context and the fifteen keys that
// every kind of table orders starts with, each nested record as its own writer gives it.

#include <string>

#include "../orders/order_fixtures.h"
#include "model/customers/reservation.h"
#include "model/orders/order.h"

namespace km::test {

// An order of the table with one row, at the fixture location (room "room-1").
inline std::string tableOrderFixture(const std::string& location = locationFixture()) {
    return asWritten<Order>(orderFixture(childRowFixture("row-2", "birra", 2), location));
}

// A context with every key set, holding the given orders (JSON list elements, comma-separated).
inline std::string subTableContextFixture(const std::string& orders) {
    return R"({"actualBlock":3,"printedBlock":2,"orders":[)" + orders + R"(],"parked":)" +
           asWritten<Order>(minimalOrder()) +
           R"(,"states":[4,2],"lastBillAmount":"54.5","lastBillId":"bill-3","splitInProgress":true,)"
           R"("splitBillContext":{"billId":"b1","accumulatedCredit":"1.5","dailyCashDelta":"-2",)"
           R"("accumulatedDiscount":"0.25","accumulatedPriceImposedDelta":"3","paidDivisions":1,"divisions":3},)"
           R"("rowsWorkingStatuses":{"row-2":[{"updatedAt":"2024-03-05T19:10:00.000","finishedQuantity":1,)"
           R"("isNew":true,"workingStatus":"started"}]},"unlockCode":"1234","itemUnlockCode":"9","forcedName":"Festa",)"
           R"("orderProgressTimestamps":{"2":"2024-03-05T19:05:00.000Z","-1":"2024-03-05T19:06:00.000Z"}})";
}

inline std::string reservationFixture() {
    return asWritten<Reservation>(
        R"({"_id":"r1","customerFirstName":"Anna","places":4,"createdAt":"2024-03-01T10:00:00.000Z"})");
}

// The fifteen keys of table orders, without braces, with the given id, "default" context orders
// and room id as the writer derives it.
inline std::string tableOrdersKeys(const std::string& id, const std::string& orders,
                                   const std::string& roomId) {
    return R"("contextMap":{"default":)" + subTableContextFixture(orders) + R"(,"bis":)" +
           subTableContextFixture("") + R"(},"id":")" + id +
           R"(","lastOrderId":"order-1","getsNumberFromPrinter":true,"globals":{"ctx":{"coperti":4}},)"
           R"("createdAt":"2024-03-05T18:55:00.000Z","updatedAt":"2024-03-05T19:30:00.000Z",)"
           R"("deletedAt":"2024-03-06T02:00:00.000Z","printedAt":"2024-03-05T19:02:00.000Z","version":7,)"
           R"("stale":true,"reservation":)" +
           reservationFixture() + R"(,"joinedToTableId":"t7","advanceCredit":"20.5","roomId":)" + roomId;
}

// The keys a table-orders object needs and nothing else, without braces.
inline std::string minimalTableOrdersKeys(const std::string& id, const std::string& extra = "") {
    return R"("contextMap":{},"id":")" + id +
           R"(","getsNumberFromPrinter":false,"globals":{"ctx":{}},"createdAt":"2024-03-05T18:55:00.000Z")" +
           extra;
}

// What a record without a "default" context writes for it.
inline const std::string kEmptyDefaultContext =
    R"({"actualBlock":0,"printedBlock":0,"orders":[],"parked":null,"states":[],"lastBillAmount":null,)"
    R"("lastBillId":null,"splitInProgress":false,"splitBillContext":null,"rowsWorkingStatuses":{},)"
    R"("unlockCode":null,"itemUnlockCode":null,"forcedName":null,"orderProgressTimestamps":{}})";

}  // namespace km::test
