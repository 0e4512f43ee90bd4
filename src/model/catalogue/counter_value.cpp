/*
 * Maps a counter value to and from JSON through one table of three keys, built on first use and
 * shared by the reader and by the writers that the macro at the end supplies.
 */
#include "counter_value.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<CounterValue>& counterValueFields() {
    static const json::Fields<CounterValue> f{
        json::field("value", &CounterValue::value, json::Int<>{}),
        json::field("label", &CounterValue::label, json::Text{}),
        json::field("explicitValue", &CounterValue::explicitValue, json::Text{}),
    };
    return f;
}

}  // namespace

CounterValue CounterValue::fromJson(const boost::json::value& v) {
    return json::readRecord(counterValueFields(), v);
}
KM_TABLE_RECORD_WRITE(CounterValue, counterValueFields)

}  // namespace km
