/*
 * Converts Size to and from JSON through one field table used for both reading and writing, so a
 * field added there takes part in both.
 */
#include "size.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<Size>& sizeFields() {
    static const json::Fields<Size> f{
        json::field("w", &Size::w, json::Double{}),
        json::field("h", &Size::h, json::Double{}),
    };
    return f;
}

}  // namespace

Size Size::fromJson(const boost::json::value& v) {
    return json::readRecord(sizeFields(), v);
}
KM_TABLE_RECORD_WRITE(Size, sizeFields)

}  // namespace km
