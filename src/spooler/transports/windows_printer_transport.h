#pragma once

#include <memory>
#include <string>

#include "spooler/transports/transport.h"

namespace km {

// Prints on a printer installed in the operating system, by its name: the job's bytes go unchanged
// as one raw job through the system's print interface (SystemPrinters). The system's spooler
// orders the jobs, so deliveries take no lock; the status always reads online.
class WindowsPrinterTransport : public Transport {
  public:
    static std::shared_ptr<WindowsPrinterTransport> createWindowsPrinterTransport(std::string printerName);

    // True when the print system's answer starts with "OK".
    QCoro::Task<bool> deliver(PrintJob job) override;

    const std::string& printerName() const { return _printerName; }

  private:
    explicit WindowsPrinterTransport(std::string printerName);

    std::string _printerName;
};

}  // namespace km
