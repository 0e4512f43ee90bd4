#pragma once

#include <memory>
#include <string>

#include "spooler/transports/transport.h"

namespace km {

// Prints on the receipt printer of an Axon totem through the totem's plug-in, which also answers
// the printer's status commands. Every call names the printer's port on the totem.
class AxonTotemAndroidPrinterTransport : public Transport {
  public:
    // The port is the printer's address up to its first ":".
    static std::shared_ptr<AxonTotemAndroidPrinterTransport> createAxonTotemAndroidPrinterTransport(
        const std::string& address);

    // True when the plug-in reports the job printed; false otherwise, with the reason in the log.
    QCoro::Task<bool> deliver(PrintJob job) override;
    // Starts from {0} and folds each answer into it through the driver; a command without an
    // answer changes nothing. A failure adds 2 (offline) and fills the error text. Never none.
    QCoro::Task<std::optional<PrinterStatus>> getDeviceStatus(Driver& driver) override;

    const std::string& port() const { return _port; }

  private:
    explicit AxonTotemAndroidPrinterTransport(std::string port);

    std::string _port;
};

}  // namespace km
