#pragma once

#include <optional>
#include <string>

#include "spooler/transports/transport.h"

namespace km {

// Stands for a transport whose kind this build does not have yet: a delivery fails (the server
// tries again later) and a status reads offline ({2}), each with an error line in the log. It
// keeps the device key of the kind it stands for, so that locks are shared as they will be.
class UnavailableTransport : public Transport {
  public:
    UnavailableTransport(std::string kind, std::optional<std::string> deviceKey);

    QCoro::Task<bool> deliver(PrintJob job) override;
    QCoro::Task<std::optional<PrinterStatus>> getDeviceStatus(Driver& driver) override;
    std::optional<std::string> deviceKey() const override { return _deviceKey; }

    // The name of the transport it stands for.
    const std::string& kind() const { return _kind; }

  private:
    std::string _kind;
    std::optional<std::string> _deviceKey;
};

}  // namespace km
