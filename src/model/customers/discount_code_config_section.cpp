#include "discount_code_config_section.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<DiscountCodeConfigSection>& sectionFields() {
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
    return json::readRecord(sectionFields(), v);
}

KM_TABLE_RECORD_WRITE(DiscountCodeConfigSection, sectionFields)

}  // namespace km
