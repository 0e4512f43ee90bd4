/*
 * Reads and writes a free map of values under the single key "ctx", with one field table for both
 * directions; the keys inside the map are not checked here.
 */
#include "data_context.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<DataContext>& dataContextFields() {
    static const json::Fields<DataContext> f{
        json::field("ctx", &DataContext::ctx, json::RawObject{}, json::Required),
    };
    return f;
}

}  // namespace

DataContext DataContext::fromJson(const boost::json::value& v) {
    return json::readRecord(dataContextFields(), v);
}

KM_TABLE_RECORD_WRITE(DataContext, dataContextFields)

}  // namespace km
