#pragma once

#include "monitor/widgets/quantity_block.h"

namespace km {

class OrderRow;

// What the quantity badge reads of an order row: its kind, quantity and pieces done, its item's
// "quantificabile" and "a_peso" properties, the share of an item sold in slices (flag "f11"), the
// selected dose and a weight that holds a value.
QuantityBlockRow quantityBlockRow(const OrderRow& row);

}  // namespace km
