#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spooler/drivers/rch_print_rt_driver.h"

namespace km {

// An RCH fiscal printer used for non-fiscal prints (type "RCH Print! RT Non Fiscal"): the status
// work and the line length are its fiscal driver's, each line becomes one print command.
class RCHPrintRTNonFiscalDriver : public Driver, public HasPrinterStatus {
  public:
    explicit RCHPrintRTNonFiscalDriver(Printer printer);
    ~RCHPrintRTNonFiscalDriver() override;

    std::vector<StatusCommand> getStatusCommands() const override;
    PrinterStatus& updateStatus(const StatusCommand& command, PrinterStatus& status,
                                const StatusReply& reply) override;
    // Folds the accented letters, then cleans and cuts the text as the fiscal driver does.
    std::string sanitizeText(std::string_view text) const override;

    // Adds the cleaned text of the first argument to the current line.
    void Print(QByteArray& builder, const Arguments& arguments) override;
    // Ends the current line as one command of the document's rows.
    void Lf(QByteArray& builder, const Arguments& arguments) override;

    // The commands made so far, in order.
    const std::vector<std::string>& dataRows() const { return _rows; }

    // The style switch ends the lines with "/*2" and makes the next empty line vanish.
    bool style = false;
    bool centerMode = false;
    bool skipNextEmptyLine = false;

  private:
    RCHPrintRTDriver& statusDriver() const;

    mutable std::unique_ptr<RCHPrintRTDriver> _statusDriver;
    std::string _line;
    std::vector<std::string> _rows;
};

}  // namespace km
