#include "cost_center.h"

#include "foundation/json_fields.h"

namespace km {

namespace {

const json::Fields<CostCenter>& costCenterFields() {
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

boost::json::value CostCenter::toJson() const {
    return json::writeRecord(costCenterFields(), *this);
}

}  // namespace km
