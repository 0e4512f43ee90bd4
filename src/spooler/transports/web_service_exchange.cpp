/*
 * Gathers the steps common to printers reached over HTTP: building a document request, decoding
 * text answers, running status commands and judging what a failure means for a fiscal document.
 * The exchange itself is passed in by the caller, so nothing here opens a connection. Text that
 * cannot be encoded fails while the request is being built, which outcomeOf then reads as not
 * sent.
 */
#include "web_service_exchange.h"

#include <QStringDecoder>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/driver.h"

namespace km::WebService {

// Rethrows the stored exception so that its type selects the outcome. Types not listed,
// NoAnswerError among them, end as uncertain, because the printer may have carried out the
// document.
FiscalOutcome outcomeOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError& e) {
        // A status or redirect error is itself an answer, so it counts as not sent even though the
        // request left. For other kinds requestSent decides: a failure before sending is notSent,
        // one after it uncertain.
        const bool refused = e.kind() == HttpError::Kind::Status || e.kind() == HttpError::Kind::Redirect;
        return refused || !e.requestSent() ? FiscalOutcome::notSent : FiscalOutcome::uncertain;
    } catch (const NotSentError&) {
        return FiscalOutcome::notSent;
    } catch (const std::invalid_argument&) {
        return FiscalOutcome::notSent;
    } catch (...) {
        return FiscalOutcome::uncertain;
    }
}

std::string utf8Text(std::string_view bytes, std::string_view what) {
    // Stateless makes a character cut off at the end of the input an error, instead of keeping its
    // bytes for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError()) throw std::runtime_error(std::string(what) + " non è un testo UTF-8 valido");
    return text.toStdString();
}

std::string utf8Text(const QByteArray& bytes, std::string_view what) {
    return utf8Text(std::string_view(bytes.constData(), std::size_t(bytes.size())), what);
}

QByteArray latin1Body(std::string_view text) {
    std::optional<QByteArray> body = latin1Bytes(text);
    if (!body)
        throw std::invalid_argument(
            "Il documento contiene caratteri che la stampante non accetta (fuori da "
            "ISO-8859-1)");
    return *body;
}

HttpRequest documentPost(std::string host, std::uint16_t port, std::string target, std::string_view text,
                         std::string contentType, std::vector<HttpHeader> leading) {
    HttpRequest request;
    request.method = "POST";
    request.host = std::move(host);
    request.port = port;
    request.target = std::move(target);
    // The body is converted first because Content-Length counts its bytes: "è" takes two bytes in
    // UTF-8 but one here.
    request.body = latin1Body(text);
    request.headers = std::move(leading);
    request.headers.push_back({"Content-Type", std::move(contentType)});
    request.headers.push_back({"Accept", "*/*"});
    request.headers.push_back({"Content-Length", std::to_string(request.body.size())});
    return request;
}

QCoro::Task<PrinterStatus> queryStatus(Driver& driver, StatusExchange exchange) {
    PrinterStatus status = PrinterStatus::create();
    status.addCode(0);
    // Stays outside the try, so that a driver without status support throws to the caller instead
    // of reading as code 2.
    HasPrinterStatus* reader = &driver.requireStatusSupport();
    try {
        for (const StatusCommand& command : reader->getStatusCommands()) {
            QCoro::Task<std::optional<std::string>> sending = exchange(command.command);
            const std::optional<std::string> answer = co_await sending;
            if (!answer) {
                status.addCode(2);
                continue;
            }
            reader->updateStatus(command, status, StatusReply{std::nullopt, *answer});
        }
    } catch (...) {
        Logging::logger().d("Error getting printer status: " + describeError(std::current_exception()));
        status.addCode(2);
    }
    co_return status;
}

}  // namespace km::WebService
