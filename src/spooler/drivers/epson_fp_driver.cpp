/*
 * Exchanges XML with Epson fiscal printers: it builds the SOAP status request and picks values out
 * of the replies. Reply texts go through parseResponseDocument, which copes with stray text around
 * the XML, and the callers then look elements up by name. The status path reports trouble by
 * throwing, while the two extract functions swallow exceptions and return what they have or
 * nothing. The free functions are also called by the non-fiscal Epson driver, so a change to them
 * alters both drivers.
 */
#include "epson_fp_driver.h"

#include <cctype>
#include <stdexcept>

#include <QString>

#include "foundation/logger.h"
#include "model/printing/printer_status.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/text_rules.h"
#include "spooler/platform/xml_document.h"

namespace km {

namespace {

// Ties request and reply together: epsonStatusCommand hands it out, and readEpsonStatusReply reads
// the status elements only for a command that carries it.
constexpr std::int64_t kStatusReference = 64;

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="utf-8"?>)";
constexpr std::string_view kEnvelope =
    R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/">)";
constexpr std::string_view kStatusBody = R"(<directIO command="3217" data="01" />)";

bool isWordCharacter(char c) {
    // std::isalnum is undefined for negative values, which a plain char can hold for the bytes of
    // non-ASCII UTF-8 text.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The last "response" element of a text as the pattern
// <response\b[^>]*/>|<response\b[^>]*>[\s\S]*?</response> finds it: matches taken from left to
// right, each search going on after the previous match. Written out, so that no input can make a
// regular-expression engine recurse without bound.
std::optional<std::string_view> lastResponseElement(std::string_view text) {
    constexpr std::string_view open = "<response";
    constexpr std::string_view close = "</response>";
    std::optional<std::string_view> last;
    std::size_t from = 0;
    while ((from = text.find(open, from)) != std::string_view::npos) {
        const std::size_t afterName = from + open.size();
        // The element name must end here. In a responseData element the next character is D, a
        // word character, so the search moves on instead of taking it for a response.
        if (afterName >= text.size() || isWordCharacter(text[afterName])) {
            ++from;
            continue;
        }
        const std::size_t tagEnd = text.find('>', afterName);
        // With no closing bracket after this point, no later start could be completed either, so
        // the search ends with what it has.
        if (tagEnd == std::string_view::npos) break;
        std::size_t end = std::string_view::npos;
        // tagEnd is at least afterName, so tagEnd - 1 stays inside the tag. A slash there means
        // the element closes itself; otherwise the first closing tag that follows ends it.
        if (text[tagEnd - 1] == '/') {
            end = tagEnd + 1;
        } else if (const std::size_t closing = text.find(close, tagEnd + 1);
                   closing != std::string_view::npos) {
            end = closing + close.size();
        }
        if (end == std::string_view::npos) {
            // An element that never closes is stepped over by one character, so that a
            // self-closing one further on can still match.
            ++from;
            continue;
        }
        // The view points into the caller's text, which has to outlive it.
        last = text.substr(from, end - from);
        from = end;
    }
    return last;
}

// The characters of a text, as a person counts them.
std::u32string characters(std::string_view text) {
    // Gives one entry per code point, so the fixed positions in extractDematerializedBillUrl do
    // not shift when a character takes several UTF-8 bytes.
    const QList<uint> points = QString::fromUtf8(text.data(), qsizetype(text.size())).toUcs4();
    return std::u32string(points.begin(), points.end());
}

std::string utf8(std::u32string_view text) {
    return QString::fromUcs4(text.data(), qsizetype(text.size())).toStdString();
}

std::string trimmed(std::string text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

std::string firstText(const XmlDocument& document, std::string_view name) {
    const auto element = document.findFirst(name);
    if (!element) throw std::runtime_error("no " + std::string(name) + " element");
    return element->text();
}

void setCodes(PrinterStatus& status, std::initializer_list<std::int64_t> codes) {
    status.f.clear();
    for (const std::int64_t code : codes) status.addCode(code);
}

}  // namespace

StatusCommand epsonStatusCommand() {
    return {EpsonFPDriver::makeStatusRequestCommand(kStatusBody), kStatusReference, 1};
}

std::string epsonSanitizedText(std::string_view text) {
    // Folding has to come first: the removal would otherwise drop an accented letter that the
    // pattern rejects before its base letter could be kept.
    return TextRules::removeDefaultPattern(TextRules::foldAccents(text));
}

PrinterStatus& readEpsonStatusReply(const Printer& printer, const StatusCommand& command,
                                    PrinterStatus& status, const StatusReply& reply, bool logStatusText) {
    if (!reply.fromStatusString) throw std::runtime_error("No reply text from printer");
    const XmlDocument document = EpsonFPDriver::parseResponseDocument(*reply.fromStatusString);
    const std::vector<XmlElement> responses = document.findAll("response");
    // A readable document without a response element counts as code 1, not as a failure.
    if (responses.empty()) {
        setCodes(status, {1});
        return status;
    }
    const std::string collected = XmlElement::listText(responses);
    MorvexLogger& log = Logging::logger();
    log.d("Got a valid response from printer:");
    log.d(collected);
    const std::string missing = "Missing response tag in reply: " + collected;
    const std::optional<std::string> success = responses.front().attribute("success");
    if (!success) throw std::runtime_error(missing);
    // Only the first response element is asked, and the comparison is exact: TRUE or 1 is an error
    // here.
    if (*success != "true") throw std::runtime_error("Error from printer: " + collected);
    // For other commands only the success of the reply is checked; the status stays as it was.
    if (command.referenceId != kStatusReference) return status;

    std::string statusText;
    // Both elements are required. A missing responseData throws before the assignment, so status.s
    // then keeps its old value, and the handler swaps the short message for one that carries the
    // text of the response elements.
    try {
        statusText = firstText(document, "printerStatus");
        status.s = firstText(document, "responseData");
    } catch (const std::runtime_error&) {
        throw std::runtime_error(missing);
    }
    if (logStatusText) log.d("Printer status text: " + statusText);
    // front() on an empty string is undefined, so this check must stay ahead of the switch. By now
    // status.s has already been replaced.
    if (statusText.empty()) throw std::runtime_error(missing);
    // The first character alone decides. A text of "20" gives code 5, plus 2 when the flag f5 is
    // set or 1 when it is not; a character without its own case gives 2.
    switch (statusText.front()) {
        case '0':
            setCodes(status, {1});
            break;
        case '2':
            // Paper near its end: offline only where the printer is set to take it so.
            setCodes(status, {5, printer.checkBoolFlag("f5") ? 2 : 1});
            break;
        case '3':
            setCodes(status, {2, 4});
            break;
        default:
            setCodes(status, {2});
            break;
    }
    return status;
}

EpsonFPDriver::EpsonFPDriver(Printer p) : Driver(std::move(p)) {
    addFunctions({"SellItem(operator,qty,description,price,department)",
                  "SellItemAdjustment(operator,description,adjustmentType,amount, justification, department)",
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
                  "DematerializedBill(operator,type,print,value)",
                  "PrintContentByNumber(type,day,month,year,number)",
                  "DisplayText(text)"});
}

std::vector<StatusCommand> EpsonFPDriver::getStatusCommands() const {
    return {epsonStatusCommand()};
}

PrinterStatus& EpsonFPDriver::updateStatus(const StatusCommand& command, PrinterStatus& status,
                                           const StatusReply& reply) {
    return readEpsonStatusReply(printer, command, status, reply, true);
}

std::string EpsonFPDriver::sanitizeText(std::string_view text) const {
    return epsonSanitizedText(text);
}

XmlDocument EpsonFPDriver::parseResponseDocument(std::string_view text) {
    try {
        return XmlDocument::parse(text);
    } catch (const XmlError&) {
        Logging::logger().w("Malformed response from printer, trying to salvage it: " + logExcerpt(text));
        const std::size_t declaration = text.rfind("<?xml");
        // At position 0 the cut would give back the whole text that has just failed. With 12
        // characters of junk ahead of the declaration, parsing restarts at position 12; if that
        // fails too, the response element is tried next.
        if (declaration != std::string_view::npos && declaration > 0) {
            try {
                return XmlDocument::parse(text.substr(declaration));
            } catch (const XmlError&) {
            }
        }
        const std::optional<std::string_view> response = lastResponseElement(text);
        // Rethrows the XmlError of the first attempt, since the inner handler has already
        // finished.
        if (!response) throw;
        return XmlDocument::parse(*response);
    }
}

std::string EpsonFPDriver::makeStatusRequestCommand(std::string_view body) {
    constexpr std::string_view line = "\n        ";
    std::string text(kDeclaration);
    // The parts are spelled as string_view because the braced list needs one common type and
    // kEnvelope already is one. The body goes in unescaped, so it must be well-formed XML itself.
    for (const std::string_view part :
         {kEnvelope, std::string_view("<soapenv:Body>"), std::string_view("<printerCommand>")})
        text.append(line).append(part);
    text.append("\n          ").append(body);
    for (const std::string_view part : {"</printerCommand>", "</soapenv:Body>", "</soapenv:Envelope>"})
        text.append(line).append(part);
    return text + "\n    ";
}

std::map<std::string, std::string> EpsonFPDriver::extractBillNumbers(std::string_view reply) {
    std::map<std::string, std::string> numbers;
    try {
        const XmlDocument document = parseResponseDocument(reply);
        if (document.findFirst("fiscalReceiptNumber")) {
            // Both values are read before either is stored. When zRepNumber is missing, firstText
            // throws, the map stays empty and the URL below is not looked up.
            std::string number = firstText(document, "fiscalReceiptNumber");
            std::string znumber = firstText(document, "zRepNumber");
            numbers["number"] = std::move(number);
            numbers["znumber"] = std::move(znumber);
        }
        if (const auto url = document.findFirst("dematerializedBillUrl"))
            numbers["dematerializedBillUrl"] = url->text();
    } catch (...) {
        // What was read so far stands.
    }
    return numbers;
}

std::optional<std::string> EpsonFPDriver::extractDematerializedBillUrl(std::string_view reply) {
    try {
        const std::u32string data = characters(firstText(parseResponseDocument(reply), "responseData"));
        // The first length test makes sure that positions 24 and 25 exist before they are compared
        // with "00". The limit of 300 is the end of the last field, 199 + 101.
        if (data.size() < 26 || data.substr(24, 2) != U"00" || data.size() < 300) return std::nullopt;
        // The address is held in two neighbouring fields, and the one at 199 to 299 goes ahead of
        // the one at 159 to 198. Each is trimmed on its own so that padding does not end up inside
        // the joined address.
        return trimmed(utf8(data.substr(199, 101))) + trimmed(utf8(data.substr(159, 40)));
    } catch (...) {
        return std::nullopt;
    }
}

const std::vector<std::string>& EpsonFPDriver::documentHeader() {
    // The empty last line here and the empty first line of the footer put line breaks between the
    // Body tags and the content once everything is joined. The vector is static, so the returned
    // reference stays valid after the call.
    static const std::vector<std::string> lines{std::string(kDeclaration), std::string(kEnvelope),
                                                "<soapenv:Body>", ""};
    return lines;
}

const std::vector<std::string>& EpsonFPDriver::documentFooter() {
    static const std::vector<std::string> lines{"", "</soapenv:Body>", "</soapenv:Envelope>"};
    return lines;
}

}  // namespace km
