#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "monitor/widgets/material_icon.h"

namespace km {

class OrderRow;

// The italian display mode. Its status rules are shared by the italian columns and tiles, the
// course division of the orders container and the chinese tiles.
class ItalianMode {
  public:
    // The summary status of the rows: the first of "pending", "started", "stopped", "delivered"
    // that occurs among their working statuses ("pending" for none); "started" counts as
    // "pending" unless the current terminal's kitchen-monitor section has start/stop enabled.
    static std::string getOrderRowListStatus(const std::vector<OrderRow>& rows);

    // The working-status correction type that a touch on a row in `status` produces. Throws
    // std::invalid_argument for a status that is none of the four.
    static std::string_view getNewCorrectionStatus(std::string_view status, bool itsDone = true,
                                                   bool startStopEnabled = false);

    // The status icon; a row from another printer waits with a clock until it is done.
    static MaterialIcon getIcon(std::string_view status, bool isFromAnotherPrinter = false);
};

}  // namespace km
