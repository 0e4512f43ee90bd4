/*
 * Reads and writes the scratch-card settings through one table; an empty object gives lengths of
 * 22 and 4 with cards switched off, and a length of 10.9 is cut to 10.
 */
#include "scratch_card_config.h"

#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<ScratchCardConfig>& scratchCardConfigFields() {
    using S = ScratchCardConfig;
    static const json::Fields<S> f{
        json::field("minimumLength", &S::minimumLength, json::Int<>{}),
        json::field("significantPartLength", &S::significantPartLength, json::Int<>{}),
        json::field("enable", &S::enable, json::Bool{}),
    };
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(ScratchCardConfig, scratchCardConfigFields)

}  // namespace km
