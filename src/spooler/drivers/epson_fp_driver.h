#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spooler/drivers/driver.h"

namespace km {

class XmlDocument;

// Epson fiscal printers reached through their XML web service (type "Epson FP"). Documents come
// rendered by the server; the driver reads the printer's status, cleans text, and reads the
// printer's replies for the follow-up requests of a delivery.
class EpsonFPDriver : public Driver, public HasPrinterStatus {
  public:
    explicit EpsonFPDriver(Printer printer);

    // One request: direct I/O 3217 with data "01", reference 64.
    std::vector<StatusCommand> getStatusCommands() const override;
    // Reads fromStatusString; throws std::runtime_error when there is none, when the reply cannot
    // be read, when the printer reports a failure or when the status elements are missing.
    PrinterStatus& updateStatus(const StatusCommand& command, PrinterStatus& status,
                                const StatusReply& reply) override;
    // Accents folded, then every character outside the default pattern removed.
    std::string sanitizeText(std::string_view text) const override;

    // The printer's reply as a document. A malformed reply is salvaged from its last XML
    // declaration, else from its last "response" element; throws XmlError when neither reads.
    static XmlDocument parseResponseDocument(std::string_view text);
    // The SOAP request of the status command with `body` in place of its directIO element.
    static std::string makeStatusRequestCommand(std::string_view body);
    // "number" and "znumber" (both or neither) and "dematerializedBillUrl", as far as the reply
    // holds them. Never throws.
    static std::map<std::string, std::string> extractBillNumbers(std::string_view reply);
    // The address of a bill's electronic copy in the reply to direct I/O 9226; none when the
    // printer gives none or the reply cannot be read. Never throws.
    static std::optional<std::string> extractDematerializedBillUrl(std::string_view reply);

    // The lines that open and close an Epson document, to be joined with line breaks.
    static const std::vector<std::string>& documentHeader();
    static const std::vector<std::string>& documentFooter();
};

// The status reading shared by both Epson fiscal-printer drivers; `logStatusText` adds the log
// line of the printer status text.
PrinterStatus& readEpsonStatusReply(const Printer& printer, const StatusCommand& command,
                                    PrinterStatus& status, const StatusReply& reply, bool logStatusText);
// The status command of both Epson fiscal-printer drivers.
StatusCommand epsonStatusCommand();
// The text rule of both Epson fiscal-printer drivers.
std::string epsonSanitizedText(std::string_view text);

}  // namespace km
