/*
 * Maps a week of opening hours to and from JSON, one list of periods per day. A day without its
 * key keeps an empty list.
 */
#include "opening_time.h"

#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<OpeningTime>& openingTimeFields() {
    using O = OpeningTime;
    using Periods = json::List<json::Record<TimePeriod>>;
    // The keys abbreviate the Italian day names: "MA" is martedì, Tuesday, and "ME" is mercoledì,
    // Wednesday.
    static const json::Fields<O> f{
        json::field("LU", &O::monday, Periods{}),    json::field("MA", &O::tuesday, Periods{}),
        json::field("ME", &O::wednesday, Periods{}), json::field("GI", &O::thursday, Periods{}),
        json::field("VE", &O::friday, Periods{}),    json::field("SA", &O::saturday, Periods{}),
        json::field("DO", &O::sunday, Periods{}),
    };
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(OpeningTime, openingTimeFields)

}  // namespace km
