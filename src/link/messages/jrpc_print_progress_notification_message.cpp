/*
 * Converts a print job's progress from and to JSON, with one field table serving both directions.
 */
#include "jrpc_print_progress_notification_message.h"

#include "foundation/json_fields.h"

namespace km {

namespace {

using PrintProgress = JRPCPrintProgressNotificationMessage;

// Of the three keys "m" alone is required; the table is built once, on the first call, and handed
// out by reference.
const json::Fields<PrintProgress>& printProgressFields() {
    static const json::Fields<PrintProgress> f{
        json::field("e", &PrintProgress::e, json::Bool{}),
        json::field("m", &PrintProgress::m, json::Text{}, json::Required),
        json::field("f", &PrintProgress::f, json::Bool{}),
    };
    return f;
}

}  // namespace

PrintProgress PrintProgress::fromJson(const boost::json::value& v) {
    return json::readRecord(printProgressFields(), v);
}

boost::json::value PrintProgress::toJson() const {
    return json::writeRecord(printProgressFields(), *this);
}

}  // namespace km
