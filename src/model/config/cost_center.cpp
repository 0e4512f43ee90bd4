/*
 * Ties a cost center to its JSON form through one field table, which fromJson reads with and the
 * macro at the end writes with.
 */
#include "cost_center.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<CostCenter>& costCenterFields() {
    // Built on the first call; later calls return the same table.
    static const json::Fields<CostCenter> f{
        json::field("id", &CostCenter::id, json::Text{}, json::Required),
        json::field("name", &CostCenter::name, json::Text{}, json::Required),
    };
    return f;
}

}  // namespace

CostCenter CostCenter::fromJson(const boost::json::value& v) {
    return json::readRecord(costCenterFields(), v);
}

KM_TABLE_RECORD_WRITE(CostCenter, costCenterFields)

}  // namespace km
