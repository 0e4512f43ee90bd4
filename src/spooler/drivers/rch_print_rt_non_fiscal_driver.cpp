/*
 * Builds RCH line commands from print calls: Print gathers cleaned text in one pending line and Lf
 * turns that line into a row, so text after the last Lf is in no row. Neither writes to the byte
 * builder it is given. Status work and text cleaning go to an inner fiscal driver.
 */
#include "rch_print_rt_non_fiscal_driver.h"

#include <utility>

#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/line_text.h"
#include "spooler/drivers/text_rules.h"

namespace km {

RCHPrintRTNonFiscalDriver::RCHPrintRTNonFiscalDriver(Printer p) : Driver(std::move(p)) {
    addFunctions({"Print(what)", "Lf()", "Center(text)", "CenterMode(onoff)", "FontSize(w,h)",
                  "PrintBarcode(text)", "PrintQR(text)", "OpenCashBox()", "Bold(onoff)",
                  "PrintImage(image,size,alignment)", "PaperCut(mode)", "Underline(onoff)", "Reverse(onoff)",
                  "CodePage(code)", "SelectVariantColor()", "DeselectVariantColor()"});
}

RCHPrintRTNonFiscalDriver::~RCHPrintRTNonFiscalDriver() = default;

RCHPrintRTDriver& RCHPrintRTNonFiscalDriver::statusDriver() const {
    // Built on first use from const methods too, hence the mutable member.
    if (!_statusDriver) _statusDriver = std::make_unique<RCHPrintRTDriver>(printer);
    return *_statusDriver;
}

std::vector<StatusCommand> RCHPrintRTNonFiscalDriver::getStatusCommands() const {
    return statusDriver().getStatusCommands();
}

PrinterStatus& RCHPrintRTNonFiscalDriver::updateStatus(const StatusCommand& command, PrinterStatus& status,
                                                       const StatusReply& reply) {
    return statusDriver().updateStatus(command, status, reply);
}

std::string RCHPrintRTNonFiscalDriver::sanitizeText(std::string_view text) const {
    // Folding comes first because the fiscal cleaning drops accented letters: "caffè" becomes
    // "caffe", not "caff".
    return statusDriver().sanitizeText(TextRules::foldAccents(text));
}

void RCHPrintRTNonFiscalDriver::Print(QByteArray&, const Arguments& arguments) {
    const std::string what = arguments.empty() ? std::string() : json::textForm(arguments.front());
    // The 48-character cut applies to each call, so several calls can make a longer line; Lf cuts
    // it again.
    _line += sanitizeText(what);
}

void RCHPrintRTNonFiscalDriver::Lf(QByteArray&, const Arguments&) {
    constexpr int width = RCHPrintRTDriver::kLineLength;
    std::string text = std::exchange(_line, std::string());
    // With style on, a text line sets the flag, the next empty Lf clears it and adds no row, and a
    // second empty Lf adds one.
    if (text.empty() && skipNextEmptyLine) {
        skipNextEmptyLine = false;
        return;
    }
    if (centerMode) text = LineText::centred(text, width, width - 1);
    skipNextEmptyLine = style;
    text = LineText::firstCharacters(LineText::replaceTotalWord(text, "T0TALE"), width);
    if (text.empty())
        _rows.push_back("=\"/( )");
    else
        _rows.push_back("=\"/(" + text + (style ? ")/*2" : ")"));
}

}  // namespace km
