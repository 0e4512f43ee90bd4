/*
 * Turns a work area's number into the IPv4 multicast group used for discovery.
 */
#include "jrpc_context.h"

#include <string>

namespace km {

std::optional<QHostAddress> JRPCContext::getMulticastAddress() const {
    if (workArea < 0 || workArea > kMaxWorkArea) return std::nullopt;
    const std::string text = "239." + std::to_string(workArea + 40) + ".1.1";
    return QHostAddress(QString::fromStdString(text));
}

}  // namespace km
