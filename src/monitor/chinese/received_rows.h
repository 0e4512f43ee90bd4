#pragma once

#include <map>
#include <memory>
#include <string>

#include "model/orders/order_row.h"

namespace km {

// The rows of the chinese mode's groups as they were given to it, by row id. The tiles show
// copies that carry the display time; a touch sends the row kept here.
struct ReceivedRows {
    std::map<std::string, OrderRow> byId;

    // The row as given for one on show; the row on show itself when it is not kept.
    const OrderRow& received(const OrderRow& shown) const {
        const auto it = byId.find(shown.id);
        return it == byId.end() ? shown : it->second;
    }
};

}  // namespace km
