/*
 * Maps a barcode pattern to and from JSON through one field table, and makes new patterns with
 * their own UUID.
 */
#include "dynamic_barcode_pattern.h"

#include "foundation/uuid.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<DynamicBarcodePattern>& barcodePatternFields() {
    using D = DynamicBarcodePattern;
    static const json::Fields<D> f{
        json::field("id", &D::id, json::Text{}),
        json::field("prefix", &D::prefix, json::Text{}),
        json::field("pattern", &D::pattern, json::Text{}),
        json::field("exactLength", &D::exactLength, json::Bool{}),
    };
    return f;
}

}  // namespace

DynamicBarcodePattern DynamicBarcodePattern::create() {
    DynamicBarcodePattern p;
    p.id = uuidV4();
    return p;
}

// Reading starts from create(), so a record without "id" keeps the fresh UUID, and a stored "id"
// replaces it.
KM_TABLE_RECORD_JSON_FROM(DynamicBarcodePattern, barcodePatternFields, create())

}  // namespace km
