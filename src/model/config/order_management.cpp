/*
 * Maps the take-away and delivery settings to and from JSON through one field table. No key is
 * required, so a partial object is accepted and a missing key leaves the default declared in the
 * struct. For example, {"slotDuration": 20} gives slots of 20 with orderMargin still 30 and
 * printAdvance still -1.
 */
#include "order_management.h"

#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<OrderManagement>& orderManagementFields() {
    using O = OrderManagement;
    using json::Bool;
    using json::Int;
    // Integers are cut toward zero, so a printAdvance of -0.5 becomes 0, not the default -1.
    // numberTakeAwayAndDeliveryOrdersByRequestedDay is the one optional member: without its key it
    // stays empty, which differs from an explicit false.
    static const json::Fields<O> f{
        json::field("ordersBySlot", &O::ordersBySlot, Int<>{}),
        json::field("orderMargin", &O::orderMargin, Int<>{}),
        json::field("slotDuration", &O::slotDuration, Int<>{}),
        json::field("addSlotThreshold", &O::addSlotThreshold, Int<>{}),
        json::field("orderWeightIsOne", &O::orderWeightIsOne, Bool{}),
        json::field("shopOrderHasWeightZero", &O::shopOrderHasWeightZero, Bool{}),
        json::field("slotByModeSelectionHook", &O::slotByModeSelectionHook, json::Text{}),
        json::field("futureReservationDays", &O::futureReservationDays, Int<>{}),
        json::field("futureReservationDaysStart", &O::futureReservationDaysStart, Int<>{}),
        json::field("handleTakeAwayAndDeliveryOrdersWithSeparateCounter",
                    &O::handleTakeAwayAndDeliveryOrdersWithSeparateCounter, Bool{}),
        json::field("keepOrderNumberAcrossRelatedTakeAwayAndDeliveryOrders",
                    &O::keepOrderNumberAcrossRelatedTakeAwayAndDeliveryOrders, Bool{}),
        json::field("numberTakeAwayAndDeliveryOrdersByRequestedDay",
                    &O::numberTakeAwayAndDeliveryOrdersByRequestedDay, Bool{}),
        json::field("printAdvance", &O::printAdvance, Int<>{}),
        json::field("printAdvanceForLocalOrders", &O::printAdvanceForLocalOrders, Int<>{}),
        json::field("defaultOrderType", &O::defaultOrderType, json::Text{}),
        json::field("showSlotsOnlyInWorkingHours", &O::showSlotsOnlyInWorkingHours, Bool{}),
        json::field("showPreparationTimeField", &O::showPreparationTimeField, Bool{}),
        json::field("highlightedProductDescription", &O::highlightedProductDescription, json::Text{}),
        json::field("highlightedProductsFirst", &O::highlightedProductsFirst, Bool{}),
        json::field("printPreviewOnTakeAwayDeliveryOrders", &O::printPreviewOnTakeAwayDeliveryOrders, Bool{}),
    };
    return f;
}

}  // namespace

// A new setting needs a member in the struct and a row in the table; without the row it would keep
// its default after every read.
KM_TABLE_RECORD_JSON(OrderManagement, orderManagementFields)

}  // namespace km
