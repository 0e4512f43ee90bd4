/*
 * Reads and writes variant groups as JSON, using the text-form and lenient integer codecs for the
 * fields.
 */
#include "variant_group.h"

#include "lenient_codecs.h"
#include "model/table_record.h"

namespace km {

namespace {

// No key is required: a missing "min" leaves 0, while a missing "max" leaves the optional empty,
// which is not the same as a maximum of 0.
const json::Fields<VariantGroup>& variantGroupFields() {
    static const json::Fields<VariantGroup> f{
        json::field("tagId", &VariantGroup::tagId, json::TextForm{}),
        json::field("min", &VariantGroup::min, json::LenientInt{}),
        json::field("max", &VariantGroup::max, json::LenientInt{}),
        json::field("memberIds", &VariantGroup::memberIds, json::TextFormList{}),
    };
    return f;
}

}  // namespace

VariantGroup VariantGroup::fromJson(const boost::json::value& v) {
    return json::readRecord(variantGroupFields(), v);
}
KM_TABLE_RECORD_WRITE(VariantGroup, variantGroupFields)

}  // namespace km
