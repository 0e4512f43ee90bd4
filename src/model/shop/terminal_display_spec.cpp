/*
 * Converts the display record from and to JSON through a single field table, shared by the reader
 * and both writers, so a key added there is read and written alike.
 */
#include "terminal_display_spec.h"

#include <boost/json/value.hpp>

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

using DS = TerminalDisplaySpec;

const json::Fields<DS>& displaySpecFields() {
    // Built on the first call and kept for the process, so the returned reference stays valid.
    static const json::Fields<DS> f{
        json::field("type", &DS::type, json::Text{}, json::Required),
        json::field("device", &DS::device, json::Text{}, json::Required),
        json::field("baudRate", &DS::baudRate, json::Text{}),
        json::field("mediaUrl", &DS::mediaUrl, json::Text{}),
    };
    return f;
}

}  // namespace

TerminalDisplaySpec TerminalDisplaySpec::fromJson(const boost::json::value& v) {
    return json::readRecord(displaySpecFields(), v);
}

KM_TABLE_RECORD_WRITE(TerminalDisplaySpec, displaySpecFields)

}  // namespace km
