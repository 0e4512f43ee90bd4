/*
 * Reads and writes the stock settings: the list of warehouses and the rules for unloading stock on
 * bills. Four field tables nest from the section down to the bill filter, and the macros at the
 * end build the JSON members from them.
 */
#include "stock_config_section.h"

#include "model/table_record.h"

namespace km {

namespace {

// A list entry without its code or description fails the read instead of becoming a warehouse with
// empty texts.
const json::Fields<WarehouseDefinition>& warehouseFields() {
    using W = WarehouseDefinition;
    static const json::Fields<W> f{
        json::field("code", &W::code, json::Text{}, json::Required),
        json::field("description", &W::description, json::Text{}, json::Required),
    };
    return f;
}

const json::Fields<AutoUnloadBillFilter>& filterFields() {
    using F = AutoUnloadBillFilter;
    static const json::Fields<F> f{
        json::field("isFiscal", &F::isFiscal, json::Bool{}),
        json::field("isVoided", &F::isVoided, json::Bool{}),
    };
    return f;
}

// Absent keys keep the struct's defaults: {"enabled": true} alone gives "skip" for missing
// recipes, the warehouse "default" and a filter of fiscal, not voided. The behaviour and log level
// are plain texts, so this table does not limit them to known words.
const json::Fields<AutoUnloadConfig>& autoUnloadFields() {
    using A = AutoUnloadConfig;
    static const json::Fields<A> f{
        json::field("enabled", &A::enabled, json::Bool{}),
        json::field("missingRecipeBehavior", &A::missingRecipeBehavior, json::Text{}),
        json::field("autoConfirm", &A::autoConfirm, json::Bool{}),
        json::field("defaultWarehouse", &A::defaultWarehouse, json::Text{}),
        json::field("includeVariants", &A::includeVariants, json::Bool{}),
        json::field("billFilter", &A::billFilter, json::Record<AutoUnloadBillFilter>{}),
        json::field("logLevel", &A::logLevel, json::Text{}),
    };
    return f;
}

const json::Fields<StockConfigSection>& stockSectionFields() {
    using S = StockConfigSection;
    static const json::Fields<S> f{
        json::field("warehouses", &S::warehouses, json::List<json::Record<WarehouseDefinition>>{}),
        json::field("autoUnload", &S::autoUnload, json::Record<AutoUnloadConfig>{}),
    };
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(WarehouseDefinition, warehouseFields)

KM_TABLE_RECORD_JSON(AutoUnloadBillFilter, filterFields)

KM_TABLE_RECORD_JSON(AutoUnloadConfig, autoUnloadFields)

KM_TABLE_RECORD_JSON(StockConfigSection, stockSectionFields)

}  // namespace km
