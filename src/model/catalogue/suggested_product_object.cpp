#include "suggested_product_object.h"

#include "foundation/json_fields.h"

namespace km {

namespace {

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

boost::json::value SuggestedProductObject::toJson() const {
    return json::writeRecord(suggestedProductFields(), *this);
}

}  // namespace km
