/*
 * Binds the product quantities to a single field table, from which the macro at the end makes the
 * record's JSON functions.
 */
#include "overflowed_products.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<OverflowedProducts>& overflowedProductsFields() {
    static const json::Fields<OverflowedProducts> f{
        json::field("products", &OverflowedProducts::products, json::Map<json::IntOnly<>>{}, json::Required),
    };
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(OverflowedProducts, overflowedProductsFields)

}  // namespace km
