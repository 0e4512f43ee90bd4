/*
 * Reads and writes the coupon settings through a single table of keys, members and codecs, shared
 * by the reader and the macro-supplied writers.
 */
#include "fidelity_coupon.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<FidelityCoupon>& couponFields() {
    using C = FidelityCoupon;
    // A key must match its JSON spelling exactly; a member left out here would be neither read nor
    // written.
    static const json::Fields<C> f{
        json::field("isActive", &C::isActive, json::Bool{}),
        json::field("nature", &C::nature, json::Text{}),
        json::field("threshold", &C::threshold, json::Int<>{}),
        json::field("value", &C::value, json::Int<>{}),
        json::field("maxUsage", &C::maxUsage, json::Int<>{}),
        json::field("couponModuleIsActive", &C::couponModuleIsActive, json::Bool{}),
    };
    return f;
}

}  // namespace

FidelityCoupon FidelityCoupon::fromJson(const boost::json::value& v) {
    return json::readRecord(couponFields(), v);
}

KM_TABLE_RECORD_WRITE(FidelityCoupon, couponFields)

}  // namespace km
