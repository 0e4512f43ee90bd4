#include "dynamic_barcode_pattern.h"

#include "foundation/json_fields.h"
#include "foundation/uuid.h"

namespace km {

namespace {

const json::Fields<DynamicBarcodePattern>& fields() {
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

DynamicBarcodePattern DynamicBarcodePattern::fromJson(const boost::json::value& v) {
    return json::readRecord(fields(), v, create());
}

boost::json::value DynamicBarcodePattern::toJson() const {
    return json::writeRecord(fields(), *this);
}

}  // namespace km
