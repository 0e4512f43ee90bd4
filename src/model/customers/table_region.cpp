/*
 * Reads and writes table regions by one key table, and gives new regions an id.
 */
#include "table_region.h"

#include "foundation/uuid.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<TableRegion>& tableRegionFields() {
    static const json::Fields<TableRegion> f{
        json::field("id", &TableRegion::id, json::Text{}),
        json::field("descriptions", &TableRegion::descriptions, json::List<json::Record<ItemDescription>>{}),
    };
    return f;
}

}  // namespace

TableRegion TableRegion::create() {
    TableRegion r;
    r.id = uuidV4();
    return r;
}

// create() supplies the starting object, so an absent "id" becomes a new UUID.
KM_TABLE_RECORD_JSON_FROM(TableRegion, tableRegionFields, create())

}  // namespace km
