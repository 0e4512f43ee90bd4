/*
 * Runs a batch of command rows through one connection as four awaited steps that pass their
 * outcome on through the public flags. The first two steps raise sendError, a sale row raises
 * getNumber, and the last two steps do nothing unless getNumber is set and sendError is clear. The
 * caller reads the flags, lastReply and billResult once run has ended. run does not reset the
 * flags, so a session serves one batch, and the connection is held by reference and must outlive
 * it.
 */
#include "ditron_delivery_session.h"

#include <qcoro/qcorotimer.h>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "spooler/transports/ditron_commands.h"
#include "spooler/transports/ditron_connection.h"

namespace km {

namespace {

MorvexLogger& log() {
    return Logging::logger();
}

}  // namespace

using namespace DitronCommands;

DitronDeliverySession::DitronDeliverySession(DitronConnection& connection, std::vector<std::string> r,
                                             bool creditCopy, std::optional<std::string> serial)
    : rows(std::move(r)),
      creditCopyEnabled(creditCopy),
      serialNumber(std::move(serial)),
      _connection(connection) {}

QCoro::Task<DitronReply> DitronDeliverySession::send(std::string command) {
    return _connection.sendCommand(std::move(command));
}

// The order matters: the void must precede the rows, and the identifiers are read before the copy,
// so a failed reading also suppresses the copy.
QCoro::Task<void> DitronDeliverySession::run() {
    log().d("[Ditron] session start: " + std::to_string(rows.size()) +
            " command(s), creditCopyEnabled=" + flag(creditCopyEnabled));
    QCoro::Task<void> voiding = voidPendingBill();
    co_await voiding;
    QCoro::Task<void> sending = sendAllCommands();
    co_await sending;
    QCoro::Task<void> reading = readBillIdentifiers();
    co_await reading;
    QCoro::Task<void> copying = printCreditDuplicateIfNeeded();
    co_await copying;
    log().d("[Ditron] session end: sendError=" + flag(sendError) + ", getNumber=" + flag(getNumber) +
            ", dailyClosureRequired=" + flag(dailyClosureRequired) + ", billResult=" + mapText(billResult));
}

QCoro::Task<void> DitronDeliverySession::voidPendingBill() {
    if (!anyStartsWith(rows, kSale)) {
        log().d("[Ditron] step voidPendingBill: no VEND, skipped");
        co_return;
    }
    log().d("[Ditron] step voidPendingBill: VEND present, voiding");
    try {
        // A sale must not join a bill left open, nor go on where the printer's answer to the void
        // never came (the connection is then closed). The printer's own refusal goes on: it
        // refuses the void of a bill that is not open.
        for (const std::string_view command : {kVoid, kConfirm}) {
            QCoro::Task<DitronReply> sending = send(std::string(command));
            const DitronReply reply = co_await sending;
            if (!reply.isError()) continue;
            log().d("Error voiding bill: \"" + std::string(command) + "\" -> \"" +
                    logExcerpt(reply.trimmed()) + "\"");
            // After a refused void the confirmation is still sent, and after a refused
            // confirmation the rows still follow, since sendError stays false.
            if (reply.isPrinterError()) continue;
            sendError = true;
            break;
        }
    } catch (...) {
        log().d("Error voiding bill: " + describeError(std::current_exception()));
        sendError = true;
    }
    if (sendError) log().d("[Ditron] step voidPendingBill FAILED -> sendError=true, no row sent");
    // Set here as well as after the rows, so the flag is already right when this step is called by
    // itself.
    batchFailed = sendError;
    lastReply.clear();
}

QCoro::Task<void> DitronDeliverySession::sendAllCommands() {
    const bool isDailyClosure = anyContains(rows, kDailyClosure);
    log().d("[Ditron] step sendAllCommands: " + std::to_string(rows.size()) +
            " command(s), isDailyClosureDocument=" + flag(isDailyClosure));
    // row is a reference held across the waits, which is sound because rows is const and cannot be
    // reallocated meanwhile.
    for (const std::string& row : rows) {
        // This check ends the loop both after a failed void, before any row is sent, and after an
        // error in the previous row.
        if (sendError) break;
        try {
            // Set before the row leaves, so it stays true even when the printer refuses the sale.
            // sendError then holds back the later steps, unless the error is forgiven.
            if (row.starts_with(kSale)) getNumber = true;
            QCoro::Task<DitronReply> sending = send(row);
            const DitronReply reply = co_await sending;
            log().d("[Ditron] printed row \"" + row + "\" -> printer output \"" +
                    logExcerpt(reply.trimmed()) + "\"");
            // A row that never left closed nothing; an answer the connection made up for one that
            // left says nothing of what the printer did with it.
            std::optional<std::string_view> answer;
            // The answer is filled only when the printer itself spoke. For "CHIUS TEND=2", "ERRORE
            // 4/224" is passed on and counts as a refusal, while "ERROR Timeout on printer reply
            // (90000 ms)" leaves none and so counts as possibly closed.
            if (reply.isPrinterError() || !reply.isError()) answer = reply.text;
            // A daily closure row raises this flag too, as mayHaveClosed accepts both kinds of
            // row.
            if (!reply.isNoConnection() && mayHaveClosed(row, answer)) mayHaveClosedADocument = true;
            if (reply.isError()) {
                sendError = true;
                dailyClosureRequired = reply.requiresDailyClosure();
                log().d("Printer sent us error: " + logExcerpt(reply.trimmed()));
                log().d("[Ditron] sendAllCommands: error on \"" + row +
                        "\" -> stop; dailyClosureRequired=" + flag(dailyClosureRequired));
                continue;
            }
            // Holds the raw text of the last row answered without error, so a failing row leaves
            // the previous reply in place.
            lastReply = reply.text;
            if (isDailyClosure && row.starts_with(kDailyClosure)) {
                canSkipError = true;
                log().d("[Ditron] sendAllCommands: AZZGIO ok -> canSkipError=true");
            }
        } catch (...) {
            log().d("Fatal printer error delivering data: " + describeError(std::current_exception()));
            sendError = true;
            // An exception says nothing about whether the row reached the printer, so the answer
            // is treated as unknown.
            if (mayHaveClosed(row, std::nullopt)) mayHaveClosedADocument = true;
        }
    }
    // When "AZZGIO TIPO=1" succeeds and the next row fails, the batch still ends as a success:
    // batchFailed becomes false as well, although the rows after the failing one were not sent.
    // dailyClosureRequired keeps the value the failing row gave it.
    if (sendError && canSkipError) {
        log().d("[Ditron] sendAllCommands: clearing sendError (canSkipError)");
        sendError = false;
    }
    batchFailed = sendError;
    log().d("[Ditron] step sendAllCommands done: sendError=" + flag(sendError));
}

QCoro::Task<void> DitronDeliverySession::readBillIdentifiers() {
    if (sendError || !getNumber) {
        log().d("[Ditron] step readBillIdentifiers: skipped (sendError=" + flag(sendError) +
                ", getNumber=" + flag(getNumber) + ")");
        co_return;
    }
    log().d("[Ditron] step readBillIdentifiers: start");
    std::optional<std::string> billText;
    for (int attempt = 1; attempt <= 3 && !billText; ++attempt) {
        log().d("[Ditron] readBillIdentifiers: attempt " + std::to_string(attempt) + "/3");
        // A serial number given to the constructor saves this query on the first attempt.
        if (!serialNumber) {
            QCoro::Task<DitronReply> asking = send(std::string(kSerialNumber));
            const DitronReply serial = co_await asking;
            serialNumber = serial.text;
        }
        QCoro::Task<DitronReply> asking = send(std::string(kBillNumber));
        const DitronReply bill = co_await asking;
        // Both answers must be good in the same attempt, as the identifiers combine them.
        if (!serialNumber->starts_with("ERROR") && !bill.isError()) {
            billText = bill.text;
            break;
        }
        // Forgetting the serial number makes the next attempt ask for both again, even if the
        // failing answer was the bill number.
        serialNumber.reset();
        log().d("Error reading bill number Cannot get serial number or bill number from printer - try " +
                std::to_string(attempt - 1));
        // On a closed connection send returns at once, so three failed attempts take little more
        // than three pauses, 1500 ms at the default.
        QCoro::Task<> pause = QCoro::sleepFor(retryPause);
        co_await pause;
    }
    try {
        // Thrown so that missing data and a number that billIdentifiers rejects as too short end
        // in the same handler.
        if (!billText) throw std::runtime_error("Failure to get data from printer after 3 tries");
        if (isShortBillNumber(*billText))
            log().d("[Ditron] readBillIdentifiers: 4-char number \"" + trimmedRight(*billText) +
                    "\" -> padding with 0000");
        billResult = billIdentifiers(*serialNumber, *billText);
        log().d("[Ditron] step readBillIdentifiers done: " + mapText(billResult));
    } catch (...) {
        log().d("Error reading bill number " + describeError(std::current_exception()));
        log().d("[Ditron] step readBillIdentifiers FAILED -> sendError=true");
        // batchFailed is left alone: sendError true with batchFailed false means that the rows
        // went through and only the identifiers are missing.
        sendError = true;
    }
}

QCoro::Task<void> DitronDeliverySession::printCreditDuplicateIfNeeded() {
    if (sendError || !getNumber) {
        log().d("[Ditron] step printCreditDuplicate: skipped (sendError=" + flag(sendError) +
                ", getNumber=" + flag(getNumber) + ")");
        co_return;
    }
    const bool hasCreditClose = closesOnCredit(rows);
    log().d("[Ditron] step printCreditDuplicate: enabled=" + flag(creditCopyEnabled) +
            ", hasCreditClose=" + flag(hasCreditClose));
    // Both are needed: the printer's setting and a credit closing among the rows, such as "CHIUS
    // TEND=13".
    if (!creditCopyEnabled || !hasCreditClose) co_return;
    log().d("[Ditron] printCreditDuplicate: sending copy (INP TERM=TSCOPIASCO)");
    try {
        QCoro::Task<DitronReply> copying = send(std::string(kCreditCopy));
        // The reply is dropped on purpose of the flow here: a refused copy leaves sendError false,
        // so the document still counts as delivered. If its reply never comes, the connection is
        // closed all the same.
        co_await copying;
    } catch (...) {
        log().d("Print duplicate error: " + describeError(std::current_exception()));
    }
}

}  // namespace km
