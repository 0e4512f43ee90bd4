#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The settings of take-away and delivery orders: time slots, margins, numbering, printing in
// advance and the default order type. Carried for the family's ordering services; nothing here
// acts on them. The integers accept any number, cut toward zero.
struct OrderManagement {
    std::int64_t ordersBySlot = 0;
    std::int64_t orderMargin = 30;
    std::int64_t slotDuration = 15;
    std::int64_t addSlotThreshold = 0;
    bool orderWeightIsOne = false;
    bool shopOrderHasWeightZero = false;
    std::string slotByModeSelectionHook;
    std::int64_t futureReservationDays = 0;
    std::int64_t futureReservationDaysStart = 0;
    bool handleTakeAwayAndDeliveryOrdersWithSeparateCounter = true;
    bool keepOrderNumberAcrossRelatedTakeAwayAndDeliveryOrders = true;
    std::optional<bool> numberTakeAwayAndDeliveryOrdersByRequestedDay;
    std::int64_t printAdvance = -1;
    std::int64_t printAdvanceForLocalOrders = -1;
    std::string defaultOrderType = "delivery";
    bool showSlotsOnlyInWorkingHours = true;
    bool showPreparationTimeField = false;
    std::string highlightedProductDescription = "Best Seller";
    bool highlightedProductsFirst = true;
    bool printPreviewOnTakeAwayDeliveryOrders = false;

    static OrderManagement fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const OrderManagement&, const OrderManagement&) = default;
};

}  // namespace km
