#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spooler/drivers/driver.h"

namespace km {

// Italian fiscal printers made by Ditron (type "Ditron IT"). The status query asks for the serial
// number: a printer that answers is online.
class DitronITDriver : public Driver, public HasPrinterStatus {
  public:
    // "INFO CODICE=1": the printer answers with its serial number.
    static constexpr std::int64_t kSerialReference = 64;

    explicit DitronITDriver(Printer printer);

    // The one command "INFO CODICE=1", reference 64, one byte expected.
    std::vector<StatusCommand> getStatusCommands() const override;
    // The answer to reference 64 becomes the status's serial; the codes become {1} whatever they
    // held, since only a printer that answered gets here.
    PrinterStatus& updateStatus(const StatusCommand& command, PrinterStatus& status,
                                const StatusReply& reply) override;
    // Accents folded, then every character but ASCII letters and digits, white space and "-"
    // becomes ".".
    std::string sanitizeText(std::string_view text) const override;
};

}  // namespace km
