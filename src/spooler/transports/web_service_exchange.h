#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "model/printing/printer_status.h"
#include "spooler/fiscal_journal.h"
#include "spooler/platform/http_client.h"

namespace km {

class Driver;

// A printer that did not answer within the time-out; the exchange's connection was dropped.
class NoAnswerError : public std::runtime_error {
  public:
    explicit NoAnswerError(std::chrono::milliseconds limit)
        : std::runtime_error("No answer from the printer"), duration(limit) {}
    std::chrono::milliseconds duration;
};

// An exchange that the printer did not carry out: it never left (the printer was busy past the
// limit), or the printer sent it elsewhere.
class NotSentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace WebService {

// What a failed exchange with a fiscal printer means for its document: not sent when the request
// never left, the printer answered it with an error or a redirect, or it could not be sent
// safely; uncertain when it left and the answer was lost or could not be read.
FiscalOutcome outcomeOf(const std::exception_ptr& failure);

// The text of UTF-8 bytes; throws std::runtime_error naming `what` when they are not valid UTF-8.
std::string utf8Text(std::string_view bytes, std::string_view what);
std::string utf8Text(const QByteArray& bytes, std::string_view what);

// The body of a one-byte-per-character request; throws std::invalid_argument when the text holds a
// character outside ISO-8859-1.
QByteArray latin1Body(std::string_view text);

// A document posted to a printer: the text in ISO-8859-1, one byte per character, with the
// leading headers and then "Content-Type", "Accept" = "*/*" and "Content-Length" = the number of
// characters, in that order and letter case. Throws std::invalid_argument as latin1Body does.
HttpRequest documentPost(std::string host, std::uint16_t port, std::string target, std::string_view text,
                         std::string contentType, std::vector<HttpHeader> leading = {});

// One status command sent to the printer: its text answer, or none when there was none.
using StatusExchange = std::function<QCoro::Task<std::optional<std::string>>(std::string command)>;

// The status query of the printers that answer in text: starts from {0}, sends each of the
// driver's status commands through the exchange and lets the driver read each answer; a missing
// answer adds 2. The first failure ends the query: it is logged and adds 2. Throws
// std::invalid_argument at once when the driver cannot read a status. The driver must outlive it.
QCoro::Task<PrinterStatus> queryStatus(Driver& driver, StatusExchange exchange);

}  // namespace WebService

}  // namespace km
