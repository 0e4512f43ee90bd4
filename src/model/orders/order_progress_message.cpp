/*
 * Reads and writes the progress notice through one table whose three keys are all required, so an
 * incomplete message fails instead of passing with defaults such as course 0 or no printers.
 */
#include "order_progress_message.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<OrderProgressMessage>& messageFields() {
    using M = OrderProgressMessage;
    static const json::Fields<M> f{
        json::field("o", &M::o, json::Text{}, json::Required),
        json::field("b", &M::b, json::Int<>{}, json::Required),
        json::field("printers", &M::printers, json::TextList{}, json::Required),
    };
    return f;
}

}  // namespace

OrderProgressMessage OrderProgressMessage::fromJson(const boost::json::value& v) {
    return json::readRecord(messageFields(), v);
}

KM_TABLE_RECORD_WRITE(OrderProgressMessage, messageFields)

}  // namespace km
