#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The display mode of the monitor: one tile per dish (chinese) or one column per order with its
// rows grouped by course (italian).
enum class KitchenWorkFlow { chinese, italian };

std::string_view kitchenWorkFlowName(KitchenWorkFlow w);
// "KitchenWorkFlow." and the name.
std::string kitchenWorkFlowText(KitchenWorkFlow w);

// The kitchen-monitor section of a terminal: the printers this monitor stands in for, the display
// mode and the start/stop options of the cooks' status actions.
struct KitchenMonitorConfigSection {
    // Printer names separated by ",".
    std::optional<std::string> virtualPrinterName{};
    std::optional<std::string> emergencyPrinterName{};
    KitchenWorkFlow workFlow = KitchenWorkFlow::italian;
    // The cooks can mark a pending row as started; without it a started row shows as pending.
    bool startStopEnabled = false;
    // A started product row takes a product time.
    bool startStopTimerEnabled = false;

    // The names in virtualPrinterName, split at every "," and not trimmed (an empty text gives
    // the empty name); none when virtualPrinterName is absent.
    std::optional<std::set<std::string>> virtualPrinterNames() const;

    static KitchenMonitorConfigSection fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    KitchenMonitorConfigSection copy() const { return *this; }
    friend bool operator==(const KitchenMonitorConfigSection&, const KitchenMonitorConfigSection&) = default;
};

}  // namespace km
