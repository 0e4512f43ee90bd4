#pragma once

#include <cstdint>
#include <optional>

#include <QHostAddress>

namespace km {

// The discovery addresses of a work area: the multicast group 239.<area + 40>.1.1 and the
// loopback address, both on the discovery port.
class JRPCContext {
  public:
    static constexpr quint16 kDiscoveryPort = 4568;
    static constexpr std::int64_t kMaxWorkArea = 215;

    explicit JRPCContext(std::int64_t workArea) : workArea(workArea) {}
    virtual ~JRPCContext() = default;

    // The group of the work area; none for a work area outside 0 to 215.
    std::optional<QHostAddress> getMulticastAddress() const;
    QHostAddress localhostClientAddress() const { return QHostAddress(QHostAddress::LocalHost); }

    std::int64_t workArea;
    quint16 discoveryPort = kDiscoveryPort;  // tests move it
};

}  // namespace km
