/*
 * Maps the three coupon switches to their JSON keys in one table that serves both reading and
 * writing, so a key added there is handled in both directions.
 */
#include "discount_code_config_section.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<DiscountCodeConfigSection>& discountCodeSectionFields() {
    using S = DiscountCodeConfigSection;
    static const json::Fields<S> f{
        json::field("printCouponOnChange", &S::printCouponOnChange, json::Bool{}),
        json::field("askCustomer", &S::askCustomer, json::Bool{}),
        json::field("disableCashChangeCoupon", &S::disableCashChangeCoupon, json::Bool{}),
    };
    return f;
}

}  // namespace

DiscountCodeConfigSection DiscountCodeConfigSection::fromJson(const boost::json::value& v) {
    return json::readRecord(discountCodeSectionFields(), v);
}

// Supplies toJson and writeJson, the two declared members not written out here, from the table
// that fromJson reads with.
KM_TABLE_RECORD_WRITE(DiscountCodeConfigSection, discountCodeSectionFields)

}  // namespace km
