/*
 * Reads and writes an opening period as JSON, keeping both ends as plain text without interpreting
 * them as times.
 */
#include "time_period.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

// Neither key is required; a missing one leaves its text empty.
const json::Fields<TimePeriod>& timePeriodFields() {
    static const json::Fields<TimePeriod> f{
        json::field("dalle", &TimePeriod::dalle, json::Text{}),
        json::field("alle", &TimePeriod::alle, json::Text{}),
    };
    return f;
}

}  // namespace

TimePeriod TimePeriod::fromJson(const boost::json::value& v) {
    return json::readRecord(timePeriodFields(), v);
}
KM_TABLE_RECORD_WRITE(TimePeriod, timePeriodFields)

}  // namespace km
