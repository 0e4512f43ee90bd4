/*
 * Converts rooms to and from JSON through one field table and supplies the key under which a room
 * is stored. Reading accepts a room without an id; the lack shows only when the key is asked for.
 */
#include "room.h"

#include <stdexcept>

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

// The id's JSON key is "_id", unlike the member's name. Furniture pieces are read as nested
// records, while tables are held only as ids.
const json::Fields<Room>& roomFields() {
    static const json::Fields<Room> f{
        json::field("_id", &Room::id, json::Text{}),
        json::field("pixmap", &Room::pixmap, json::Text{}),
        json::field("ccrvn", &Room::ccrvn, json::Text{}),
        json::field("description", &Room::description, json::Text{}),
        json::field("tables", &Room::tables, json::TextList{}),
        json::field("menuIDS", &Room::menuIDS, json::TextList{}),
        json::field("ordering", &Room::ordering, json::Int<>{}),
        json::field("furnitures", &Room::furnitures, json::List<json::Record<Furniture>>{}),
        json::field("printerMappings", &Room::printerMappings, json::Record<PrinterMappings>{}),
    };
    return f;
}

}  // namespace

Room Room::fromJson(const boost::json::value& v) {
    return json::readRecord(roomFields(), v);
}

KM_TABLE_RECORD_WRITE(Room, roomFields)

std::string Room::key() const {
    // An empty text in place of the exception would give all rooms without an id the same key.
    if (!id) throw std::logic_error("a room without id has no store key");
    return *id;
}

}  // namespace km
