#pragma once

// JSON fixtures of the order records. The records nest the shop, catalogue and customer records,
// whose own tests pin their forms; here each nested record is given as the text its own writer
// gives, so the fixtures of the order records compare as exact text.

#include <string>
#include <string_view>

#include "support/record_text.h"

#include "../customers/customer_fixtures.h"
#include "model/orders/delivery_information.h"
#include "model/shop/operator.h"
#include "model/shop/room.h"
#include "model/shop/table.h"
#include "model/shop/terminal.h"

namespace km::test {

// The text that the record read from `text` writes.
template <class R>
std::string asWritten(std::string_view text) {
    return roundTrip<R>(text);
}

inline std::string roomFixture() {
    return asWritten<Room>(R"({"_id":"room-1","description":"Sala grande","tables":["t6"],"ordering":2})");
}

inline std::string tableFixture(const std::string& id = "t6") {
    return asWritten<Table>(R"({"_id":")" + id +
                            R"(","businessRoomId":"room-1","places":6,"descrizione":"Tavolo 6",)"
                            R"("createdAt":"2024-04-01T10:00:00.000Z","version":2})");
}

inline std::string terminalFixture() {
    return asWritten<Terminal>(R"({"sn":"KM-01","type":"KitchenMonitor","description":"Monitor cucina",)"
                               R"("kitchenMonitor":{"virtualPrinterName":"Cucina,Pizzeria"},"pin":"9876"})");
}

inline std::string operatorFixture() {
    return asWritten<Operator>(R"({"uuid":"op-1","firstName":"Anna","lastName":"Rossi","pin":"1234",)"
                               R"("createdAt":"2024-02-01T08:00:00.000Z","version":3})");
}

inline std::string deliveryFixture(const std::string& externalId = "ext:42") {
    return asWritten<DeliveryInformation>(
        R"({"id":"del1","source":"web","externalId":")" + externalId +
        R"(","type":"delivery","customerRequestedDeliveryTime":"2024-03-05T19:30:00.000Z","address":)" +
        kAddressFixture + "}");
}

// A location with every key set.
inline std::string locationFixture() {
    return R"({"room":)" + roomFixture() + R"(,"table":)" + tableFixture() + R"(,"terminal":)" +
           terminalFixture() + R"(,"operator":)" + operatorFixture() + R"(,"deliveryInformations":)" +
           deliveryFixture() + R"(,"virtualId":"v-6","suffixDescription":" - dehors","subOrderTag":"B"})";
}

}  // namespace km::test
