/*
 * Converts statistics export definitions and their columns between JSON and structs. Two name
 * tables translate the enums, and two field tables, built on first use, describe the records. The
 * table of the whole export uses the column record as the element of its "fields" list, so a
 * definition is read in one pass with its columns nested inside. Reading and writing share these
 * tables, which keeps the two directions in step.
 */
#include "statistic_export_stat_spec.h"

#include "foundation/json_fields.h"
#include "foundation/uuid.h"
#include "model/table_record.h"

namespace km {

namespace {

using Code = StatisticExportFieldCode;

// Pairs each column code with its text in JSON. The texts are part of the stored format, so
// changing one makes configurations that hold the old text unreadable. operator_ is the one
// enumerator spelled differently from its text, because operator is a C++ keyword. Nothing ties
// the length of this array to the enum, so a new enumerator needs its own row here.
constexpr json::EnumName<Code> kCodesNames[] = {
    {Code::billId, "billId"},
    {Code::billNumber, "billNumber"},
    {Code::rowType, "rowType"},
    {Code::customerCode, "customerCode"},
    {Code::billDate, "billDate"},
    {Code::room, "room"},
    {Code::table, "table"},
    {Code::terminal, "terminal"},
    {Code::operator_, "operator"},
    {Code::customer, "customer"},
    {Code::description, "description"},
    {Code::paymentDescription, "paymentDescription"},
    {Code::quantity, "quantity"},
    {Code::splitBillType, "splitBillType"},
    {Code::price, "price"},
    {Code::priceAbs, "priceAbs"},
    {Code::discountedPrice, "discountedPrice"},
    {Code::discountedPriceAbs, "discountedPriceAbs"},
    {Code::unitPrice, "unitPrice"},
    {Code::unitPriceAbs, "unitPriceAbs"},
    {Code::vat, "vat"},
    {Code::vatRate, "vatRate"},
    {Code::externalCodes, "externalCodes"},
    {Code::hotelRoom, "hotelRoom"},
    {Code::hotelGuest, "hotelGuest"},
    {Code::itemCode, "itemCode"},
    {Code::billType, "billType"},
    {Code::libraryPrice, "libraryPrice"},
    {Code::printedOn, "printedOn"},
    {Code::priceListId, "priceListId"},
    {Code::paymentTotals, "paymentTotals"},
    {Code::paymentTotalsAbs, "paymentTotalsAbs"},
    {Code::itemTotals, "itemTotals"},
    {Code::itemTotalsAbs, "itemTotalsAbs"},
    {Code::discountTotals, "discountTotals"},
    {Code::discountTotalsAbs, "discountTotalsAbs"},
    {Code::paymentsOnFirstLineOnly, "paymentsOnFirstLineOnly"},
    {Code::paymentsOnFirstLineOnlyAbs, "paymentsOnFirstLineOnlyAbs"},
    {Code::rtCashDeviceSerialNumber, "rtCashDeviceSerialNumber"},
};
// Serves both the "code" field and statisticExportFieldCodeName(), so the two give a column the
// same name.
constexpr json::Enum<Code> kCodes{kCodesNames};

constexpr json::EnumName<StatisticExportStatSpecFunctionCode> kFunctionsNames[] = {
    {StatisticExportStatSpecFunctionCode::mainExcelStatsExport, "mainExcelStatsExport"},
    {StatisticExportStatSpecFunctionCode::userExport, "userExport"}};
constexpr json::Enum<StatisticExportStatSpecFunctionCode> kFunctions{kFunctionsNames};

// Since "code" is required, the struct's default of billId matters only for columns built in code.
// Without "titleOverride" the optional stays empty, which is distinct from a title that is an
// empty text.
const json::Fields<StatisticExportFieldSpec>& fieldSpecFields() {
    static const json::Fields<StatisticExportFieldSpec> f{
        json::field("code", &StatisticExportFieldSpec::code, kCodes, json::Required),
        json::field("titleOverride", &StatisticExportFieldSpec::titleOverride, json::Text{}),
    };
    return f;
}

// Two keys may be missing: without "uuid" the record keeps the one its default constructor made,
// and without "considerVoidedToo" it keeps false.
const json::Fields<StatisticExportStatSpec>& statSpecFields() {
    static const json::Fields<StatisticExportStatSpec> f{
        json::field("uuid", &StatisticExportStatSpec::uuid, json::Text{}),
        json::field("name", &StatisticExportStatSpec::name, json::Text{}, json::Required),
        json::field("type", &StatisticExportStatSpec::type, kFunctions, json::Required),
        json::field("fields", &StatisticExportStatSpec::fields,
                    json::List<json::Record<StatisticExportFieldSpec>>{}, json::Required),
        json::field("spanPaymentsOnRows", &StatisticExportStatSpec::spanPaymentsOnRows, json::Bool{},
                    json::Required),
        json::field("considerVoidedToo", &StatisticExportStatSpec::considerVoidedToo, json::Bool{}),
    };
    return f;
}

}  // namespace

// Gives the JSON text of a column, so Code::operator_ yields "operator" without the underscore.
std::string_view statisticExportFieldCodeName(StatisticExportFieldCode code) {
    return kCodes.name(code);
}

StatisticExportFieldSpec StatisticExportFieldSpec::fromJson(const boost::json::value& v) {
    return json::readRecord(fieldSpecFields(), v);
}
KM_TABLE_RECORD_WRITE(StatisticExportFieldSpec, fieldSpecFields)

StatisticExportStatSpec::StatisticExportStatSpec() : uuid(uuidV4()) {}

// The parameters have the names of the members, so inside the parentheses each name means the
// argument, and every text or list is moved from once. The test on uuid asks whether one was
// passed, not whether it has characters: an empty text is kept, and only a missing argument draws
// a new UUID.
StatisticExportStatSpec::StatisticExportStatSpec(std::string name, StatisticExportStatSpecFunctionCode type,
                                                 std::vector<StatisticExportFieldSpec> fields,
                                                 bool spanPaymentsOnRows, bool considerVoidedToo,
                                                 std::optional<std::string> uuid)
    : uuid(uuid ? std::move(*uuid) : uuidV4()),
      name(std::move(name)),
      type(type),
      fields(std::move(fields)),
      spanPaymentsOnRows(spanPaymentsOnRows),
      considerVoidedToo(considerVoidedToo) {}

// The default record carries a fresh uuid, which a "uuid" in the object replaces.
StatisticExportStatSpec StatisticExportStatSpec::fromJson(const boost::json::value& v) {
    return json::readRecord(statSpecFields(), v);
}
// Supplies toJson() and writeJson(), which the header declares, from the same table that
// fromJson() reads with.
KM_TABLE_RECORD_WRITE(StatisticExportStatSpec, statSpecFields)

}  // namespace km
