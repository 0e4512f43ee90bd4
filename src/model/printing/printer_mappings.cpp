/*
 * Reads and writes printer redirections as JSON, one field table for a single redirection and one
 * for the list that holds them.
 */
#include "printer_mappings.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<PrinterMapping>& mappingFields() {
    static const json::Fields<PrinterMapping> f{
        json::field("fromPrinter", &PrinterMapping::fromPrinter, json::Text{}, json::Required),
        json::field("toPrinter", &PrinterMapping::toPrinter, json::Text{}, json::Required),
    };
    return f;
}

const json::Fields<PrinterMappings>& mappingsFields() {
    // The list is a vector and not a map, so redirections keep their order and a source printer
    // can occur more than once. The key itself must be present, even when there is nothing to
    // redirect.
    static const json::Fields<PrinterMappings> f{
        json::field("mappings", &PrinterMappings::mappings, json::List<json::Record<PrinterMapping>>{},
                    json::Required),
    };
    return f;
}

}  // namespace

PrinterMapping PrinterMapping::fromJson(const boost::json::value& v) {
    return json::readRecord(mappingFields(), v);
}

KM_TABLE_RECORD_WRITE(PrinterMapping, mappingFields)

PrinterMappings PrinterMappings::fromJson(const boost::json::value& v) {
    return json::readRecord(mappingsFields(), v);
}

KM_TABLE_RECORD_WRITE(PrinterMappings, mappingsFields)

}  // namespace km
