#pragma once

// Internal to the shop sources: the field table of TableOrders, bound for the record kinds that
// extend it, so that each kind's table starts with the same fifteen keys.

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "model/shop/table_orders.h"

namespace km::detail {

template <class R>
json::Fields<R> tableOrdersFields() {
    using T = TableOrders;
    const json::Map<json::Record<SubTableContext>> contexts{};
    return json::Fields<R>{
        json::custom<R>(
            "contextMap", [contexts](R& r, const json::value& v) { contexts.read(v, r.contextMap); },
            [contexts](const R& r) {
                json::value written = contexts.write(r.contextMap);
                // The record gains its "default" context on first use: write it as it would be.
                if (!r.contextMap.contains(std::string(T::kDefaultContext)))
                    written.as_object()[T::kDefaultContext] = SubTableContext{}.toJson();
                return written;
            },
            json::Required),
        json::baseField<R, T>("id", &T::id, json::Text{}, json::Required),
        json::baseField<R, T>("lastOrderId", &T::lastOrderId, json::Text{}),
        json::baseField<R, T>("getsNumberFromPrinter", &T::getsNumberFromPrinter, json::Bool{},
                              json::Required),
        json::baseField<R, T>("globals", &T::globals, json::Record<DataContext>{}, json::Required),
        json::baseField<R, T>("createdAt", &T::createdAt, json::Date{}, json::Required),
        json::baseField<R, T>("updatedAt", &T::updatedAt, json::Date{}),
        json::baseField<R, T>("deletedAt", &T::deletedAt, json::Date{}),
        json::baseField<R, T>("printedAt", &T::printedAt, json::Date{}),
        json::baseField<R, T>("version", &T::version, json::Int<>{}),
        json::baseField<R, T>("stale", &T::stale, json::Bool{}),
        json::baseField<R, T>("reservation", &T::reservation, json::Record<Reservation>{}),
        json::baseField<R, T>("joinedToTableId", &T::joinedToTableId, json::Text{}),
        json::baseField<R, T>("advanceCredit", &T::advanceCredit, json::Money{}),
        // Derived: whatever was read is checked and dropped.
        json::custom<R>(
            "roomId", [](R&, const json::value& v) { json::asText(v); },
            [](const R& r) {
                const auto room = r.roomId();
                return room ? json::value(*room) : json::value(nullptr);
            }),
    };
}

}  // namespace km::detail
