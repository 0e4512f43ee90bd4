/*
 * Copies what the badge needs out of an order row, leaving slices, dose or weight unset where the
 * row has none.
 */
#include "quantity_block_row.h"

#include "model/orders/order_row.h"

namespace km {

QuantityBlockRow quantityBlockRow(const OrderRow& row) {
    QuantityBlockRow result;
    result.productType = row.productType;
    result.quantity = row.quantity;
    result.finishedQuantity = row.kmWorkingStatus.finishedQuantity;
    // Without an item both flags stay false, so selectBlockType does not take the row as weighed.
    if (row.item) {
        const Item& item = *row.item;
        if (item.extraProps) {
            result.quantificabile = item.extraProps->quantificabile;
            result.soldByWeight = item.extraProps->aPeso;
        }
        if (item.checkBoolFlag("f11"))
            result.slices =
                QuantityBlockRow::Slices{item.slNum.value_or(1), item.effectiveSliceDenominator()};
    }
    if (const Dose* dose = row.selectedDose()) result.selectedDose = *dose;
    // A record without a value counts as no weight, which BlockText shows as the balance.
    if (row.weight && row.weight->weight)
        result.weight = QuantityBlockRow::Weight{*row.weight->weight, row.weight->scale.value_or("")};
    return result;
}

}  // namespace km
