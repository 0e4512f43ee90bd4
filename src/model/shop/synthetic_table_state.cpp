/*
 * Converts live table states, and the printer summaries nested in them, to and from JSON. Each of
 * the two types has its own field table, and the table of the state refers to the summary as a
 * record type. The macros at the end turn each table into a reader and writers, so a key is added
 * or changed in one place.
 */
#include "synthetic_table_state.h"

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "integer_set.h"
#include "model/table_record.h"

namespace km {

namespace {

using P = PrinterWorkingStatusSummary;
using S = SyntheticTableState;

// Three keys are required. A summary without "st" is accepted, and the member's default is
// "pending".
const json::Fields<P>& summaryFields() {
    static const json::Fields<P> f{
        json::field("pn", &P::pn, json::Text{}, json::Required),
        json::field("d", &P::d, json::Int<>{}, json::Required),
        json::field("t", &P::t, json::Int<>{}, json::Required),
        json::field("st", &P::st, json::Text{}),
    };
    return f;
}

// Every key equals its member's name except "s", which fills states. Only "ti" is required, so a
// pushed state may carry little else. States keep the first mention of each code: [5, 2, 5] reads
// as 5, 2 and is written back that way.
const json::Fields<S>& tableStateFields() {
    static const json::Fields<S> f{
        json::field("ti", &S::ti, json::Text{}, json::Required),
        json::field("sot", &S::sot, json::Text{}),
        json::field("s", &S::states, json::IntSet{}),
        json::field("fot", &S::fot, json::Date{}),
        json::field("fon", &S::fon, json::Text{}),
        json::field("lod", &S::lod, json::Int<>{}),
        json::field("lrd", &S::lrd, json::Int<>{}),
        json::field("lon", &S::lon, json::Text{}),
        json::field("ps", &S::ps, json::Int<>{}),
        json::field("lba", &S::lba, json::Money{}),
        json::field("ct", &S::ct, json::Money{}),
        json::field("ap", &S::ap, json::Money{}),
        json::field("lbi", &S::lbi, json::Text{}),
        json::field("cb", &S::cb, json::Int<>{}),
        json::field("mb", &S::mb, json::Int<>{}),
        json::field("se", &S::se, json::Bool{}),
        json::field("sp", &S::sp, json::Bool{}),
        json::field("tc", &S::tc, json::Text{}),
        json::field("tuc", &S::tuc, json::Text{}),
        json::field("fok", &S::fok, json::Text{}),
        json::field("fn", &S::fn, json::Text{}),
        json::field("jt", &S::jt, json::Text{}),
        json::field("ov", &S::ov, json::Bool{}),
        json::field("pws", &S::pws, json::List<json::Record<P>>{}),
        json::field("ac", &S::ac, json::Money{}),
    };
    return f;
}

}  // namespace

// Each macro line pairs a type with the function that returns its field table, so both must come
// after those functions.
KM_TABLE_RECORD_JSON(PrinterWorkingStatusSummary, summaryFields)
KM_TABLE_RECORD_JSON(SyntheticTableState, tableStateFields)

}  // namespace km
