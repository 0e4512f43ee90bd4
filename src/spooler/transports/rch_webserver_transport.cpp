/*
 * Prints fiscal documents by posting them to the printer's web server, and queries its status the
 * same way. A delivery is a chain of separate exchanges: a state query, a reset if needed, the
 * document itself with its surrounding commands, and possibly a copy. Each exchange takes and
 * releases the device lock on its own, so the chain as a whole is not one locked unit. The result
 * depends on where a failure falls: before the document leaves it counts as not sent, during its
 * exchange the exception decides, and once the answer is in it counts as printed.
 */
#include "rch_webserver_transport.h"

#include <stdexcept>

#include <QString>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "spooler/drivers/rch_print_rt_driver.h"
#include "spooler/platform/certificate_policy.h"
#include "spooler/platform/http_client.h"
#include "spooler/platform/xml_document.h"
#include "spooler/transports/web_service_exchange.h"

namespace km {

namespace {

MorvexLogger& log() {
    return Logging::logger();
}

// Compares the spelling without regard to case; a host name and its numeric address count as
// different hosts.
bool sameHost(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::shared_ptr<FingerprintStore> RCHWebserverTransport::pinnedCertificates() {
    return FileFingerprintStore::shared();
}

std::shared_ptr<CertificatePolicy> RCHWebserverTransport::defaultCertificatePolicy(
    std::shared_ptr<FingerprintStore> store) {
    return CertificatePolicy::pinnedOnFirstUse(std::move(store), CertificatePolicy::Authorities::beforePin);
}

std::shared_ptr<RCHWebserverTransport> RCHWebserverTransport::createRCHWebserverTransport(
    std::string address, std::uint16_t port) {
    return std::shared_ptr<RCHWebserverTransport>(new RCHWebserverTransport(std::move(address), port));
}

// The policy is only a starting value: each exchange reads the public field, so a caller can
// replace it after construction.
RCHWebserverTransport::RCHWebserverTransport(std::string address, std::uint16_t port)
    : certificatePolicy(defaultCertificatePolicy(pinnedCertificates())),
      _address(std::move(address)),
      _port(port) {
    log().d("RCHWebserver " + uuid() + " created succesfully with address " + logExcerpt(_address) +
            " and port " + std::to_string(_port));
}

// Falls back to the address and port as configured when deviceEndpoint() has no value, so a key is
// returned in either case.
std::optional<std::string> RCHWebserverTransport::deviceKey() const {
    return deviceEndpoint().value_or(DeviceEndpoint::spelledEndpoint(_address, _port));
}

std::chrono::milliseconds RCHWebserverTransport::_connection() const {
    return connectionTimeout.value_or(PrintTimeouts::connect());
}

std::chrono::milliseconds RCHWebserverTransport::_billWait() const {
    return billWaitTimeout.value_or(PrintTimeouts::answer());
}

// Looks at one line at a time, and the match must start the line: an indented "<cmd>=C45" does not
// count. On the last line end is npos and substr takes all that remains. A text that ends with a
// line break leaves an empty view, which ends the loop with false.
bool RCHWebserverTransport::isC45Document(std::string_view text) {
    for (;;) {
        const auto end = text.find('\n');
        if (text.substr(0, end).starts_with("<cmd>=C45")) return true;
        if (end == std::string_view::npos) return false;
        text.remove_prefix(end + 1);
    }
}

// The first match wins, so a document with both "=C10" and "=D1/" gets the long limit. With a bill
// wait of 20 s and a connection limit of 5 s, a C45 or "=C10" document gets 40 s, one with "=D1/"
// or "=D2/" gets 5 s and the others get 20 s.
std::chrono::milliseconds RCHWebserverTransport::responseTimeoutFor(std::string_view text, bool isC45) const {
    if (isC45 || text.find("<cmd>=C10</cmd>") != std::string_view::npos) return 2 * _billWait();
    if (text.find("<cmd>=D1/") != std::string_view::npos || text.find("<cmd>=D2/") != std::string_view::npos)
        return _connection();
    return _billWait();
}

// Takes the lock itself, so callers come without holding it. An answer that is not wanted comes
// back as none; failures come as exceptions, whose type tells whether the request may have reached
// the printer.
QCoro::Task<std::optional<std::string>> RCHWebserverTransport::_sendPayload(std::string text,
                                                                            bool ignoreResponse) {
    const bool c45 = isC45Document(text);
    const std::chrono::milliseconds answerLimit = responseTimeoutFor(text, c45);
    // A C45 document also waits twice as long for its turn, not just for its answer.
    const std::chrono::milliseconds lockLimit = c45 ? 2 * _billWait() : _billWait();

    HttpRequest request = WebService::documentPost(_address, _port, kPath, text, "application/xml");
    request.address = reachAddress();

    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock(lockLimit);
    const std::optional<AsyncLock::Guard> guard = co_await locking;
    // No guard means that the time ran out. Nothing has been posted yet, hence NotSentError.
    if (!guard)
        throw NotSentError("La stampante " + _address + ":" + std::to_string(_port) + " è occupata da " +
                           std::to_string(lockLimit.count()) + " ms");
    // Every exchange that gets the lock forgets the last reply, status queries included.
    // _deliverDocument therefore stores the document's answer after its follow-up exchanges.
    _lastReply.reset();

    HttpClient client;
    client.connectTimeout = _connection();
    client.answerTimeout = answerLimit;
    client.certificatePolicy = certificatePolicy;
    std::optional<HttpResponse> response;
    // Counts requests, the first included. With kMaxRequests at 5, a redirect in reply to the
    // fifth request ends the loop, so at most four redirects are followed. The lock is held
    // throughout.
    for (int sent = 1; !response; ++sent) {
        try {
            // The request is kept rather than moved away, because a redirect is worked out from
            // it.
            QCoro::Task<HttpResponse> sending = client.send(request);
            response = co_await sending;
        } catch (const HttpError& e) {
            // The printer may have received the request and acted on it, so a missing answer must
            // not be reported as not sent.
            if (e.kind() == HttpError::Kind::AnswerTimeout) throw NoAnswerError(answerLimit);
            if (e.kind() != HttpError::Kind::Redirect || !e.response()) throw;
            const std::vector<std::string> locations = e.response()->values("location");
            if (locations.empty()) {
                log().d("Redirect response but no location header found");
                throw;
            }
            // A redirect answers the request without carrying it out.
            if (locations.size() > 1)
                throw NotSentError("Reindirizzamento con più di un indirizzo da " + _address);
            if (sent >= kMaxRequests) throw NotSentError("Troppi reindirizzamenti da " + _address);
            std::optional<HttpRequest> next = HttpClient::redirected(request, locations.front());
            if (!next) throw NotSentError("Reindirizzamento non valido da " + _address);
            // Checked before the next send, so the document does not go to another host. Only the
            // host is compared; scheme and port may change, as in a move from http to https.
            if (!sameHost(next->host, _address))
                throw NotSentError("Reindirizzamento verso un altro host rifiutato: " + _address + " -> " +
                                   next->host);
            request = std::move(*next);
        }
    }
    std::string answer = WebService::utf8Text(response->body, "La risposta della stampante");
    if (ignoreResponse) co_return std::nullopt;
    co_return answer;
}

QCoro::Task<FiscalOutcome> RCHWebserverTransport::_deliverDocument(PrintJob& job,
                                                                   const BeforeSending& beforeSending) {
    // Filled only by the document's own exchange. Whether it holds a value decides between printed
    // and failed further down.
    std::optional<std::string> answer;
    std::string text;
    // Until the document itself leaves, a failure means that it was not sent.
    FiscalOutcome failed = FiscalOutcome::notSent;
    try {
        log().d("Ask printer status");
        QCoro::Task<std::optional<std::string>> asking =
            _sendPayload(RCHPrintRTDriver::document({"&lt;&lt;/?s"}));
        const std::optional<std::string> state = co_await asking;
        const XmlDocument document = XmlDocument::parse(state.value_or(std::string()));
        // A reply without a "Request" element goes straight on to the document. One that has it
        // but lacks "ECRStatus" stops the delivery while failed still says not sent.
        if (document.findFirst("Request")) {
            const std::optional<XmlElement> ecr = document.findFirst("ECRStatus");
            if (!ecr)
                throw std::runtime_error("Missing response tag in reply: " +
                                         XmlElement::listText(document.findAll("Request")));
            for (const XmlElement& child : ecr->children()) {
                const std::string name = child.name();
                const std::string content = child.text();
                log().d("Processing element " + logExcerpt(name) + " => text: " + logExcerpt(content));
                // Only an "idleState" whose text is exactly "1" triggers the reset; any other
                // child is just logged.
                if (name != "idleState" || content != "1") continue;
                log().d("Reset printer because of its status");
                QCoro::Task<std::optional<std::string>> resetting =
                    _sendPayload(RCHPrintRTDriver::document({"=k"}), true);
                co_await resetting;
            }
        }
        log().d("Delivery RCH Payload");
        text = WebService::utf8Text(*job.doc.payload, "Il documento");
        const bool c45 = isC45Document(text);
        if (c45) {
            log().d("Payload requires =C3 command to be sent first");
            QCoro::Task<std::optional<std::string>> keying =
                _sendPayload(RCHPrintRTDriver::document({"=C3"}), true);
            co_await keying;
        }
        // The last point at which the delivery can be called off. An empty callback lets it go on;
        // one that returns false ends it before the document is posted.
        if (beforeSending && !beforeSending(std::nullopt)) co_return FiscalOutcome::notSent;
        try {
            QCoro::Task<std::optional<std::string>> sending = _sendPayload(text);
            answer = co_await sending;
        } catch (...) {
            // From here on the printer may have the document, so the exception decides the outcome
            // instead of the initial value. The rethrow leads to the common handler, which logs it
            // and skips the steps that follow.
            failed = WebService::outcomeOf(std::current_exception());
            throw;
        }
        // Runs once the answer is in hand. If this exchange fails, the error is logged and the
        // document still counts as printed.
        if (c45) {
            log().d("Restore REG key after payload");
            QCoro::Task<std::optional<std::string>> restoring =
                _sendPayload(RCHPrintRTDriver::document({"=C1"}), true);
            co_await restoring;
        }
    } catch (...) {
        log().d("Print error: " + describeError(std::current_exception()));
    }
    if (!answer) co_return failed;
    _lastReply = answer;

    // Searches the whole text, not just the starts of lines; either command is enough.
    const bool credit =
        text.find("<cmd>=T2") != std::string::npos || text.find("<cmd>=T6") != std::string::npos;
    if (credit && job.printer.checkBoolFlag("print_copy_of_credit_billed_documento_commerciale")) {
        // Has a try of its own, because the receipt is already printed and a failed copy must not
        // change that result.
        try {
            QCoro::Task<std::optional<std::string>> copying =
                _sendPayload(RCHPrintRTDriver::document({"=T5", "=K"}), true);
            co_await copying;
        } catch (...) {
            log().d("Print duplicate error: " + describeError(std::current_exception()));
        }
        // The document's answer stays the last reply, whatever the copy did.
        _lastReply = answer;
    }
    co_return FiscalOutcome::printed;
}

// Lends _sendPayload to the shared query as its way of sending, so each status command locks,
// follows redirects and times out just as a document does.
QCoro::Task<std::optional<PrinterStatus>> RCHWebserverTransport::getDeviceStatus(Driver& driver) {
    QCoro::Task<PrinterStatus> querying = WebService::queryStatus(
        driver, [this](std::string command) { return _sendPayload(std::move(command)); });
    co_return co_await querying;
}

}  // namespace km
