/*
 * Converts the totem settings from and to JSON through a single field table, shared by the reader
 * and both writers, so a setting added there is read and written alike.
 */
#include "totem_mode_settings.h"

#include <boost/json/value.hpp>

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

using TM = TotemModeSettings;

const json::Fields<TM>& totemModeFields() {
    // Built on the first call and then reused. No field is marked Required, and the key order here
    // is separate from the struct's.
    static const json::Fields<TM> f{
        json::field("askTableNumber", &TM::askTableNumber, json::Bool{}),
        json::field("payAtCash", &TM::payAtCash, json::Bool{}),
        json::field("payHere", &TM::payHere, json::Bool{}),
        json::field("showDailyClosure", &TM::showDailyClosure, json::Bool{}),
        json::field("printerNames", &TM::printerNames, json::TextList{}),
        json::field("inactivityTimeout", &TM::inactivityTimeout, json::Int<>{}),
    };
    return f;
}

}  // namespace

TotemModeSettings TotemModeSettings::fromJson(const boost::json::value& v) {
    return json::readRecord(totemModeFields(), v);
}

KM_TABLE_RECORD_WRITE(TotemModeSettings, totemModeFields)

}  // namespace km
