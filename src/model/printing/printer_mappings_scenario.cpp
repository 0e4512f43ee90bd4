/*
 * Reads and writes printer mapping scenarios and their scopes as JSON through one field table
 * each. A scope must be complete, while a scenario may leave out keys and then keeps the defaults
 * of its members.
 */
#include "printer_mappings_scenario.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<PrinterMappingsScenarioScope>& scopeFields() {
    using S = PrinterMappingsScenarioScope;
    static const json::Fields<S> f{
        json::field("scope", &S::scope, json::Text{}, json::Required),
        json::field("id", &S::id, json::Text{}, json::Required),
        json::field("description", &S::description, json::Text{}, json::Required),
    };
    return f;
}

const json::Fields<PrinterMappingsScenario>& scenarioFields() {
    using S = PrinterMappingsScenario;
    // No entry is marked as required, so a missing key leaves the member initializer in force:
    // without "active" the scenario is active, and without "validityRules" it has its one default
    // rule. Changing an initializer in the struct therefore also changes how incomplete stored
    // scenarios are read.
    static const json::Fields<S> f{
        json::field("active", &S::active, json::Bool{}),
        json::field("automaticallySelectable", &S::automaticallySelectable, json::Bool{}),
        json::field("id", &S::id, json::Text{}),
        json::field("name", &S::name, json::Text{}),
        json::field("scopes", &S::scopes, json::List<json::Record<PrinterMappingsScenarioScope>>{}),
        json::field("printerMappings", &S::printerMappings, json::Record<PrinterMappings>{}),
        json::field("validityRules", &S::validityRules, json::List<json::Record<MenuValidityRule>>{}),
    };
    return f;
}

}  // namespace

PrinterMappingsScenarioScope PrinterMappingsScenarioScope::fromJson(const boost::json::value& v) {
    return json::readRecord(scopeFields(), v);
}

KM_TABLE_RECORD_WRITE(PrinterMappingsScenarioScope, scopeFields)

PrinterMappingsScenario PrinterMappingsScenario::fromJson(const boost::json::value& v) {
    return json::readRecord(scenarioFields(), v);
}

KM_TABLE_RECORD_WRITE(PrinterMappingsScenario, scenarioFields)

}  // namespace km
