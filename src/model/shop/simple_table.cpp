/*
 * Converts a reservation slot's table to and from JSON through one field table, which the reader
 * and the generated writers share.
 */
#include "simple_table.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

// Only the region may be missing, which is why it alone is optional in the struct. A fractional
// number of places loses its fraction, so 4.7 reads as 4.
const json::Fields<SimpleTable>& simpleTableFields() {
    using ST = SimpleTable;
    static const json::Fields<ST> f{
        json::field("id", &ST::id, json::Text{}, json::Required),
        json::field("description", &ST::description, json::Text{}, json::Required),
        json::field("places", &ST::places, json::Int<>{}, json::Required),
        json::field("reservationConfigId", &ST::reservationConfigId, json::Text{}, json::Required),
        json::field("tableRegionId", &ST::tableRegionId, json::Text{}),
    };
    return f;
}

}  // namespace

SimpleTable SimpleTable::fromJson(const boost::json::value& v) {
    return json::readRecord(simpleTableFields(), v);
}

KM_TABLE_RECORD_WRITE(SimpleTable, simpleTableFields)

}  // namespace km
