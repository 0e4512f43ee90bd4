/*
 * Converts a furniture piece to and from JSON through a single field table shared by the reader
 * and the generated writers. Position and size go through as nested records, so their own keys are
 * not listed here.
 */
#include "furniture.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

// No row is marked required, so an object with none of these keys still reads, as a piece with
// every member absent.
const json::Fields<Furniture>& furnitureFields() {
    static const json::Fields<Furniture> f{
        json::field("id", &Furniture::id, json::Text{}),
        json::field("pixmap", &Furniture::pixmap, json::Text{}),
        json::field("position", &Furniture::position, json::Record<Position>{}),
        json::field("size", &Furniture::size, json::Record<Size>{}),
    };
    return f;
}

}  // namespace

Furniture Furniture::fromJson(const boost::json::value& v) {
    return json::readRecord(furnitureFields(), v);
}

KM_TABLE_RECORD_WRITE(Furniture, furnitureFields)

}  // namespace km
