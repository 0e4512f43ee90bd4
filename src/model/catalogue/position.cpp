#include "position.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

// Any number is taken with its fraction cut toward zero.
const json::Fields<Position>& positionFields() {
    static const json::Fields<Position> f{
        json::field("x", &Position::x, json::Int<>{}),
        json::field("y", &Position::y, json::Int<>{}),
    };
    return f;
}

}  // namespace

Position Position::fromJson(const boost::json::value& v) {
    return json::readRecord(positionFields(), v);
}
KM_TABLE_RECORD_WRITE(Position, positionFields)

}  // namespace km
