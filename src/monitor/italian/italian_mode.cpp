#include "italian_mode.h"

#include <array>
#include <stdexcept>

#include "model/orders/order_row.h"
#include "model/orders/order_row_correction.h"
#include "model/shop/terminal.h"

namespace km {

namespace {

using WS = OrderRowWorkingStatus;

// The statuses in the order in which one of them stands for a whole list.
constexpr std::array<std::string_view, 4> kSummaryOrder = {WS::kPending, WS::kStarted, WS::kStopped,
                                                           WS::kDelivered};

bool startStopEnabledHere() {
    const auto terminal = Terminal::me();
    return terminal->kitchenMonitor && terminal->kitchenMonitor->startStopEnabled;
}

}  // namespace

std::string ItalianMode::getOrderRowListStatus(const std::vector<OrderRow>& rows) {
    std::array<bool, kSummaryOrder.size()> seen{};
    for (const auto& row : rows)
        for (std::size_t i = 0; i < kSummaryOrder.size(); ++i)
            if (row.kmWorkingStatus.workingStatus() == kSummaryOrder[i]) seen[i] = true;

    std::string_view summary = WS::kPending;
    for (std::size_t i = 0; i < kSummaryOrder.size(); ++i)
        if (seen[i]) {
            summary = kSummaryOrder[i];
            break;
        }
    if (summary == WS::kStarted && !startStopEnabledHere()) summary = WS::kPending;
    return std::string(summary);
}

std::string_view ItalianMode::getNewCorrectionStatus(std::string_view status, bool itsDone,
                                                     bool startStopEnabled) {
    using C = OrderRowCorrection;
    if (status == WS::kPending) {
        if (startStopEnabled) return C::kStartWorkingOnRow;
        return itsDone ? C::kStopWorkingOnRow : C::kNotWorkingOnRow;
    }
    if (status == WS::kStarted) return C::kStopWorkingOnRow;
    if (status == WS::kStopped) return C::kNotWorkingOnRow;
    if (status == WS::kDelivered) return C::kStopWorkingOnRow;
    throw std::invalid_argument("no correction type for this working status");
}

MaterialIcon ItalianMode::getIcon(std::string_view status, bool isFromAnotherPrinter) {
    if (status == WS::kPending)
        return isFromAnotherPrinter ? MaterialIcon::schedule : MaterialIcon::playArrow;
    if (status == WS::kStarted) return isFromAnotherPrinter ? MaterialIcon::schedule : MaterialIcon::stop;
    if (status == WS::kStopped) return MaterialIcon::checkBox;
    if (status == WS::kDelivered) return MaterialIcon::dinnerDining;
    return MaterialIcon::error;
}

}  // namespace km
