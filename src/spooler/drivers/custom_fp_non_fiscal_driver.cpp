/*
 * Gathers printed text in a line buffer and, when the line ends, appends it to the builder as one
 * XML element. Print leaves the builder alone, so text that no Lf follows never reaches it. The
 * style flags are read only in Lf and therefore apply to the whole line, whichever Print call they
 * were set before. Status calls go to a CustomFPDriver made for the same printer.
 */
#include "custom_fp_non_fiscal_driver.h"

#include <utility>

#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/line_text.h"
#include "spooler/drivers/text_rules.h"

namespace km {

CustomFPNonFiscalDriver::CustomFPNonFiscalDriver(Printer p) : Driver(std::move(p)) {
    addFunctions({"Print(what)", "Lf()", "Bold(onoff)", "Center(text)", "CenterMode(onoff)", "FontSize(w,h)",
                  "PrintBarcode(text)", "PrintQR(text)", "OpenCashBox()", "PrintImage(image,size,alignment)",
                  "PaperCut(mode)", "Underline(onoff)", "Reverse(onoff)", "CodePage(code)",
                  "SelectVariantColor()", "DeselectVariantColor()"});
}

CustomFPNonFiscalDriver::~CustomFPNonFiscalDriver() = default;

CustomFPDriver& CustomFPNonFiscalDriver::statusDriver() const {
    // Made on the first status call and kept for later ones; the member is mutable because const
    // methods get here too.
    if (!_statusDriver) _statusDriver = std::make_unique<CustomFPDriver>(printer);
    return *_statusDriver;
}

std::vector<StatusCommand> CustomFPNonFiscalDriver::getStatusCommands() const {
    return statusDriver().getStatusCommands();
}

PrinterStatus& CustomFPNonFiscalDriver::updateStatus(const StatusCommand& command, PrinterStatus& status,
                                                     const StatusReply& reply) {
    return statusDriver().updateStatus(command, status, reply);
}

std::string CustomFPNonFiscalDriver::sanitizeText(std::string_view text) const {
    return TextRules::removeDefaultPattern(TextRules::foldAccents(text));
}

void CustomFPNonFiscalDriver::Print(QByteArray&, const Arguments& arguments) {
    const std::string what = arguments.empty() ? std::string() : json::textForm(arguments.front());
    _line += sanitizeText(what);
}

void CustomFPNonFiscalDriver::Lf(QByteArray& builder, const Arguments&) {
    // Takes the text and empties the buffer in one step, so the next line starts clean even on the
    // early return below.
    std::string text = std::exchange(_line, std::string());
    if (text.empty() && skipNextEmptyLine) {
        // Clearing the flag limits the effect to one empty line.
        skipNextEmptyLine = false;
        return;
    }
    if (centerMode) text = LineText::centred(text, kLineWidth, kLineWidth - 1);
    // Set again by each line that is not skipped. With secondStyle on, a text line makes the next
    // empty line vanish, a second empty line gives a feed and arms the flag again, and a third
    // vanishes. A line ended with secondStyle off disarms it.
    skipNextEmptyLine = secondStyle;
    std::string line;
    if (text.empty()) {
        line = "<feed rows=\"1\"></feed>\n";
    } else {
        // The order matters: the cut comes after the replacement, so it limits the final wording,
        // and before the escaping, so an entity such as "&amp;" is neither split nor counted as
        // five characters.
        text = LineText::firstCharacters(LineText::replaceTotalWord(text, "TOT.  "), kMaxLine);
        // The second style wins when both are on.
        const char* font = secondStyle ? "4" : firstStyle ? "2" : "1";
        // Appended piece by piece: g++ 12 warns falsely on one long chain of temporaries.
        line = "<printNormal font=\"";
        line += font;
        line += "\" data=\"";
        line += LineText::escapeXml(text);
        line += "\"></printNormal>\n";
    }
    builder += QByteArray(line.data(), qsizetype(line.size()));
}

}  // namespace km
