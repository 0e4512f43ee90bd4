/*
 * Posts a job's XML to the printer over HTTP, decides the outcome from the answer, and then does
 * the extra work that the payload's text calls for: a copy, the address of the bill, or the
 * download of the daily report. Only the first request settles the outcome; failures in the later
 * ones are logged. _sendXMLPayload empties _lastReply at each call, so the steps that send more
 * requests after the document save the document's answer and put it back. The helpers at the top
 * check what comes from the printer before it becomes part of another request.
 */
#include "epson_upos_http_transport.h"

#include <stdexcept>
#include <utility>

#include <QStringDecoder>
#include <QUrl>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/driver.h"
#include "spooler/drivers/epson_fp_driver.h"
#include "spooler/platform/async_lock.h"
#include "spooler/platform/http_client.h"
#include "spooler/platform/xml_document.h"
#include "spooler/transports/web_service_exchange.h"

namespace km {

namespace {

MorvexLogger& log() {
    return Logging::logger();
}

// These are searched for as plain text, without parsing the XML, so spacing, quotes and attribute
// order in the payload must match them exactly. Two are deliberately open-ended: the bill numbers
// request stops inside its data value, and the display tag stops before its attributes.
constexpr std::string_view kCreditPayment = "paymentType=\"5\"";
constexpr std::string_view kBillNumbersRequest = "<directIO command=\"1132\" data=\"0103";
constexpr std::string_view kFiscalReport = "<printerFiscalReport>";
constexpr std::string_view kDisplayText = "<displayText";
constexpr std::string_view kReportSuffix = "-zreport.txt";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool isUtf8(std::string_view text) {
    // A stateless decoder treats a sequence cut off at the end as an error instead of waiting for
    // more bytes, so a text ending in the lone byte 0xC3 is refused.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result is taken.
    const QString decoded = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    return !decoder.hasError();
}

// A body as text; bytes that are not UTF-8 become replacement characters.
std::string bodyText(const QByteArray& body) {
    return QString::fromUtf8(body).toStdString();
}

// Fills with zeros on the left: "7" at width 4 becomes "0007". A text already as long as the width
// or longer comes back whole, not cut.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

std::string twoDigits(int value) {
    return padded(std::to_string(value), 2);
}

// A bill number as the printer gives it, checked to be digits: it becomes part of a request.
std::string billNumber(const std::map<std::string, std::string>& numbers, const std::string& key) {
    const auto found = numbers.find(key);
    if (found == numbers.end()) throw std::runtime_error("Numero \"" + key + "\" assente nella risposta");
    // Surrounding blanks are tolerated and removed, so " 0012 " gives "0012" with its leading
    // zeros kept. A sign, a letter or an empty value throws.
    const std::string digits = QString::fromStdString(found->second).trimmed().toStdString();
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("Numero \"" + key + "\" non valido nella risposta");
    return digits;
}

// What the printer says when its answer refuses the document (<response success="false" ...>): its
// code and status; none when the answer does not refuse it.
std::optional<std::string> refusalOf(const std::string& answer) {
    try {
        const std::optional<XmlElement> response =
            EpsonFPDriver::parseResponseDocument(answer).findFirst("response");
        // A refusal needs a response element whose success attribute is present and differs from
        // exactly "true". A missing element or attribute counts as no refusal, so the document is
        // then taken as printed.
        const std::optional<std::string> success = response ? response->attribute("success") : std::nullopt;
        if (!success || *success == "true") return std::nullopt;
        return "codice \"" + logExcerpt(response->attribute("code").value_or("")) + "\", stato \"" +
               logExcerpt(response->attribute("status").value_or("")) + "\"";
    } catch (const std::exception&) {
        return std::nullopt;  // an answer that cannot be read refuses nothing
    }
}

// Changes only the letters A to Z and keeps the length, so a position found in the lowered copy is
// valid in the original text as well.
std::string asciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace

// Returns the first link that names the day's report, compared without regard to letter case. For
// the date "DAY7", href="X-DAY7-ZREPORT.txt" lowers to "x-day7-zreport.txt"; without the suffix,
// "x-day7" contains "-day7", so the link matches.
std::optional<std::string> fiscalReportLink(std::string_view listing, std::string_view date) {
    const std::string lowered = asciiLowered(listing);
    const std::string marker = "-" + asciiLowered(date);
    constexpr std::string_view open = "href=\"";
    for (std::size_t at = lowered.find(open); at != std::string::npos; at = lowered.find(open, at + 1)) {
        const std::size_t start = at + open.size();
        const std::size_t end = lowered.find('"', start);
        // Without a closing quote after this point no later link can be complete either, so the
        // search ends.
        if (end == std::string::npos) break;
        const std::string_view value = std::string_view(lowered).substr(start, end - start);
        if (value.size() < kReportSuffix.size() || !value.ends_with(kReportSuffix)) continue;
        if (!contains(value.substr(0, value.size() - kReportSuffix.size()), marker)) continue;
        // Cut from the original listing and not from the lowered copy, because the name goes back
        // to the printer in a request and its letter case may matter there.
        return std::string(listing.substr(start, end - start));
    }
    return std::nullopt;
}

// Decodes before checking, so that an escaped separator is caught: "a%2Fb" becomes "a/b" and is
// refused. An accepted name is encoded anew, so "my%20z.txt" comes back the same, and characters
// such as "?" or "#" stay part of the name instead of starting a query or a fragment.
std::optional<std::string> bareFileSegment(std::string_view link) {
    const QString name = QUrl::fromPercentEncoding(QByteArray(link.data(), qsizetype(link.size())));
    if (name.isEmpty() || name == "." || name == "..") return std::nullopt;
    for (const QChar c : name)
        if (c == '/' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7F) return std::nullopt;
    return QUrl::toPercentEncoding(name).toStdString();
}

std::shared_ptr<EpsonUPOSHTTPTransport> EpsonUPOSHTTPTransport::createEpsonUPOSHTTPTransport(
    std::string address, std::uint16_t port) {
    return std::shared_ptr<EpsonUPOSHTTPTransport>(new EpsonUPOSHTTPTransport(std::move(address), port));
}

EpsonUPOSHTTPTransport::EpsonUPOSHTTPTransport(std::string address, std::uint16_t port)
    : _address(std::move(address)), _port(port) {
    log().d("HTTPTransport " + uuid() + " created succesfully with address " + logExcerpt(_address) +
            " and port " + std::to_string(_port));
}

std::optional<std::string> EpsonUPOSHTTPTransport::deviceKey() const {
    return deviceEndpoint().value_or(DeviceEndpoint::spelledEndpoint(_address, _port));
}

std::chrono::milliseconds EpsonUPOSHTTPTransport::_connectTimeout() const {
    return connectTimeout.value_or(PrintTimeouts::connect());
}

std::chrono::milliseconds EpsonUPOSHTTPTransport::_answerTimeout() const {
    return answerTimeout.value_or(PrintTimeouts::answer());
}

// The first match wins, so a payload with both a fiscal report and a display text gets the longer
// wait. With an answer timeout of 30 seconds, a report waits 60, while a display text alone has
// only the connection timeout.
std::chrono::milliseconds EpsonUPOSHTTPTransport::replyTimeout(std::string_view text) const {
    if (contains(text, kFiscalReport)) return 2 * _answerTimeout();
    if (contains(text, kDisplayText)) return _connectTimeout();
    return _answerTimeout();
}

// The lock covers this one request, so other work can come between a document and its follow-up
// requests. The answer is returned and not stored: callers that need it in _lastReply must put it
// there. Failures of the request are thrown to the caller.
QCoro::Task<std::optional<std::string>> EpsonUPOSHTTPTransport::_sendXMLPayload(std::string text,
                                                                                bool ignoreResponse) {
    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock();
    const std::optional<AsyncLock::Guard> guard = co_await locking;
    _lastReply.reset();
    log().d("Sending XML payload: " + text);

    HttpClient client;
    client.connectTimeout = _connectTimeout();
    client.answerTimeout = replyTimeout(text);
    HttpRequest request;
    request.method = "POST";
    request.host = _address;
    request.port = _port;
    request.address = reachAddress();
    request.target = kPath;
    request.headers = {{"content-type", "application/xml"}, {"Connection", "close"}};
    request.body = QByteArray(text.data(), qsizetype(text.size()));
    QCoro::Task<HttpResponse> sending = client.send(std::move(request));
    const HttpResponse response = co_await sending;
    // The reply has been awaited even when it is ignored, so the printer has answered before the
    // next request leaves.
    if (ignoreResponse) co_return std::nullopt;
    co_return bodyText(response.body);
}

// Takes no lock and leaves _lastReply alone, unlike _sendXMLPayload. The status is returned beside
// the body so that the caller can tell a real page from an error page.
QCoro::Task<std::pair<int, std::string>> EpsonUPOSHTTPTransport::_get(std::string target) {
    HttpClient client;
    client.connectTimeout = _connectTimeout();
    client.answerTimeout = _answerTimeout();
    HttpRequest request;
    request.host = _address;
    request.port = _port;
    request.address = reachAddress();
    request.target = std::move(target);
    request.headers = {{"Connection", "close"}};
    QCoro::Task<HttpResponse> sending = client.send(std::move(request));
    const HttpResponse response = co_await sending;
    co_return std::pair{response.status, bodyText(response.body)};
}

QCoro::Task<FiscalOutcome> EpsonUPOSHTTPTransport::_deliverDocument(PrintJob& job,
                                                                    const BeforeSending& beforeSending) {
    // The job must have a payload, as it is dereferenced without a test. The copy stays valid for
    // the follow-up, which looks for markers in it after the job has been sent.
    const std::string text = *job.doc.payload;
    try {
        // Checked ahead of beforeSending, so a payload in another encoding is turned away before
        // that callback is run.
        if (!isUtf8(text)) throw std::invalid_argument("Il documento non è testo UTF-8");
        // No number of a last document is read on this path, so beforeSending is given none.
        if (beforeSending && !beforeSending(std::nullopt)) co_return FiscalOutcome::notSent;
        QCoro::Task<std::optional<std::string>> sending = _sendXMLPayload(text);
        _lastReply = co_await sending;
    } catch (...) {
        log().d("Print error: " + describeError(std::current_exception()));
        co_return WebService::outcomeOf(std::current_exception());
    }
    // A document that the printer refuses is not printed: the job must come again.
    if (const std::optional<std::string> refusal = refusalOf(_lastReply.value_or(""))) {
        log().w("La stampante ha rifiutato il documento del lavoro " + job.id + ": " + *refusal);
        co_return FiscalOutcome::notSent;
    }
    // The printer has the document: what follows no longer changes the outcome.
    try {
        QCoro::Task<void> following = _followUp(text, job);
        co_await following;
    } catch (...) {
        log().d("Print duplicate error: " + describeError(std::current_exception()));
    }
    co_return FiscalOutcome::printed;
}

// The steps run in this order, and an exception ends those still to come: a failed copy also skips
// the bill address and the report. _deliverDocument catches it and still answers printed.
QCoro::Task<void> EpsonUPOSHTTPTransport::_followUp(const std::string& text, PrintJob& job) {
    if (contains(text, kCreditPayment) &&
        job.printer.checkBoolFlag("print_copy_of_credit_billed_documento_commerciale")) {
        std::string duplicate;
        std::vector<std::string> lines = EpsonFPDriver::documentHeader();
        lines.insert(lines.end(),
                     {"<printerCommand>", "<printDuplicateReceipt operator=\"\" />", "</printerCommand>"});
        const auto& footer = EpsonFPDriver::documentFooter();
        lines.insert(lines.end(), footer.begin(), footer.end());
        for (std::size_t i = 0; i < lines.size(); ++i) duplicate += (i ? "\n" : "") + lines[i];
        // Sending the copy empties _lastReply, and the bill numbers below are read from the
        // document's own answer, so that answer is put back whether the copy succeeds or throws.
        const std::optional<std::string> saved = _lastReply;
        try {
            QCoro::Task<std::optional<std::string>> sending = _sendXMLPayload(duplicate, true);
            co_await sending;
        } catch (...) {
            _lastReply = saved;
            throw;
        }
        _lastReply = saved;
    }
    if (contains(text, kBillNumbersRequest) && _lastReply) {
        QCoro::Task<void> asking = _requestBillAddress();
        co_await asking;
    }
    if (contains(text, kFiscalReport)) {
        QCoro::Task<void> downloading = _downloadFiscalReport(job);
        co_await downloading;
    }
}

// Asks for the web address of the bill just printed and adds it to the stored answer. It needs a
// _lastReply, which _followUp checks before calling; missing or malformed numbers throw before any
// request is made.
QCoro::Task<void> EpsonUPOSHTTPTransport::_requestBillAddress() {
    std::string saved = *_lastReply;
    const auto numbers = EpsonFPDriver::extractBillNumbers(saved);
    const std::string znumber = billNumber(numbers, "znumber");
    const std::string number = billNumber(numbers, "number");
    const QDate date = today();
    // The data is built from fixed-width fields: z number 12 and bill number 345, on day 5 of
    // month 3 in 2031, give "00000000", "0012", "0345", "050331" and "00" joined together. The
    // padding keeps each field at its place.
    const std::string element = "<directIO command=\"9226\" data=\"00000000" + padded(znumber, 4) +
                                padded(number, 4) + twoDigits(date.day()) + twoDigits(date.month()) +
                                twoDigits(date.year() - 2000) + "00\" />";
    std::optional<std::string> answer;
    try {
        QCoro::Task<std::optional<std::string>> sending =
            _sendXMLPayload(EpsonFPDriver::makeStatusRequestCommand(element));
        answer = co_await sending;
    } catch (...) {
        _lastReply = saved;
        throw;
    }
    // Restored before the early returns, so that an answer without an address leaves the
    // document's reply as it was.
    _lastReply = saved;
    if (!answer) co_return;
    const std::optional<std::string> url = EpsonFPDriver::extractDematerializedBillUrl(*answer);
    if (!url) co_return;
    // The address goes into a parsed copy of the document's answer, as a new child of its response
    // element. Without that element _lastReply keeps the unchanged text.
    XmlDocument document = XmlDocument::parse(saved);
    if (std::optional<XmlElement> response = document.findFirst("response")) {
        response->append("dematerializedBillUrl", *url);
        _lastReply = document.toString();
    }
}

// Looks in the folder named after the day, finds the report's link on the listing page and
// attaches the content to the job. A status other than 200 or a listing without a matching link
// ends quietly, and exceptions stay in the log, so the job's attachments change only after a
// complete download.
QCoro::Task<void> EpsonUPOSHTTPTransport::_downloadFiscalReport(PrintJob& job) {
    const QDate date = today();
    // Year, month and day without separators, eight digits for a four-digit year. The same text
    // names the folder and is looked for in the links, so both must use one reading of the date.
    const std::string day =
        padded(std::to_string(date.year()), 4) + twoDigits(date.month()) + twoDigits(date.day());
    const std::string folder = std::string(kReportFolder) + day;
    try {
        QCoro::Task<std::pair<int, std::string>> listing = _get(folder);
        const auto [status, page] = co_await listing;
        if (status != 200) co_return;
        const std::optional<std::string> link = fiscalReportLink(page, day);
        if (!link) co_return;
        // The link comes from the page, so it is reduced to a plain file name before being joined
        // to the folder; one that leads elsewhere throws and is not fetched.
        const std::optional<std::string> name = bareFileSegment(*link);
        if (!name) throw std::runtime_error("Il collegamento al rapporto non è un nome di file");
        try {
            QCoro::Task<std::pair<int, std::string>> fetching = _get(folder + "/" + *name);
            const auto [fileStatus, content] = co_await fetching;
            if (fileStatus == 200) job.attachments = std::vector<DailyTotalsAttachment>{{"text", content}};
        } catch (...) {
            log().d("Error downloading ZREPORT.txt: " + describeError(std::current_exception()));
        }
    } catch (...) {
        log().d("Error fetching daily closure directory: " + describeError(std::current_exception()));
    }
}

// Each command is a separate locked request, and its answer goes to the driver's reader without
// being kept in _lastReply. The first exception, from the request or from the reader, adds code 2
// and ends the round, so an unreachable printer costs one timeout and not one for each command.
QCoro::Task<std::optional<PrinterStatus>> EpsonUPOSHTTPTransport::getDeviceStatus(Driver& driver) {
    PrinterStatus status = statusWithCode(0);
    HasPrinterStatus* reader = &driver.requireStatusSupport();
    const std::vector<StatusCommand> commands = reader->getStatusCommands();
    for (const StatusCommand& command : commands) {
        try {
            QCoro::Task<std::optional<std::string>> sending = _sendXMLPayload(command.command);
            const std::optional<std::string> answer = co_await sending;
            reader->updateStatus(command, status, StatusReply{std::nullopt, answer});
        } catch (...) {
            log().d("Error getting printer status: " + describeError(std::current_exception()));
            status.addCode(2);
            break;
        }
    }
    co_return status;
}

}  // namespace km
