/*
 * Ties a discount code to be printed, and the same with its printer mappings, to JSON through one
 * field table each. The outer table names DiscountCodePrintable as a nested record, so handling
 * the outer one also covers the order and globals inside it. Reading and writing share the tables,
 * which keeps key names in one place.
 */
#include "discount_code_printable.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<DiscountCodePrintable>& printableFields() {
    using P = DiscountCodePrintable;
    // With json::Required, the false initialisers of the two flags do not stand in for an absent
    // key. Only printedAt lacks the mark, so a record without a print time can still be read.
    static const json::Fields<P> f{
        json::field("discountCode", &P::discountCode, json::Record<DiscountCode>{}, json::Required),
        json::field("order", &P::order, json::Record<Order>{}, json::Required),
        json::field("getsNumberFromPrinter", &P::getsNumberFromPrinter, json::Bool{}, json::Required),
        json::field("globals", &P::globals, json::Record<DataContext>{}, json::Required),
        json::field("printedAt", &P::printedAt, json::Date{}),
        json::field("ignorePrintingErrors", &P::ignorePrintingErrors, json::Bool{}, json::Required),
    };
    return f;
}

const json::Fields<DiscountCodePrintableWithMappings>& withMappingsFields() {
    using W = DiscountCodePrintableWithMappings;
    // The printable is required but the mappings are not: the optional list can tell an absent key
    // from a list with no entries.
    static const json::Fields<W> f{
        json::field("discountCodePrintable", &W::discountCodePrintable, json::Record<DiscountCodePrintable>{},
                    json::Required),
        json::field("mappings", &W::mappings, json::List<json::Record<PrinterMappings>>{}),
    };
    return f;
}

}  // namespace

DiscountCodePrintable DiscountCodePrintable::fromJson(const boost::json::value& v) {
    return json::readRecord(printableFields(), v);
}

KM_TABLE_RECORD_WRITE(DiscountCodePrintable, printableFields)

DiscountCodePrintableWithMappings DiscountCodePrintableWithMappings::fromJson(const boost::json::value& v) {
    return json::readRecord(withMappingsFields(), v);
}

KM_TABLE_RECORD_WRITE(DiscountCodePrintableWithMappings, withMappingsFields)

}  // namespace km
