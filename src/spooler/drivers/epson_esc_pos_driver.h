#pragma once

#include <vector>

#include "spooler/drivers/driver.h"

namespace km {

// Receipt printers speaking ESC/POS (type "Generic ESC/POS"). Text reaches the printer unfiltered,
// in the printer's codec; the status comes from three real-time status requests.
class EpsonEscPosDriver : public Driver, public HasPrinterStatus {
  public:
    explicit EpsonEscPosDriver(Printer printer);

    // DLE EOT 1 (printer status, reference 1), DLE EOT 2 (off-line cause, 2) and DLE EOT 4
    // (roll-paper sensor, 4), one byte expected each.
    std::vector<StatusCommand> getStatusCommands() const override;
    // Reads the first byte of the reply; an empty reply changes nothing.
    PrinterStatus& updateStatus(const StatusCommand& command, PrinterStatus& status,
                                const StatusReply& reply) override;
};

}  // namespace km
