/*
 * Talks to the printer's web server in two ways: short commands go as GET requests with the
 * command in the target, documents as an upload whose result is fetched by a second request.
 * _deliverDocument and getDeviceStatus take the lock once for their whole dialogue, and the
 * methods below them take none and rely on that. For a receipt, delivery also asks the printer
 * whether the document is still open, because an answer to the upload alone does not show that it
 * was completed.
 */
#include "dado_fp_webserver_transport.h"

#include <stdexcept>

#include <QDate>
#include <QString>
#include <QUrl>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "foundation/error_text.h"
#include "foundation/json.h"
#include "foundation/logger.h"
#include "spooler/drivers/dado_fp_driver.h"
#include "spooler/platform/http_client.h"
#include "spooler/transports/web_service_exchange.h"

namespace km {

namespace {

MorvexLogger& log() {
    return Logging::logger();
}

// The member "response" of the JSON answer: a text, or none when it is absent or null.
std::optional<std::string> responseOf(const HttpResponse& answer) {
    // Three results to tell apart: {"response":"abc"} gives "abc", {"response":null} or {} gives
    // none, and an answer such as [] or {"response":1} throws.
    const boost::json::value body =
        json::parse(WebService::utf8Text(answer.body, "La risposta della stampante"));
    if (!body.is_object()) throw std::runtime_error("La risposta della stampante non è un oggetto JSON");
    const boost::json::value* response = body.get_object().if_contains("response");
    if (!response || response->is_null()) return std::nullopt;
    if (!response->is_string()) throw std::runtime_error("response: expected text");
    return std::string(response->get_string());
}

// A line of the receipt that begins with a payment on credit: "5/14", "5/16" or "5/2".
bool paidOnCredit(std::string_view text) {
    // Each pass looks at one line and then drops it with its end mark. A "\r\n" only adds an empty
    // line, which matches nothing: "a\r\n5/2/x" is read as "a", "" and "5/2/x", and the last gives
    // true.
    for (;;) {
        const auto end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        if (line.starts_with("5/14") || line.starts_with("5/16") || line.starts_with("5/2")) return true;
        if (end == std::string_view::npos) return false;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

std::shared_ptr<DadoFPWebserverTransport> DadoFPWebserverTransport::createDadoFPWebserverTransport(
    std::string address, std::uint16_t port) {
    return std::shared_ptr<DadoFPWebserverTransport>(new DadoFPWebserverTransport(std::move(address), port));
}

DadoFPWebserverTransport::DadoFPWebserverTransport(std::string address, std::uint16_t port)
    : _address(std::move(address)), _port(port) {
    log().d("DadoFPWebserver " + uuid() + " created succesfully with address " + logExcerpt(_address) +
            " and port " + std::to_string(_port));
}

// Slashes and plus signs are encoded too, so a command cannot be mistaken for part of the target's
// own path: "+/0/" becomes "%2B%2F0%2F". Blanks at both ends are dropped first.
std::string DadoFPWebserverTransport::encodedCommand(std::string_view command) {
    const QString trimmed = QString::fromUtf8(command.data(), qsizetype(command.size())).trimmed();
    return QUrl::toPercentEncoding(trimmed, "!*'()").toStdString();
}

// With headers, documentPost sets up the request and the method argument is not used; without
// them, the body is not used. The status of the answer is left to the caller, and failures come
// out as exceptions.
QCoro::Task<HttpResponse> DadoFPWebserverTransport::_exchange(std::string method, std::string target,
                                                              std::string body, bool withHeaders) {
    HttpRequest request;
    if (withHeaders) {
        request = WebService::documentPost(_address, _port, std::move(target), body, "text/plain");
    } else {
        request.method = std::move(method);
        request.host = _address;
        request.port = _port;
        request.target = std::move(target);
    }
    request.address = reachAddress();
    HttpClient client;
    client.connectTimeout = connectTimeout.value_or(PrintTimeouts::connect());
    client.answerTimeout = answerTimeout.value_or(PrintTimeouts::answer());
    QCoro::Task<HttpResponse> sending = client.send(std::move(request));
    co_return co_await sending;
}

// None covers a status other than 200, an answer without "response" and any exception in the
// exchange, so callers cannot tell a refused command from an unreachable printer.
QCoro::Task<std::optional<std::string>> DadoFPWebserverTransport::_sendCommand(std::string command) {
    try {
        QCoro::Task<HttpResponse> sending =
            _exchange("GET", kCommandPath + encodedCommand(command), {}, false);
        const HttpResponse answer = co_await sending;
        if (answer.status != 200) co_return std::nullopt;
        co_return responseOf(answer);
    } catch (...) {
        log().e("DadoFPWebserver - Error sending command: " + describeError(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<DadoFPWebserverTransport::Upload> DadoFPWebserverTransport::_sendPayload(std::string text) {
    // Cleared first, so that a failed document does not leave the reply of an earlier one behind.
    _lastReply.reset();
    // Once the printer has accepted the document, it may print it whatever comes next.
    bool accepted = false;
    try {
        QCoro::Task<HttpResponse> uploading = _exchange("POST", kUploadPath, std::move(text), true);
        const HttpResponse upload = co_await uploading;
        accepted = upload.status == 202;
        // The text is dropped; the call matters only if it throws. In that case a document already
        // accepted ends as uncertain.
        WebService::utf8Text(upload.body, "La risposta della stampante");
        // Any status but 202 ends here, without asking for a result.
        if (!accepted) co_return Upload{};
        QCoro::Task<HttpResponse> asking = _exchange("GET", kResultPath, {}, false);
        const HttpResponse result = co_await asking;
        // The outcome given here counts only when there is no answer: the printer took the
        // document but did not say what became of it.
        co_return Upload{responseOf(result), FiscalOutcome::uncertain};
    } catch (...) {
        log().e("DadoFPWebserver - Error sending payload: " + describeError(std::current_exception()));
        // Before acceptance the kind of failure decides the outcome; after it, no failure can
        // prove that nothing was printed.
        co_return Upload{std::nullopt, accepted ? FiscalOutcome::uncertain
                                                : WebService::outcomeOf(std::current_exception())};
    }
}

// Open means that the fourth field of the answer to "X" is anything but "0". No answer, or fewer
// than four fields, also gives false, so false does not prove that the document is closed.
QCoro::Task<bool> DadoFPWebserverTransport::isDocumentOpen() {
    QCoro::Task<std::optional<std::string>> asking = _sendCommand("X");
    const std::optional<std::string> answer = co_await asking;
    if (!answer) co_return false;
    const std::vector<std::string> fields = DadoFPDriver::fields(*answer);
    if (fields.size() < 4) {
        log().d("Error checking if document is open: the answer has " + std::to_string(fields.size()) +
                " fields, not 4");
        co_return false;
    }
    co_return fields[3] != "0";
}

QCoro::Task<FiscalOutcome> DadoFPWebserverTransport::_deliverDocument(PrintJob& job,
                                                                      const BeforeSending& beforeSending) {
    // Stands outside the try, so what it throws goes to the caller and does not become an outcome.
    // Nothing has been sent at that point.
    const std::string text = WebService::utf8Text(*job.doc.payload, "Il documento");
    const bool receipt = text.starts_with(">///");
    // A text that begins with "+/1/" also needs a pending document out of the way, but it is no
    // receipt, so the completion check further down does not apply to it.
    const bool closesPending = receipt || text.starts_with("+/1/");

    // Held to the end of the method, so that no other holder of this lock can come between the
    // open test, the upload, the final check and the copy.
    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock();
    const std::optional<AsyncLock::Guard> guard = co_await locking;

    FiscalOutcome outcome = FiscalOutcome::notSent;
    // Until the upload leaves, a failure means that the document was not sent.
    bool uploadLeft = false;
    try {
        if (closesPending) {
            QCoro::Task<bool> testing = isDocumentOpen();
            // The answer to "+/0/" is not checked; the upload goes ahead in any case.
            if (co_await testing) {
                QCoro::Task<std::optional<std::string>> closing = _sendCommand("+/0/");
                co_await closing;
            }
        }
        // Asked as late as possible, with any pending document already dealt with. A refusal
        // returns at once and skips the copy below.
        if (beforeSending && !beforeSending(std::nullopt)) co_return FiscalOutcome::notSent;
        uploadLeft = true;
        QCoro::Task<Upload> uploading = _sendPayload(text);
        const Upload upload = co_await uploading;
        // _sendPayload catches its own failures, so they arrive here as a missing answer with the
        // outcome to use in its place.
        if (!upload.answer) {
            outcome = upload.otherwise;
        } else if (!receipt) {
            outcome = FiscalOutcome::printed;
        } else {
            // A receipt left open was not completed; one that closes without an answer may have been.
            QCoro::Task<bool> testing = isDocumentOpen();
            if (co_await testing) {
                outcome = FiscalOutcome::notSent;
            } else {
                // This command guards against a false that only meant silence: if the printer does
                // not answer it either, the outcome is uncertain and not printed. Its answer is
                // kept as the receipt's reply.
                QCoro::Task<std::optional<std::string>> ending = _sendCommand(",/105");
                const std::optional<std::string> ended = co_await ending;
                outcome = ended ? FiscalOutcome::printed : FiscalOutcome::uncertain;
                if (ended) _lastReply = ended;
            }
        }
    } catch (...) {
        log().d("Print error: " + describeError(std::current_exception()));
        outcome = uploadLeft ? FiscalOutcome::uncertain : FiscalOutcome::notSent;
    }

    // The copy is asked only for a receipt known to be printed, with a credit payment line and the
    // printer's flag set. It comes after the outcome is settled, so a failed copy cannot make a
    // printed receipt look unprinted.
    if (outcome == FiscalOutcome::printed && receipt && paidOnCredit(text) &&
        job.printer.checkBoolFlag("print_copy_of_credit_billed_documento_commerciale")) {
        const std::optional<std::string> saved = _lastReply;
        try {
            // The system's local date as six digits: two each for year, month and day.
            const std::string today = QDate::currentDate().toString(QStringLiteral("yyMMdd")).toStdString();
            QCoro::Task<std::optional<std::string>> copying = _sendCommand("@/1/3////" + today + "///");
            co_await copying;
        } catch (...) {
            log().d("Print duplicate error: " + describeError(std::current_exception()));
        }
        // Whatever the copy did, the last reply remains the receipt's.
        _lastReply = saved;
    }
    co_return outcome;
}

// Holds the lock across all commands of the query, since _sendCommand takes none. A command that
// fails reaches queryStatus as none, not as an exception.
QCoro::Task<std::optional<PrinterStatus>> DadoFPWebserverTransport::getDeviceStatus(Driver& driver) {
    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock();
    const std::optional<AsyncLock::Guard> guard = co_await locking;
    QCoro::Task<PrinterStatus> querying = WebService::queryStatus(
        driver, [this](std::string command) { return _sendCommand(std::move(command)); });
    co_return co_await querying;
}

}  // namespace km
