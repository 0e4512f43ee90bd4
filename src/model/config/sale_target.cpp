/*
 * Reads and writes sales objectives through one field table. Reading starts from a record made by
 * create(), so a document without an id or a start date still yields an objective with a new UUID
 * and the current local time.
 */
#include "sale_target.h"

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "foundation/uuid.h"
#include "model/table_record.h"

namespace km {

namespace {

using ST = SaleTarget;

const json::Fields<ST>& saleTargetFields() {
    static const json::Fields<ST> f{
        json::field("id", &ST::id, json::Text{}),
        json::field("description", &ST::description, json::Text{}),
        json::field("manager", &ST::manager, json::Record<Operator>{}),
        json::field("start", &ST::start, json::Date{}),
        json::field("expiration", &ST::expiration, json::Date{}),
        json::field("value", &ST::value, json::Money{}),
        json::field("statTags", &ST::statTags, json::TextList{}),
    };
    return f;
}

}  // namespace

SaleTarget SaleTarget::create() {
    SaleTarget t;
    t.id = uuidV4();
    t.start = DateTime::nowLocal();
    return t;
}

SaleTarget SaleTarget::fromJson(const boost::json::value& v) {
    // A plain SaleTarget would have an empty id, hence create() as the starting record; keys found
    // in the object replace its values.
    return json::readRecord(saleTargetFields(), v, create());
}

KM_TABLE_RECORD_WRITE(SaleTarget, saleTargetFields)

}  // namespace km
