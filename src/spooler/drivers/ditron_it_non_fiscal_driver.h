#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spooler/drivers/driver.h"

namespace km {

class DitronITDriver;

// Ditron printers used for non-fiscal documents (type "Ditron IT Non Fiscal ( REST )"). Status and
// text rule are those of the fiscal driver of the same printer; printed text becomes Ditron
// non-fiscal line commands ("NOFIS RIGA='...'"), one per printed row, gathered in `rows`.
class DitronITNonFiscalDriver : public Driver, public HasPrinterStatus {
  public:
    explicit DitronITNonFiscalDriver(Printer printer);
    ~DitronITNonFiscalDriver() override;

    std::vector<StatusCommand> getStatusCommands() const override;
    PrinterStatus& updateStatus(const StatusCommand& command, PrinterStatus& status,
                                const StatusReply& reply) override;
    std::string sanitizeText(std::string_view text) const override;

    // Appends the first argument, cleaned by the text rule, to the line being built; nothing is
    // encoded or sent.
    void Print(QByteArray& builder, const Arguments& arguments) override;
    // Ends the line being built: its command rows go to `rows`.
    void Lf(QByteArray& builder, const Arguments& arguments) override;

    // Ends the line being built and gives its command rows (also appended to `rows`). An empty line
    // still gives one command.
    std::vector<std::string> flushLine();
    // Centres the following non-empty lines while on (off at creation).
    void setCenterMode(bool on) { _centerMode = on; }

    // 32 characters with the printer's flag "print_width_58", else 41.
    int lineWidth() const;
    // One row when the text fits; a text too long only because of blanks before its last word
    // gets that word at the right margin; otherwise the words before the last one (cut to the
    // width) and the last word right-aligned.
    static std::vector<std::string> fitRow(std::string_view text, int width);
    // (width - length) / 2 blanks in front of a shorter text; a longer one as it is.
    static std::string centerText(std::string_view text, int width);

    // The command texts made so far, in order.
    std::vector<std::string> rows;
    // The text of the line being built.
    std::string lineBuffer;

  private:
    DitronITDriver& statusDriver() const;

    mutable std::unique_ptr<DitronITDriver> _statusDriver;
    bool _centerMode = false;
};

}  // namespace km
