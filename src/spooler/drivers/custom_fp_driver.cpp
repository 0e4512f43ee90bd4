/*
 * Builds the XML requests for a fiscal printer and folds the XML replies into a PrinterStatus.
 * getStatusCommands wraps two query elements with commandDocument, and each command carries a
 * reference id that updateStatus later uses to choose which element to look for. Both replies are
 * meant to go through the same PrinterStatus, state reply first, because the fiscal error found in
 * the first travels to the second only inside that object.
 */
#include "custom_fp_driver.h"

#include <stdexcept>

#include "foundation/logger.h"
#include "model/printing/printer_status.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/text_rules.h"
#include "spooler/platform/xml_document.h"

namespace km {

namespace {

constexpr std::int64_t kFiscalError = 7;

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Returns the exception instead of throwing it, so the throw stays visible at the place where the
// tag was missed.
std::runtime_error missingTag(const std::vector<XmlElement>& elements) {
    return std::runtime_error("Missing response tag in reply: " + XmlElement::listText(elements));
}

}  // namespace

CustomFPDriver::CustomFPDriver(Printer p) : Driver(std::move(p)) {
    addFunctions(
        {"SellItem(operator,qty,description,price,department)",
         "SellItemAdjustment(operator,description,adjustmentType,amount)",
         "SendPayment(operator,description,payment,paymentType,quantity)", "BeginFiscalReceiptDocument()",
         "EndFiscalReceiptDocument()", "BeginFiscalReceipt(operator)", "EndFiscalReceipt(operator)",
         "SendSubtotalDiscount(operator,description,amount)", "SetCustomerData(operator,fiscalCode,vatCode)",
         "LotteryCode(operator,lotteryCode)", "PrintZReport(operator)", "PrintXReport(operator)",
         "PrintRecMessage(operator,messageType,index,message)", "PrintDuplicate()", "BeginPrinterCommand()",
         "EndPrinterCommand()", "OpenCashBox()", "BeginRtDocAnnulment(docZ,docNumber,docDate)",
         "DisplayText(text)"});
}

std::string CustomFPDriver::commandDocument(std::string_view element) {
    // Appended piece by piece: g++ 12 warns falsely on one long chain of temporaries.
    std::string text = kDeclaration;
    text += "\n\n        <printerCommand>\n\n          ";
    // The element goes in as given, with no escaping, so the caller must pass well-formed XML.
    text += element;
    text += "\n        </printerCommand>\n\n    ";
    return text;
}

std::string CustomFPDriver::resetDocument() {
    return commandDocument("<resetPrinter/>\n");
}

std::vector<StatusCommand> CustomFPDriver::getStatusCommands() const {
    return {
        {commandDocument("<queryPrinterStatus />"), kStatusQuery, 1},
        {commandDocument("<getInfo />"), kInfoQuery, 1},
    };
}

PrinterStatus& CustomFPDriver::updateStatus(const StatusCommand& command, PrinterStatus& status,
                                            const StatusReply& reply) {
    // Every throw in this method comes before the first write to status, so a rejected reply
    // leaves the status as it was. Keep new checks above those writes.
    if (!reply.fromStatusString) throw std::invalid_argument("Nessuna risposta testuale dalla stampante");
    const XmlDocument document = XmlDocument::parse(*reply.fromStatusString);
    std::string elementName;
    if (command.referenceId == kStatusQuery)
        elementName = "response";
    else if (command.referenceId == kInfoQuery)
        elementName = "infoResp";
    else
        throw std::invalid_argument("Unknown command reference id: " + std::to_string(command.referenceId));

    // Has to be read before status.f is reset below. If the state reply left codes 1 and 7, the
    // information reply finds 7 here, resets the codes to 1 and adds 7 again. A state reply starts
    // from false, so an old error does not outlive a new state that begins with "0".
    bool fiscalError = command.referenceId == kInfoQuery && status.hasCode(kFiscalError);
    const std::vector<XmlElement> elements = document.findAll(elementName);
    if (!elements.empty()) {
        Logging::logger().d([&] {
            return "Got a valid response from printer:" + logExcerpt(XmlElement::listText(elements));
        });
        const XmlElement& first = elements.front();
        const std::optional<std::string> success = first.attribute("success");
        if (!success) throw missingTag(elements);
        // The comparison is exact: "TRUE" or "1" counts as a failure too.
        if (*success != "true")
            throw std::runtime_error("Error from printer: " + XmlElement::listText(elements));
        if (command.referenceId == kStatusQuery) {
            const std::optional<XmlElement> state = document.findFirst("fpStatus");
            if (!state) throw missingTag(elements);
            // Only the first character decides: "01" means no error, "10" means an error, and an
            // empty text is also an error because it does not start with "0".
            fiscalError = !state->text().starts_with('0');
        } else {
            const std::optional<XmlElement> serial = document.findFirst("serialNumber");
            if (!serial) throw missingTag(elements);
            status.s = serial->text();
        }
    }
    // Replaces the whole code list, so apart from the fiscal error carried in the local flag no
    // earlier code survives.
    status.f = {1};
    if (fiscalError) status.addCode(kFiscalError);
    return status;
}

std::string CustomFPDriver::sanitizeText(std::string_view text) const {
    return TextRules::removeDefaultPattern(text);
}

}  // namespace km
