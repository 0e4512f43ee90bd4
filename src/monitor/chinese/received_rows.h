#pragma once

#include <memory>
#include <vector>

#include "model/orders/kitchen_order.h"

namespace km {

// The rows of the chinese mode's groups as they were given to it: the given groups themselves,
// shared with the mode. The tiles show copies that carry the display time; a touch sends the row
// kept here.
struct ReceivedRows {
    std::vector<std::shared_ptr<const KitchenOrderGroup>> groups;

    // The row as given for one on show; the row on show itself when it is not kept.
    const OrderRow& received(const OrderRow& shown) const {
        for (const auto& group : groups)
            for (const OrderRow& row : group->rows)
                if (row.id == shown.id) return row;
        return shown;
    }
};

}  // namespace km
