#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "spooler/drivers/driver.h"

namespace km {

// RCH fiscal printers (type "RCH Print! RT"), which take a Service document of line commands: the
// identification and state queries, the reading of their answers, and text cut to a line.
class RCHPrintRTDriver : public Driver, public HasPrinterStatus {
  public:
    explicit RCHPrintRTDriver(Printer printer);

    static constexpr std::int64_t kIdentification = 64;
    static constexpr std::int64_t kState = 1;
    static constexpr int kLineLength = 48;

    // The identification query (64), then the state query (1).
    std::vector<StatusCommand> getStatusCommands() const override;
    // An answer without a "Request" element changes nothing; otherwise the status reads online,
    // 64 takes the identification from "Enq"/"value" and 1 adds 4 for "paperEnd" and 3 for
    // "coverOpen". Throws on text that is not XML and on an identification answer without "Enq".
    PrinterStatus& updateStatus(const StatusCommand& command, PrinterStatus& status,
                                const StatusReply& reply) override;
    // Removes what the default pattern matches and keeps the first 48 characters.
    std::string sanitizeText(std::string_view text) const override;
    std::string sanitizeText(std::string_view text, int maxLength) const;

    // A Service document of the commands, one "<cmd>" line each, written as given.
    static std::string document(const std::vector<std::string>& commands);
    static const std::vector<std::string>& documentHeader();
    static const std::vector<std::string>& documentFooter();
};

}  // namespace km
