/*
 * Converts the kitchen-monitor section to and from JSON and splits its printer list into separate
 * names. One table of work-flow words serves the JSON field and the name functions alike, so they
 * cannot drift apart. The split is computed anew on each call from the stored text, which stays
 * the only copy of the list.
 */
#include "kitchen_monitor_config_section.h"

#include <boost/json/value.hpp>

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

using KM = KitchenMonitorConfigSection;

// Changing a word here changes the JSON value as well as the texts of both name functions. A new
// enumerator needs its own pair.
constexpr json::EnumName<KitchenWorkFlow> kWorkFlowNames[] = {{KitchenWorkFlow::chinese, "chinese"},
                                                              {KitchenWorkFlow::italian, "italian"}};
constexpr json::Enum<KitchenWorkFlow> kWorkFlows{kWorkFlowNames};

const json::Fields<KM>& kitchenMonitorFields() {
    static const json::Fields<KM> f{
        json::field("virtualPrinterName", &KM::virtualPrinterName, json::Text{}),
        json::field("emergencyPrinterName", &KM::emergencyPrinterName, json::Text{}),
        json::field("workFlow", &KM::workFlow, kWorkFlows),
        json::field("startStopEnabled", &KM::startStopEnabled, json::Bool{}),
        json::field("startStopTimerEnabled", &KM::startStopTimerEnabled, json::Bool{}),
    };
    return f;
}

}  // namespace

std::string_view kitchenWorkFlowName(KitchenWorkFlow w) {
    return kWorkFlows.name(w);
}

std::string kitchenWorkFlowText(KitchenWorkFlow w) {
    return "KitchenWorkFlow." + std::string(kitchenWorkFlowName(w));
}

// The result is a set, so repeated names collapse and the order of the text is lost:
// "bar,grill,bar" gives bar and grill.
std::optional<std::set<std::string>> KitchenMonitorConfigSection::virtualPrinterNames() const {
    if (!virtualPrinterName) return std::nullopt;
    std::set<std::string> names;
    const std::string_view text = *virtualPrinterName;
    std::size_t start = 0;
    // Each pass takes the text between start and the next comma. For "A,B" the comma is at 1, so
    // "A" is added and start becomes 2.
    for (std::size_t comma; (comma = text.find(',', start)) != std::string_view::npos; start = comma + 1)
        names.emplace(text.substr(start, comma - start));
    // The loop ends without adding the piece after the last comma, so it is added here. With "A,"
    // start is 2, equal to the length, which substr accepts and answers with the empty name.
    names.emplace(text.substr(start));
    return names;
}

KitchenMonitorConfigSection KitchenMonitorConfigSection::fromJson(const boost::json::value& v) {
    return json::readRecord(kitchenMonitorFields(), v);
}

KM_TABLE_RECORD_WRITE(KitchenMonitorConfigSection, kitchenMonitorFields)

}  // namespace km
