/*
 * Collects printed text in a line buffer and turns finished lines into printNormal elements. Print
 * only fills the buffer; Lf empties it, centres and escapes the text and writes to the builder, so
 * text without a closing Lf does not reach the output. The style switches are read in Lf and hold
 * for the whole line, whatever they were during Print. Status and text cleaning come from the
 * functions shared with the fiscal driver.
 */
#include "epson_fp_non_fiscal_driver.h"

#include <utility>

#include <boost/json/value.hpp>

#include <QString>

#include "foundation/json.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/epson_fp_driver.h"
#include "spooler/drivers/line_text.h"

namespace km {

namespace {

constexpr int kLineWidth = 46;

}  // namespace

EpsonFPNonFiscalDriver::EpsonFPNonFiscalDriver(Printer p) : Driver(std::move(p)) {
    addFunctions({"Print(what)", "Lf()", "Bold(onoff)", "Center(text)", "CenterMode(onoff)", "FontSize(w,h)",
                  "PrintBarcode(text)", "PrintQR(text)", "PrintImage(image,size,alignment)", "OpenCashBox()",
                  "PaperCut(mode)", "Underline(onoff)", "Reverse(onoff)", "CodePage(code)",
                  "SelectVariantColor()", "DeselectVariantColor()"});
}

std::vector<StatusCommand> EpsonFPNonFiscalDriver::getStatusCommands() const {
    return {epsonStatusCommand()};
}

PrinterStatus& EpsonFPNonFiscalDriver::updateStatus(const StatusCommand& command, PrinterStatus& status,
                                                    const StatusReply& reply) {
    return readEpsonStatusReply(printer, command, status, reply, false);
}

std::string EpsonFPNonFiscalDriver::sanitizeText(std::string_view text) const {
    return epsonSanitizedText(text);
}

void EpsonFPNonFiscalDriver::Print(QByteArray&, const Arguments& arguments) {
    const std::string what = arguments.empty() ? std::string() : json::textForm(arguments.front());
    _line += sanitizeText(what);
}

void EpsonFPNonFiscalDriver::Lf(QByteArray& builder, const Arguments&) {
    std::string text = std::exchange(_line, std::string());
    if (text.empty() && _skipEmptyLine) {
        _skipEmptyLine = false;
        return;
    }
    // Centring comes before escaping so that an ampersand counts as one character, not five. A
    // line of 40 characters gets (46 - 40) / 2 = 3 blanks.
    if (centerMode) text = LineText::centred(text, kLineWidth, kLineWidth - 1);
    // Set again after every written line, even an empty one: with secondStyle on, a text line and
    // three empty ones give the text, a skip, an empty element and a skip.
    _skipEmptyLine = secondStyle;
    const char font = firstStyle ? (secondStyle ? '4' : '2') : (secondStyle ? '3' : '1');
    const std::string element = "<printNormal operator=\"1\" font=\"" + std::string(1, font) + "\" data=\"" +
                                LineText::escapeXml(text) + "\" />\n";
    builder.append(element.data(), qsizetype(element.size()));
}

}  // namespace km
