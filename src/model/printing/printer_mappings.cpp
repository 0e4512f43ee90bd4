#include "printer_mappings.h"

#include "foundation/json_fields.h"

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

boost::json::value PrinterMapping::toJson() const {
    return json::writeRecord(mappingFields(), *this);
}

PrinterMappings PrinterMappings::fromJson(const boost::json::value& v) {
    return json::readRecord(mappingsFields(), v);
}

boost::json::value PrinterMappings::toJson() const {
    return json::writeRecord(mappingsFields(), *this);
}

}  // namespace km
