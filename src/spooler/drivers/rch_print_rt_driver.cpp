/*
 * Builds XML command documents for RCH printers, reads their status replies and cuts text to the
 * line length. Two status requests are told apart by reference id: the identification reply fills
 * status.s, and the state reply adds codes for the conditions it reports. Replies are parsed
 * strictly, without the salvage steps of the Epson fiscal driver, so malformed XML surfaces as an
 * exception from the parser.
 */
#include "rch_print_rt_driver.h"

#include <stdexcept>

#include "foundation/logger.h"
#include "model/printing/printer_status.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/line_text.h"
#include "spooler/drivers/text_rules.h"
#include "spooler/platform/xml_document.h"

namespace km {

RCHPrintRTDriver::RCHPrintRTDriver(Printer p) : Driver(std::move(p)) {
    addFunctions({"SellItem(operator,qty,description,price,department)",
                  "SellItemAdjustment(operator,description,adjustmentType,amount)",
                  "SendPayment(operator,description,payment,paymentType,quantity)",
                  "BeginFiscalReceiptDocument()",
                  "EndFiscalReceiptDocument()",
                  "BeginFiscalReceipt(operator)",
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
                  "VoidRTBill(billZNumber,billNumber,billDate,rtSerial)",
                  "PrintDGFE(day,month,year,number)",
                  "DisplayText(text)"});
}

const std::vector<std::string>& RCHPrintRTDriver::documentHeader() {
    static const std::vector<std::string> lines{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<Service>"};
    return lines;
}

const std::vector<std::string>& RCHPrintRTDriver::documentFooter() {
    static const std::vector<std::string> lines{"</Service>"};
    return lines;
}

std::string RCHPrintRTDriver::document(const std::vector<std::string>& commands) {
    // Takes a copy, because the header is a shared static vector and lines are appended to it
    // here.
    std::vector<std::string> lines = documentHeader();
    // The commands are inserted as they are, so characters special to XML must already be escaped,
    // as in the texts of getStatusCommands.
    for (const std::string& c : commands) lines.push_back("<cmd>" + c + "</cmd>");
    // begin() and end() belong to the same vector only because documentFooter returns a reference
    // to its static; returned by value, they would come from two different temporaries.
    lines.insert(lines.end(), documentFooter().begin(), documentFooter().end());
    std::string text;
    // The break goes ahead of every line but the first, so the text has no trailing one. One
    // command gives four lines: declaration, opening Service, the command and closing Service.
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

std::vector<StatusCommand> RCHPrintRTDriver::getStatusCommands() const {
    return {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Service><cmd>&lt;&lt;/?m</cmd></Service>",
         kIdentification, 1},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Service><cmd>&lt;&lt;/?s</cmd></Service>", kState, 1},
    };
}

PrinterStatus& RCHPrintRTDriver::updateStatus(const StatusCommand& command, PrinterStatus& status,
                                              const StatusReply& reply) {
    if (!reply.fromStatusString) throw std::invalid_argument("Nessuna risposta testuale dalla stampante");
    const XmlDocument document = XmlDocument::parse(*reply.fromStatusString);
    const std::vector<XmlElement> requests = document.findAll("Request");
    // A document without a Request element leaves the status untouched, whereas the Epson reader
    // sets code 1 when its response element is absent.
    if (requests.empty()) return status;
    // Assigned before the reply is examined further, so the value stays even if the missing Enq
    // below throws.
    status.f = {1};
    Logging::logger().d(
        [&] { return "Got a valid response from printer:" + logExcerpt(XmlElement::listText(requests)); });
    if (command.referenceId == kIdentification) {
        const std::optional<XmlElement> enq = document.findFirst("Enq");
        if (!enq) {
            Logging::logger().d("Invalid status response from printer: " +
                                logExcerpt(XmlElement::listText(requests)));
            throw std::runtime_error("Missing response tag in reply: " + XmlElement::listText(requests));
        }
        // Without a value child, status.s keeps what it had.
        if (!enq->children("value").empty()) status.s = enq->findAll("value").front().text();
    } else if (command.referenceId == kState) {
        // Only the direct children of the first Request are looked at, and only the exact text "1"
        // counts. With paperEnd and coverOpen both at "1", codes 4 and 3 are both added; other
        // names are ignored.
        for (const XmlElement& child : requests.front().children()) {
            const std::string name = child.name();
            if (name == "paperEnd" && child.text() == "1") status.addCode(4);
            if (name == "coverOpen" && child.text() == "1") status.addCode(3);
        }
    }
    return status;
}

std::string RCHPrintRTDriver::sanitizeText(std::string_view text) const {
    return sanitizeText(text, kLineLength);
}

std::string RCHPrintRTDriver::sanitizeText(std::string_view text, int maxLength) const {
    // Removal comes before the cut, so characters that are dropped do not use up the limit. With a
    // limit of 5 and one rejected character among the first five, the result still has five
    // characters if the text is long enough. Unlike epsonSanitizedText, no accent folding takes
    // place first.
    return LineText::firstCharacters(TextRules::removeDefaultPattern(text), maxLength);
}

}  // namespace km
