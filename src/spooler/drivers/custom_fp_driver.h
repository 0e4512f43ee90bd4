#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "spooler/drivers/driver.h"

namespace km {

// Custom fiscal printers (type "Custom FP"), asked in XML on their own web server: the state and
// the information queries, and the reading of their answers.
class CustomFPDriver : public Driver, public HasPrinterStatus {
  public:
    explicit CustomFPDriver(Printer printer);

    static constexpr std::int64_t kStatusQuery = 1;
    static constexpr std::int64_t kInfoQuery = 64;

    // The state query (reference 1) and the information query (64), in that order.
    std::vector<StatusCommand> getStatusCommands() const override;
    // Reads the answer text: 1 reads "response" and its fiscal state "fpStatus", 64 reads
    // "infoResp" and takes its "serialNumber" as the identification. Every accepted answer reads
    // online; a fiscal state that does not begin with "0" adds 7 (fiscal error), which the
    // information answer of the same query keeps. Throws on an answer the printer marked failed or
    // that lacks what it must hold.
    PrinterStatus& updateStatus(const StatusCommand& command, PrinterStatus& status,
                                const StatusReply& reply) override;
    // Removes what the default pattern matches: accented letters go, they are not folded.
    std::string sanitizeText(std::string_view text) const override;

    // A printer command with the one element, laid out as the printer's own pages write it.
    static std::string commandDocument(std::string_view element);
    // The reset that precedes a fiscal receipt.
    static std::string resetDocument();
};

}  // namespace km
