/*
 * Collects the networks of the interfaces that are up and tests addresses against them. The list
 * is a snapshot: later changes show only in a new call.
 */
#include "attached_networks.h"

#include <QNetworkInterface>

namespace km {

AttachedNetworks attachedNetworks() {
    AttachedNetworks networks;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (!(iface.flags() & QNetworkInterface::IsUp)) continue;
        // Qt reports -1 for an unknown prefix length; such entries are left out.
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            if (entry.prefixLength() >= 0) networks.emplace_back(entry.ip(), entry.prefixLength());
    }
    return networks;
}

bool isInNetworks(const QHostAddress& address, const AttachedNetworks& networks) {
    // An IPv4 sender may arrive in its IPv6-mapped form.
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    const QHostAddress plain = ok ? QHostAddress(v4) : address;
    // An empty list matches nothing.
    for (const auto& [network, prefix] : networks)
        if (plain.isInSubnet(network, prefix)) return true;
    return false;
}

}  // namespace km
