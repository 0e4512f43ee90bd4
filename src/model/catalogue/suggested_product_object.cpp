/*
 * Reads and writes a suggested product as JSON through one shared field table.
 */
#include "suggested_product_object.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

// Only "id" is required. Without "validityRules" the optional stays empty, so a product with no
// list can be told from one with an empty list.
const json::Fields<SuggestedProductObject>& suggestedProductFields() {
    static const json::Fields<SuggestedProductObject> f{
        json::field("id", &SuggestedProductObject::id, json::Text{}, json::Required),
        json::field("validityRules", &SuggestedProductObject::validityRules,
                    json::List<json::Record<MenuValidityRule>>{}),
    };
    return f;
}

}  // namespace

SuggestedProductObject SuggestedProductObject::fromJson(const boost::json::value& v) {
    return json::readRecord(suggestedProductFields(), v);
}

KM_TABLE_RECORD_WRITE(SuggestedProductObject, suggestedProductFields)

}  // namespace km
