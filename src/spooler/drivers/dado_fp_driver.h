#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "spooler/drivers/driver.h"

namespace km {

// Axon Dado and Hydra fiscal printers (type "Axon Dado/Hydra"), which answer in slash-separated
// fields: the one status command, the reading of its answer, and the text rules.
class DadoFPDriver : public Driver, public HasPrinterStatus {
  public:
    explicit DadoFPDriver(Printer printer);

    static constexpr std::int64_t kStatusQuery = 64;

    // "a\r\n", reference 64.
    std::vector<StatusCommand> getStatusCommands() const override;
    // Every answer reads online; the fourth field of a status answer is the identification, and
    // a status answer with fewer than four fields fails.
    PrinterStatus& updateStatus(const StatusCommand& command, PrinterStatus& status,
                                const StatusReply& reply) override;
    // Folds the accented letters, removes what the default pattern matches and every "/", and
    // writes "TOTALE" (upper case only) as "TOT.".
    std::string sanitizeText(std::string_view text) const override;

    // The fields of a printer answer, split at "/".
    static std::vector<std::string> fields(std::string_view answer);
};

}  // namespace km
