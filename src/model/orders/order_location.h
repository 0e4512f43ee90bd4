#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/fwd.hpp>

#include "foundation/box.h"
#include "foundation/json_fwd.h"
#include "model/orders/delivery_information.h"
#include "model/shop/operator.h"
#include "model/shop/room.h"
#include "model/shop/table.h"
#include "model/shop/terminal.h"

namespace km {

// The kind of place an order belongs to, told by the prefix of its identifier.
enum class OrderLocationType { table, takeAway, totem };

// Where an order belongs: complete copies of its room, table, terminal and operator, its
// take-away or delivery data and a few identifying texts. The operator and terminal carry
// credentials and the delivery data personal data: a location is never logged.
struct OrderLocation {
    Box<Room> room;
    Box<Table> table;
    Box<Terminal> terminal;
    Box<Operator> operator_;  // JSON "operator"
    // One record, although the name is plural.
    Box<DeliveryInformation> deliveryInformations;
    // Takes the place of the table's id when present.
    std::optional<std::string> virtualId;
    std::optional<std::string> suffixDescription;
    std::optional<std::string> subOrderTag;

    static constexpr std::string_view kExternalPrefix = "ext:";
    static constexpr std::string_view kTotemPrefix = "totem:";

    // No key is required; each nested record must be an object.
    static OrderLocation fromJson(const boost::json::value& v);
    // All eight keys, absent values as null.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    // Every nested record through its own copy.
    OrderLocation copy() const;

    // The id the location stands for: the virtual id, else the delivery's external id, else the
    // table's id; none when it has none of them.
    std::optional<std::string> identity() const;

    // The identifier begins with "ext:" (a take-away or delivery) or "totem:"; case-sensitive.
    static bool isExternalId(const std::optional<std::string>& id);
    static bool isTotemId(const std::optional<std::string>& id);
    // takeAway for an external id, else totem for a totem id, else table (none included).
    static OrderLocationType classify(const std::optional<std::string>& id);
};

}  // namespace km
