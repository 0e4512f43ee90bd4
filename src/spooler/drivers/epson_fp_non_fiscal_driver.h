#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "spooler/drivers/driver.h"

namespace km {

// Epson fiscal printers used for non-fiscal prints (type "Epson FP Non Fiscal"). The status is
// read as by the fiscal driver; text is gathered line by line into printNormal elements.
class EpsonFPNonFiscalDriver : public Driver, public HasPrinterStatus {
  public:
    explicit EpsonFPNonFiscalDriver(Printer printer);

    std::vector<StatusCommand> getStatusCommands() const override;
    PrinterStatus& updateStatus(const StatusCommand& command, PrinterStatus& status,
                                const StatusReply& reply) override;
    std::string sanitizeText(std::string_view text) const override;

    // Adds the cleaned text of the first argument to the current line; the builder is untouched.
    void Print(QByteArray& builder, const Arguments& arguments) override;
    // Ends the current line: appends its printNormal element and a line break, in UTF-8.
    void Lf(QByteArray& builder, const Arguments& arguments) override;

    // The switches that choose a line's font: "1" with neither, "2" with the first, "3" with the
    // second, "4" with both. After a line printed with the second, one empty line is skipped.
    bool firstStyle = false;
    bool secondStyle = false;
    // Lines shorter than 46 characters are centred.
    bool centerMode = false;
    bool skipNextEmptyLine() const { return _skipEmptyLine; }
    const std::string& lineBuffer() const { return _line; }

  private:
    std::string _line;
    bool _skipEmptyLine = false;
};

}  // namespace km
