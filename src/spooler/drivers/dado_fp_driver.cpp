/*
 * Asks the printer for its status with one short text command and takes the identification out of
 * the slash-separated reply. updateStatus splits the reply with fields and checks the count before
 * it touches the status. Print and Lf are inherited from Driver, so printed text passes through
 * the sanitizeText defined here before it is encoded.
 */
#include "dado_fp_driver.h"

#include <stdexcept>

#include <QString>

#include "foundation/logger.h"
#include "model/printing/printer_status.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/text_rules.h"

namespace km {

DadoFPDriver::DadoFPDriver(Printer p) : Driver(std::move(p)) {
    addFunctions({"SellItem(operator,qty,description,price,department)",
                  "SellItemAdjustment(operator,description,adjustmentType,amount,sellDepartment)",
                  "SendPayment(operator,description,payment,paymentType,quantity)",
                  "BeginFiscalReceiptDocument()",
                  "EndFiscalReceiptDocument()",
                  "BeginFiscalReceipt(operator)",
                  "BeginVoidDocument(operator,billZNumber,billNumber,date,serial)",
                  "EndFiscalReceipt(operator)",
                  "SendSubtotalDiscount(operator,description,amount)",
                  "SetCustomerData(operator,fiscalCode,vatCode)",
                  "LotteryCode(operator,lotteryCode)",
                  "PrintZReport(operator)",
                  "PrintXReport(operator)",
                  "PrintRecMessage(operator,messageType,index,message)",
                  "PrintDuplicate()",
                  "BeginPrinterCommand()",
                  "EndPrinterCommand()",
                  "OpenCashBox()",
                  "PrintContentByNumber(type,day,month,year,number)",
                  "DisplayText(text)"});
}

// Gives one field more than there are slashes and keeps the empty ones, so positions stay fixed:
// "a//b" gives "a", "" and "b", and an empty answer gives one empty field.
std::vector<std::string> DadoFPDriver::fields(std::string_view answer) {
    std::vector<std::string> out;
    for (;;) {
        const auto slash = answer.find('/');
        out.emplace_back(answer.substr(0, slash));
        // Must come before the prefix is removed: npos + 1 wraps to 0, so without this return the
        // last field would be added forever.
        if (slash == std::string_view::npos) return out;
        answer.remove_prefix(slash + 1);
    }
}

std::vector<StatusCommand> DadoFPDriver::getStatusCommands() const {
    return {{"a\r\n", kStatusQuery, 1}};
}

PrinterStatus& DadoFPDriver::updateStatus(const StatusCommand& command, PrinterStatus& status,
                                          const StatusReply& reply) {
    if (reply.fromStatusString && !reply.fromStatusString->empty()) {
        const std::string& answer = *reply.fromStatusString;
        // Logged ahead of the field check, so an answer that fails it has already been handed to
        // the logger.
        Logging::logger().d("DadoFPDriver - Got a valid response from printer:" + logExcerpt(answer));
        const std::vector<std::string> parts = fields(answer);
        if (command.referenceId == kStatusQuery) {
            // Guards the access to parts[3]. Fields after the fourth are ignored: "x/y/z/123/q"
            // gives "123", while "x/y/z" has three fields and throws with the status still
            // unchanged.
            if (parts.size() < 4)
                throw std::runtime_error("DadoFPDriver - Error decoding status: the answer has " +
                                         std::to_string(parts.size()) + " fields, not 4");
            status.s = parts[3];
        }
    }
    status.f = {1};
    return status;
}

std::string DadoFPDriver::sanitizeText(std::string_view text) const {
    // Folding has to come first, because the default pattern removes accented letters: the other
    // way round, "è" would be lost instead of becoming "e".
    QString s = QString::fromStdString(TextRules::removeDefaultPattern(TextRules::foldAccents(text)));
    // Slashes go before the word is replaced, so "TOT/ALE" first closes up to "TOTALE" and then
    // becomes "TOT." as well.
    s.remove(QLatin1Char('/'));
    // Matches inside longer words too: "SUBTOTALE" becomes "SUBTOT.", while "Totale" stays as it
    // is.
    s.replace(QLatin1String("TOTALE"), QLatin1String("TOT."));
    return s.toStdString();
}

}  // namespace km
