/*
 * Sends fiscal documents and status commands to the printer's web server, both through
 * _sendPayload, which makes one authenticated HTTP exchange under the lock. _deliverDocument may
 * put a reset before the document and turns success or failure into a FiscalOutcome. What matters
 * there is whether the document had begun to leave when something failed.
 */
#include "custom_webserver_transport.h"

#include <stdexcept>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "spooler/drivers/custom_fp_driver.h"
#include "spooler/platform/http_client.h"
#include "spooler/transports/web_service_exchange.h"

namespace km {

namespace {

MorvexLogger& log() {
    return Logging::logger();
}

}  // namespace

std::shared_ptr<CustomWebserverTransport> CustomWebserverTransport::createCustomWebserverTransport(
    std::string address, std::uint16_t port, std::string username, std::string password) {
    return std::shared_ptr<CustomWebserverTransport>(
        new CustomWebserverTransport(std::move(address), port, std::move(username), std::move(password)));
}

CustomWebserverTransport::CustomWebserverTransport(std::string address, std::uint16_t port,
                                                   std::string username, std::string password)
    : _address(std::move(address)),
      _port(port),
      _username(std::move(username)),
      _password(std::move(password)) {
    log().d("CustomWebserver " + uuid() + " created succesfully with address " + logExcerpt(_address) +
            " and port " + std::to_string(_port));
}

std::optional<std::string> CustomWebserverTransport::deviceKey() const {
    return deviceEndpoint().value_or(DeviceEndpoint::spelledEndpoint(_address, _port));
}

// Takes the lock itself, so the callers here do not hold it. The text is taken by value because a
// coroutine's frame then owns it across the suspensions.
QCoro::Task<std::string> CustomWebserverTransport::_sendPayload(std::string text) {
    // Basic authentication joins the two with ":" and encodes them in base64, so "a:b" becomes
    // "YTpi". The first colon ends the user name, so only the password may contain one.
    const QByteArray credentials = QByteArray::fromStdString(_username + ":" + _password).toBase64();
    HttpRequest request = WebService::documentPost(_address, _port, kPath, text, "text/plain",
                                                   {{"Authorization", "Basic " + credentials.toStdString()}});
    request.address = reachAddress();

    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock();
    const std::optional<AsyncLock::Guard> guard = co_await locking;

    HttpClient client;
    client.connectTimeout = connectTimeout.value_or(PrintTimeouts::connect());
    client.answerTimeout = answerTimeout.value_or(PrintTimeouts::answer());
    QCoro::Task<HttpResponse> sending = client.send(std::move(request));
    const HttpResponse response = co_await sending;
    co_return WebService::utf8Text(response.body, "La risposta della stampante");
}

// The content of the answer is not looked at: printed means that _sendPayload came back without
// throwing. Every exception raised inside the try ends as an outcome.
QCoro::Task<FiscalOutcome> CustomWebserverTransport::_deliverDocument(PrintJob& job,
                                                                      const BeforeSending& beforeSending) {
    // Until the document itself leaves, a failure means that it was not sent.
    bool documentLeft = false;
    try {
        const std::string text = WebService::utf8Text(*job.doc.payload, "Il documento");
        // The text is searched anywhere in the document. The reset is an exchange of its own, and
        // if it fails the document is not sent and the outcome is notSent.
        if (text.find("beginFiscalReceipt") != std::string::npos) {
            log().d("Delivery Custom's ResetPrinter payload");
            QCoro::Task<std::string> resetting = _sendPayload(CustomFPDriver::resetDocument());
            co_await resetting;
        }
        log().d("Delivery Custom's Payload");
        // The last chance to stop, asked after the reset and just before the document leaves. An
        // empty function means that nobody objects.
        if (beforeSending && !beforeSending(std::nullopt)) co_return FiscalOutcome::notSent;
        // Set before the call, not after it: once the exchange has started, an exception no longer
        // proves that the printer received nothing, so outcomeOf decides from the exception.
        documentLeft = true;
        QCoro::Task<std::string> sending = _sendPayload(text);
        co_await sending;
        co_return FiscalOutcome::printed;
    } catch (...) {
        log().d("Print error: " + describeError(std::current_exception()));
        if (documentLeft) co_return WebService::outcomeOf(std::current_exception());
    }
    co_return FiscalOutcome::notSent;
}

QCoro::Task<std::optional<PrinterStatus>> CustomWebserverTransport::getDeviceStatus(Driver& driver) {
    // The lambda is itself a coroutine, to turn the text into the optional that queryStatus
    // expects. It adds no handling of its own, so a failed exchange reaches queryStatus as an
    // exception.
    QCoro::Task<PrinterStatus> querying = WebService::queryStatus(
        driver, [this](std::string command) -> QCoro::Task<std::optional<std::string>> {
            QCoro::Task<std::string> sending = _sendPayload(std::move(command));
            co_return co_await sending;
        });
    co_return co_await querying;
}

}  // namespace km
