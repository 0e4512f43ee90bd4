/*
 * Delivers rows to the printer over a TCP connection opened for each batch, and turns the way the
 * batch ended into printed, not sent or uncertain. Jobs, the last-document reading and status
 * commands all pass through _deliverRows, which locks, connects, lets beforeSending decide where
 * there is one, runs a delivery session and closes. The session's results are copied into the
 * transport's fields; a one-command query then finds its answer in lastReply, which has meaning
 * only after a printed outcome.
 */
#include "ditron_steaming_wec.h"

#include <stdexcept>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/driver.h"
#include "spooler/transports/ditron_commands.h"
#include "spooler/transports/ditron_delivery_session.h"

namespace km {

namespace {

MorvexLogger& log() {
    return Logging::logger();
}

}  // namespace

using DitronCommands::flag;

std::shared_ptr<DitronSteamingWEC> DitronSteamingWEC::createDitronStreamingWECTransport(std::string address,
                                                                                        std::uint16_t port) {
    return std::shared_ptr<DitronSteamingWEC>(new DitronSteamingWEC(std::move(address), port));
}

DitronSteamingWEC::DitronSteamingWEC(std::string address, std::uint16_t port)
    : _address(std::move(address)), _port(port) {
    log().d("DitronStreamingWEC initialize with address: " + logExcerpt(_address) +
            " and port: " + std::to_string(_port) + "}");
}

// Unreadable rows are reported as not sent, since no connection exists yet. Once _deliverRows has
// been started, an exception that escapes it gives uncertain, because it does not tell how many
// rows the printer had already taken.
QCoro::Task<FiscalOutcome> DitronSteamingWEC::_deliverDocument(PrintJob& job,
                                                               const BeforeSending& beforeSending) {
    std::vector<std::string> rows;
    try {
        rows = DitronCommands::rowsOf(job);
    } catch (const DitronCommands::RowError& e) {
        log().d(std::string("Error delivering rows: ") + e.what());
        co_return FiscalOutcome::notSent;
    }
    const std::string count = std::to_string(rows.size());
    log().d("[Ditron] printing " + count + " row(s):");
    for (std::size_t i = 0; i < rows.size(); ++i)
        log().d([&] {
            return "[Ditron]   row " + std::to_string(i + 1) + "/" + count + ": \"" + rows[i] + "\"";
        });
    // The last document matters only to beforeSending, so without that callback the extra question
    // is not asked.
    const bool readLast = beforeSending && _tellsLastDocument(job);
    try {
        QCoro::Task<FiscalOutcome> delivering =
            _deliverRows(std::move(rows), &job, beforeSending ? &beforeSending : nullptr, readLast);
        co_return co_await delivering;
    } catch (...) {
        log().d("Error delivering rows: " + describeError(std::current_exception()));
    }
    co_return FiscalOutcome::uncertain;
}

bool DitronSteamingWEC::_tellsLastDocument(const PrintJob& job) const {
    try {
        return DitronCommands::anyStartsWith(DitronCommands::rowsOf(job), DitronCommands::kSale);
    } catch (const std::exception&) {
        return false;
    }
}

QCoro::Task<std::optional<std::string>> DitronSteamingWEC::_lastDocument() {
    // Runs the question as a batch of one row, with no job and no beforeSending. For such a batch,
    // printed means only that the command went through and the connection closed.
    QCoro::Task<FiscalOutcome> asking = _deliverRows({std::string(DitronCommands::kBillNumber)}, nullptr);
    if (co_await asking != FiscalOutcome::printed) co_return std::nullopt;
    co_return DitronCommands::trimmedRight(lastReply);
}

QCoro::Task<FiscalOutcome> DitronSteamingWEC::_deliverRows(std::vector<std::string> rows, const PrintJob* job,
                                                           const BeforeSending* beforeSending,
                                                           bool readLastDocument) {
    // Held until the coroutine returns, thus across connecting, the session and the closing. The
    // question about the last document and the rows that follow share both this hold and the
    // connection.
    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock();
    const std::optional<AsyncLock::Guard> guard = co_await locking;

    log().d("[Ditron] deliverRows: " + std::to_string(rows.size()) +
            " command(s), job=" + flag(job != nullptr) + " -> " + _address + ":" + std::to_string(_port));
    DitronConnection connection(_address, _port, timing, reachAddress());
    std::string failure;
    try {
        QCoro::Task<void> connecting = connection.connect();
        co_await connecting;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    // The rows are handed over only after a successful connection, so a failure here is certain to
    // have printed nothing and the job can come again.
    if (!failure.empty()) {
        log().d("Cannot connect to printer: " + failure);
        log().e("Failure to deliver payload. return false to caller to let message be rescheduled");
        co_return FiscalOutcome::notSent;
    }
    if (beforeSending) {
        std::optional<std::string> last;
        if (readLastDocument) {
            QCoro::Task<DitronReply> asking =
                connection.sendCommand(std::string(DitronCommands::kBillNumber));
            const DitronReply reply = co_await asking;
            if (!reply.isError()) last = reply.trimmed();
            if (!last && job) _logNoLastDocument(*job);
        }
        // The order of the tests matters: when the last document was wanted and not obtained,
        // beforeSending is not called at all. When it was not wanted, beforeSending is called with
        // no value. In both refusals the connection is closed first, and an error in closing
        // cannot change the outcome.
        if ((readLastDocument && !last) || !(*beforeSending)(last)) {
            try {
                QCoro::Task<void> closing = connection.flushAndClose();
                co_await closing;
            } catch (...) {
                // Nothing of the job has left.
            }
            co_return FiscalOutcome::notSent;
        }
    }
    billResult.clear();
    // Queries come without a job, so a status command or a last-document reading cannot ask for a
    // credit copy.
    const bool creditCopy = job && job->printer.checkBoolFlag(DitronCommands::kCreditCopyFlag);
    // The session starts from the serial number learnt so far and hands back what it holds at the
    // end, so the number carries over to the next connection.
    DitronDeliverySession session(connection, std::move(rows), creditCopy, serialNumber);
    session.retryPause = retryPause;
    QCoro::Task<void> running = session.run();
    // An exception from the session skips the copying of results below. It becomes uncertain in
    // _deliverDocument and code 2 in getDeviceStatus.
    co_await running;
    serialNumber = session.serialNumber;
    lastReply = session.lastReply;
    if (!session.billResult.empty()) billResult = session.billResult;

    bool closed = false;
    // The closing is part of the verdict: with every row accepted and sendError false, a failed
    // flushAndClose still turns printed into uncertain.
    try {
        QCoro::Task<void> closing = connection.flushAndClose();
        co_await closing;
        closed = true;
    } catch (...) {
        log().w("Error sending data on channel " + describeError(std::current_exception()));
    }
    const bool result = closed && !session.sendError;
    log().d("[Ditron] deliverRows result=" + flag(result) + " (sendError=" + flag(session.sendError) + ")");
    if (result) co_return FiscalOutcome::printed;
    // Every row went through, but the identifiers were not read or the closing failed: most likely
    // printed, yet not known.
    if (!session.batchFailed) co_return FiscalOutcome::uncertain;
    // Stopped before a closing row can have been taken (refused, or never sent after a reply that
    // did not come): no document was printed, and the bill left open is voided before the next
    // sale.
    if (!session.mayHaveClosedADocument) co_return FiscalOutcome::notSent;
    // What remains is a batch that failed when a closing row may already have been taken; calling
    // it not sent could print the document twice.
    co_return FiscalOutcome::uncertain;
}

// Each command is a delivery of its own, so the lock is released between commands and a job may
// print in between. A command that does not end as printed adds code 2 and the next is still
// tried; an exception ends the round.
QCoro::Task<std::optional<PrinterStatus>> DitronSteamingWEC::getDeviceStatus(Driver& driver) {
    PrinterStatus status = statusWithCode(0);
    HasPrinterStatus& reader = driver.requireStatusSupport();
    try {
        const std::vector<StatusCommand> commands = reader.getStatusCommands();
        for (const StatusCommand& command : commands) {
            QCoro::Task<FiscalOutcome> asking = _deliverRows({command.command}, nullptr);
            if (co_await asking == FiscalOutcome::printed)
                reader.updateStatus(command, status,
                                    StatusReply{std::nullopt, DitronCommands::trimmedRight(lastReply)});
            else
                status.addCode(2);
        }
    } catch (...) {
        log().d("Error getting printer status: " + describeError(std::current_exception()));
        status.addCode(2);
    }
    co_return status;
}

}  // namespace km
