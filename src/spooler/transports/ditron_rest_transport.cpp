/*
 * Turns a job's rows into one text file, posts it over TLS and judges from the answer lines
 * whether the document was printed, not sent, or left uncertain. Deliveries, readings of the last
 * document and status queries all go through sendFile, which takes no lock and reports a failed
 * exchange in its FileReply; its callers here take the transport's lock first and hold it for
 * their whole exchange. For a sale, the last document's number is read first, beforeSending then
 * allows or stops the job, the rows leave, and the serial and bill numbers are read afterwards.
 * The serial number outlives a delivery, while billResult is emptied before each batch.
 */
#include "ditron_rest_transport.h"

#include <qcoro/qcorotimer.h>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/driver.h"
#include "spooler/platform/certificate_policy.h"
#include "spooler/platform/http_client.h"
#include "spooler/transports/ditron_commands.h"
#include "spooler/transports/web_service_exchange.h"

namespace km {

using namespace DitronCommands;

namespace {

MorvexLogger& log() {
    return Logging::logger();
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

// Keeps empty pieces, so that a line's position in the answer is preserved: "a\nb\n" gives "a",
// "b" and "". The result has at least one element, even for an empty text.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// The first reply line; throws when there is none.
const std::string& firstLine(const DitronRESTTransport::FileReply& reply) {
    // Data can be present and still empty: sendFile drops the answers to its own two leading
    // commands, and a reply of two lines or fewer has nothing left after that.
    if (!reply.data || reply.data->empty()) throw std::runtime_error("Nessuna risposta dalla stampante");
    return reply.data->front();
}

// Some row that closes a fiscal document may have been carried out: its answer is no refusal, or
// it has none (the answer was lost, or the printer answered fewer lines than the file had rows).
bool mayHaveClosedADocument(const std::vector<std::string>& rows,
                            const DitronRESTTransport::FileReply& reply) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::optional<std::string_view> answer;
        // Rows and answers are paired by index, which holds because sendFile has already removed
        // the answers to its prefix. With three rows and two lines left, the third row has no
        // answer and is judged as unanswered.
        if (reply.data && i < reply.data->size()) answer = (*reply.data)[i];
        if (mayHaveClosed(rows[i], answer)) return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<CertificatePolicy> DitronRESTTransport::authoritiesOrFirstSeen(
    std::shared_ptr<FingerprintStore> store) {
    return CertificatePolicy::pinnedOnFirstUse(std::move(store), CertificatePolicy::Authorities::overPin);
}

std::shared_ptr<FingerprintStore> DitronRESTTransport::fingerprints() {
    return FileFingerprintStore::shared();
}

// The constructor is private, out of reach of std::make_shared, so the object is created with new
// and handed straight to its shared_ptr.
std::shared_ptr<DitronRESTTransport> DitronRESTTransport::createDitronRESTTransport(std::string address) {
    return std::shared_ptr<DitronRESTTransport>(new DitronRESTTransport(std::move(address)));
}

DitronRESTTransport::DitronRESTTransport(std::string address)
    : certificatePolicy(authoritiesOrFirstSeen(fingerprints())), _address(std::move(address)) {
    log().d("DitronRESTTransport initialize with address: " + logExcerpt(_address));
}

// Sends one file and waits for its answer. A caught exception becomes a reply with error set, so
// callers test the fields instead of catching. The function takes no lock, which lets a caller put
// several files under a single hold; a caller without the lock could have another job's file slip
// in between.
QCoro::Task<DitronRESTTransport::FileReply> DitronRESTTransport::sendFile(std::vector<std::string> commands) {
    const bool isDailyClosure = anyStartsWith(commands, kDailyClosure);
    const bool withPrefix = !anyStartsWith(commands, "INFO CODICE");
    // The commands {"A"} travel as "CLEAR\nRESPRN\nA\nwecfine\n". A batch with an "INFO CODICE"
    // command goes without the two leading rows, and withPrefix must then also keep linesOf from
    // dropping two lines of the answer.
    const std::string file = (withPrefix ? "CLEAR\nRESPRN\n" : "") + joined(commands) + "\nwecfine\n";

    HttpRequest request;
    request.method = "POST";
    request.tls = true;
    request.host = _address;
    request.port = port;
    request.address = reachAddress();
    request.target = "/cmd/wec";
    request.headers = {{"content-type", "text/plain"}};
    request.body = QByteArray::fromStdString(file);
    HttpClient client;
    client.connectTimeout = connectTimeout.value_or(PrintTimeouts::connect());
    client.answerTimeout = answerTimeout.value_or(PrintTimeouts::answer()) * (isDailyClosure ? 2 : 1);
    client.certificatePolicy = certificatePolicy;

    // The reply lines meant for the commands, from an answer's body.
    const auto linesOf = [withPrefix](const QByteArray& body) {
        std::vector<std::string> lines = split(body.toStdString());
        // The minimum keeps the erase inside the vector when the answer is shorter than the
        // prefix: a one-line answer loses that line and leaves an empty list, whereas a fixed two
        // would run past the end.
        if (withPrefix) lines.erase(lines.begin(), lines.begin() + std::min<std::ptrdiff_t>(2, lines.size()));
        return lines;
    };
    FileReply result;
    try {
        QCoro::Task<HttpResponse> sending = client.send(std::move(request));
        const HttpResponse response = co_await sending;
        log().d("Sending data to printer: " + file);
        const std::string text = response.body.toStdString();
        // The whole answer is searched, including the lines for the two prefix rows that linesOf
        // removes. In a batch with a daily closure an "ERRORE" line does not mark the batch as
        // failed.
        result.error = !isDailyClosure && anyStartsWith(split(text), "ERRORE");
        log().d("Got data from printer: " + logExcerpt(text));
        result.data = linesOf(response.body);
    } catch (...) {
        log().d("Fatal printer error delivering data: " + describeError(std::current_exception()));
        // Starts again from the defaults, where error is true and there is no data, so nothing
        // half filled in the try block survives.
        result = FileReply{};
        result.lost = WebService::outcomeOf(std::current_exception()) == FiscalOutcome::uncertain;
        // A server error came after the file had reached the printer, which may have run it and
        // failed only to answer: its body's lines, where it has any, tell what became of each row.
        try {
            // Rethrowing the exception in hand lets its type be tested. Only a status of 500 or
            // more with a response attached fills data, and error stays true: a 503 whose body has
            // the lines "x", "y", "ERRORE z" yields the single line "ERRORE z" when the prefix was
            // sent. For other failures data stays empty, and lost alone tells _sendCommands
            // whether the file may have arrived.
            throw;
        } catch (const HttpError& e) {
            if (e.kind() == HttpError::Kind::Status && e.response() && e.response()->status >= 500)
                result.data = linesOf(e.response()->body);
        } catch (...) {
        }
    }
    co_return result;
}

QCoro::Task<FiscalOutcome> DitronRESTTransport::_deliverDocument(PrintJob& job,
                                                                 const BeforeSending& beforeSending) {
    std::vector<std::string> rows;
    try {
        rows = rowsOf(job);
    } catch (const RowError& e) {
        // Only a RowError ends here, before anything has left for the printer; other exceptions
        // from rowsOf go on to the caller.
        log().d(std::string("Error delivering rows: ") + e.what());
        co_return FiscalOutcome::notSent;
    }
    QCoro::Task<FiscalOutcome> sending =
        _sendCommands(std::move(rows), &job, beforeSending ? &beforeSending : nullptr);
    co_return co_await sending;
}

// An unreadable payload simply counts as no sale here; the error itself comes out when
// _deliverDocument reads the same rows.
bool DitronRESTTransport::_tellsLastDocument(const PrintJob& job) const {
    try {
        return anyStartsWith(rowsOf(job), kSale);
    } catch (const std::exception&) {
        return false;
    }
}

// Takes the lock itself, unlike sendFile. _sendCommands already holds the lock when it needs this
// number, so it sends the same question directly. Both trim the answer in the same way, so that
// the two readings can be compared.
QCoro::Task<std::optional<std::string>> DitronRESTTransport::_lastDocument() {
    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock();
    const std::optional<AsyncLock::Guard> guard = co_await locking;
    QCoro::Task<FileReply> asking = sendFile({std::string(kBillNumber)});
    const FileReply reply = co_await asking;
    if (reply.error || !reply.data || reply.data->empty()) co_return std::nullopt;
    co_return trimmedRight(reply.data->front());
}

QCoro::Task<FiscalOutcome> DitronRESTTransport::_sendCommands(std::vector<std::string> rows,
                                                              const PrintJob* job,
                                                              const BeforeSending* beforeSending) {
    // The guard lives until the coroutine ends, so no other holder of this lock can print between
    // the reading of the last document, the batch and the reading of the new identifiers.
    // Releasing it earlier could attach another document's number to this sale.
    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock();
    const std::optional<AsyncLock::Guard> guard = co_await locking;

    const bool isSale = anyStartsWith(rows, kSale);
    if (beforeSending) {
        std::optional<std::string> last;
        // Only a sale needs the number. Other batches pass none to beforeSending, while a sale
        // whose number cannot be read stops here without asking it, because there would be nothing
        // to compare with later.
        if (isSale) {
            QCoro::Task<FileReply> asking = sendFile({std::string(kBillNumber)});
            const FileReply reply = co_await asking;
            if (!reply.error && reply.data && !reply.data->empty()) last = trimmedRight(reply.data->front());
            if (!last) {
                if (job) _logNoLastDocument(*job);
                co_return FiscalOutcome::notSent;
            }
        }
        if (!(*beforeSending)(last)) co_return FiscalOutcome::notSent;
    }
    // Cleared only once the rows are about to leave: a job stopped above keeps the previous
    // identifiers, and a sale whose numbers cannot be read afterwards does not show those of an
    // earlier document.
    billResult.clear();
    QCoro::Task<FileReply> sending = sendFile(rows);
    const FileReply batch = co_await sending;
    if (batch.error) {
        // Not reached, or the request refused as a whole before the printer ran it: nothing was
        // carried out.
        if (!batch.lost && !batch.data) co_return FiscalOutcome::notSent;
        // The printer carries out the whole file: a closing row it did not refuse may have closed
        // a document, whatever the error was and wherever it stood. A file without one printed
        // nothing that stays.
        if (!mayHaveClosedADocument(rows, batch)) co_return FiscalOutcome::notSent;
        if (!batch.lost)
            log().w("Errore della stampante dopo la chiusura di un documento: esito della stampa incerto");
        co_return FiscalOutcome::uncertain;
    }

    bool error = false;
    if (isSale) {
        try {
            // A serial number already known skips the loop altogether. Only a reply marked as an
            // error is tried again, up to three times with a pause after each; a reply without
            // lines makes firstLine throw, which ends the attempts at once.
            for (int attempt = 0; attempt < 3 && !serialNumber; ++attempt) {
                QCoro::Task<FileReply> asking = sendFile({std::string(kSerialNumber)});
                const FileReply reply = co_await asking;
                if (reply.error) {
                    log().d("Error getting serial number from printer - try " + std::to_string(attempt));
                    QCoro::Task<> pause = QCoro::sleepFor(retryPause);
                    co_await pause;
                    continue;
                }
                serialNumber = firstLine(reply);
                log().d("Got serial number from printer: " + logExcerpt(*serialNumber));
            }
            if (!serialNumber) throw std::runtime_error("Error getting serial number from printer");
            QCoro::Task<FileReply> asking = sendFile({std::string(kBillNumber)});
            const FileReply bill = co_await asking;
            // The bill number is asked once. A failure here or in the serial number does not undo
            // the sale, so it only turns the outcome from printed to uncertain.
            if (bill.error) {
                log().d("Error getting data from printer");
                error = true;
            } else {
                billResult = billIdentifiers(*serialNumber, firstLine(bill));
            }
        } catch (...) {
            log().d("Error reading bill number " + describeError(std::current_exception()));
            error = true;
        }
    }

    // The copy is asked only after the identifiers were read, and its reply is ignored: the sale
    // is already done, and a failed copy must not cause the job to be sent again.
    if (!error && isSale && closesOnCredit(rows) && job && job->printer.checkBoolFlag(kCreditCopyFlag)) {
        try {
            QCoro::Task<FileReply> copying = sendFile({std::string(kCreditCopy)});
            co_await copying;
        } catch (...) {
            log().d("Print duplicate error: " + describeError(std::current_exception()));
        }
    }
    // The batch went through: a sale whose identifiers could not be read was most likely printed,
    // yet that is not known.
    co_return error ? FiscalOutcome::uncertain : FiscalOutcome::printed;
}

// One hold of the lock covers all the status commands. A reply marked as an error adds code 2 and
// the next command is still asked, while an exception, such as firstLine finding no line, adds
// code 2 and ends the round. requireStatusSupport stands outside the try, so whatever it throws
// reaches the caller.
QCoro::Task<std::optional<PrinterStatus>> DitronRESTTransport::getDeviceStatus(Driver& driver) {
    PrinterStatus status = statusWithCode(0);
    HasPrinterStatus& reader = driver.requireStatusSupport();
    const std::vector<StatusCommand> commands = reader.getStatusCommands();

    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock();
    const std::optional<AsyncLock::Guard> guard = co_await locking;
    try {
        for (const StatusCommand& command : commands) {
            QCoro::Task<FileReply> asking = sendFile({command.command});
            const FileReply reply = co_await asking;
            if (reply.error) {
                status.addCode(2);
                continue;
            }
            reader.updateStatus(command, status, StatusReply{std::nullopt, trimmedRight(firstLine(reply))});
        }
    } catch (...) {
        log().d("Error getting printer status: " + describeError(std::current_exception()));
        status.addCode(2);
    }
    co_return status;
}

}  // namespace km
