/*
 * Reads and writes an attachment through one field table, so both directions use the same keys,
 * types and required marks. A new member needs a row in that table to reach the JSON at all.
 */
#include "daily_totals_attachment.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

// The table is a function-local static: it is built once, on the first call, even when several
// threads arrive together, and every later call returns the same object.
const json::Fields<DailyTotalsAttachment>& attachmentFields() {
    static const json::Fields<DailyTotalsAttachment> f{
        json::field("type", &DailyTotalsAttachment::type, json::Text{}, json::Required),
        json::field("content", &DailyTotalsAttachment::content, json::Text{}, json::Required),
    };
    return f;
}

}  // namespace

DailyTotalsAttachment DailyTotalsAttachment::fromJson(const boost::json::value& v) {
    return json::readRecord(attachmentFields(), v);
}

KM_TABLE_RECORD_WRITE(DailyTotalsAttachment, attachmentFields)

}  // namespace km
