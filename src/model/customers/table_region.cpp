#include "table_region.h"

#include "foundation/json_fields.h"
#include "foundation/uuid.h"

namespace km {

namespace {

const json::Fields<TableRegion>& fields() {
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

TableRegion TableRegion::fromJson(const boost::json::value& v) {
    return json::readRecord(fields(), v, create());
}

boost::json::value TableRegion::toJson() const {
    return json::writeRecord(fields(), *this);
}

}  // namespace km
