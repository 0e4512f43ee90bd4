/*
 * Reads, writes and copies the place an order belongs to, and tells the kind of place from the
 * prefix of an id. The JSON side rests on one table of fields used for reading and writing. The id
 * functions are static and need no location, so other readers can classify a bare id, while
 * identity() supplies the id of a whole location.
 */
#include "order_location.h"

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

// The member operator_ has its underscore because "operator" is a C++ keyword; the JSON key keeps
// the plain word.
const json::Fields<OrderLocation>& locationFields() {
    using L = OrderLocation;
    static const json::Fields<L> f{
        json::field("room", &L::room, json::Record<Room>{}),
        json::field("table", &L::table, json::Record<Table>{}),
        json::field("terminal", &L::terminal, json::Record<Terminal>{}),
        json::field("operator", &L::operator_, json::Record<Operator>{}),
        json::field("deliveryInformations", &L::deliveryInformations, json::Record<DeliveryInformation>{}),
        json::field("virtualId", &L::virtualId, json::Text{}),
        json::field("suffixDescription", &L::suffixDescription, json::Text{}),
        json::field("subOrderTag", &L::subOrderTag, json::Text{}),
    };
    return f;
}

// No id matches no prefix. An id shorter than the prefix fails as well: "ext" is not external,
// while "ext:" alone is.
bool startsWith(const std::optional<std::string>& id, std::string_view prefix) {
    return id && id->starts_with(prefix);
}

}  // namespace

OrderLocation OrderLocation::fromJson(const boost::json::value& v) {
    return json::readRecord(locationFields(), v);
}

KM_TABLE_RECORD_WRITE(OrderLocation, locationFields)

OrderLocation OrderLocation::copy() const {
    // The copy is built member by member, so a member added to the struct must be added here too,
    // or copies lose it silently.
    OrderLocation c;
    c.room = copyClass(room, [](const Room& r) { return r.copy(); });
    c.table = copyClass(table, [](const Table& t) { return t.copy(); });
    c.terminal = copyClass(terminal, [](const Terminal& t) { return t.copy(); });
    c.operator_ = copyClass(operator_, [](const Operator& o) { return o.copy(); });
    c.deliveryInformations =
        copyClass(deliveryInformations, [](const DeliveryInformation& d) { return d.copy(); });
    c.virtualId = virtualId;
    c.suffixDescription = suffixDescription;
    c.subOrderTag = subOrderTag;
    return c;
}

// Presence decides, not content: an empty virtual id is still returned ahead of the others. A
// delivery without external id is passed over, so a table id of "12" is then the answer.
std::optional<std::string> OrderLocation::identity() const {
    if (virtualId) return virtualId;
    if (deliveryInformations && deliveryInformations->externalId) return deliveryInformations->externalId;
    if (table && table->id) return table->id;
    return std::nullopt;
}

bool OrderLocation::isExternalId(const std::optional<std::string>& id) {
    return startsWith(id, kExternalPrefix);
}

bool OrderLocation::isTotemId(const std::optional<std::string>& id) {
    return startsWith(id, kTotemPrefix);
}

OrderLocationType OrderLocation::classify(const std::optional<std::string>& id) {
    if (isExternalId(id)) return OrderLocationType::takeAway;
    if (isTotemId(id)) return OrderLocationType::totem;
    return OrderLocationType::table;
}

}  // namespace km
