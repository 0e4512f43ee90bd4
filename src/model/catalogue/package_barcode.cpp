/*
 * Reads and writes package bar codes through one field table and gives a package built without an
 * id a fresh one.
 */
#include "package_barcode.h"

#include "foundation/json_fields.h"
#include "foundation/uuid.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<PackageBarcode>& packageBarcodeFields() {
    static const json::Fields<PackageBarcode> f{
        json::field("id", &PackageBarcode::id, json::Text{}),
        json::field("units", &PackageBarcode::units, json::Int<>{}),
        json::field("barcode", &PackageBarcode::barcode, json::Text{}),
        json::field("description", &PackageBarcode::description, json::Text{}),
    };
    return f;
}

}  // namespace

// Inside the initialisers the names mean the parameters, not the members. Only an absent id is
// replaced; a given one is kept unchecked. Since equality compares ids, two packages built alike
// without an id are not equal.
PackageBarcode::PackageBarcode(std::string barcode, std::string description, std::optional<std::string> id,
                               std::int64_t units)
    : id(id ? std::move(*id) : uuidV4()),
      units(units),
      barcode(std::move(barcode)),
      description(std::move(description)) {}

PackageBarcode PackageBarcode::fromJson(const boost::json::value& v) {
    return json::readRecord(packageBarcodeFields(), v);
}

KM_TABLE_RECORD_WRITE(PackageBarcode, packageBarcodeFields)

}  // namespace km
