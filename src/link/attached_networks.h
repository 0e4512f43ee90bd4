#pragma once

#include <utility>
#include <vector>

#include <QHostAddress>

namespace km {

// The networks directly attached to this PC's interfaces that are up, loopback included, as
// address and prefix length.
using AttachedNetworks = std::vector<std::pair<QHostAddress, int>>;
AttachedNetworks attachedNetworks();

// Whether the address lies in one of the networks.
bool isInNetworks(const QHostAddress& address, const AttachedNetworks& networks);

}  // namespace km
