#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spooler/drivers/custom_fp_driver.h"

namespace km {

// A Custom fiscal printer used for non-fiscal prints (type "Custom FP Non Fiscal"): the status
// work is its fiscal driver's, the text goes out as one XML print element per line.
class CustomFPNonFiscalDriver : public Driver, public HasPrinterStatus {
  public:
    explicit CustomFPNonFiscalDriver(Printer printer);
    ~CustomFPNonFiscalDriver() override;

    std::vector<StatusCommand> getStatusCommands() const override;
    PrinterStatus& updateStatus(const StatusCommand& command, PrinterStatus& status,
                                const StatusReply& reply) override;
    // Folds the accented letters, then removes what the default pattern matches.
    std::string sanitizeText(std::string_view text) const override;

    // Adds the cleaned text of the first argument to the current line.
    void Print(QByteArray& builder, const Arguments& arguments) override;
    // Ends the current line: one "printNormal" element (or a "feed" for an empty line), in UTF-8.
    void Lf(QByteArray& builder, const Arguments& arguments) override;

    // The style of the lines still to end: the first switch chooses font 2, the second font 4 and
    // makes the next empty line vanish.
    bool firstStyle = false;
    bool secondStyle = false;
    bool centerMode = false;
    bool skipNextEmptyLine = false;

    static constexpr int kLineWidth = 46;
    static constexpr int kMaxLine = 66;

  private:
    CustomFPDriver& statusDriver() const;

    mutable std::unique_ptr<CustomFPDriver> _statusDriver;
    std::string _line;
};

}  // namespace km
