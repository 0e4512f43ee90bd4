/*
 * Hands the caller the link's own task, storing no orders and emitting nothing.
 */
#include "table_orderss.h"

#include "link/jrpc_client.h"

namespace km {

QCoro::Task<std::vector<KitchenOrder>> TableOrderss::getKitchenOrders(JRPCClient& link, std::string printer) {
    return link.getKitchenOrders(std::move(printer));
}

}  // namespace km
