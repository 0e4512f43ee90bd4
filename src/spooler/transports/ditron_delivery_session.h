#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/ordered_map.h"

namespace km {

class DitronConnection;
struct DitronReply;

// One batch of command rows over one open connection to a Ditron fiscal printer, with the
// printer's bookkeeping around it: a bill left open is voided before a sale (a sale whose void goes
// unanswered goes no further), the batch stops at the first error (forgiven after a
// successful daily closure), the serial number and the identifiers of a sale's document are read,
// and a document closed on credit gets its copy when the printer is set so.
class DitronDeliverySession {
  public:
    DitronDeliverySession(DitronConnection& connection, std::vector<std::string> rows, bool creditCopyEnabled,
                          std::optional<std::string> serialNumber);

    // The four steps in order; never throws.
    QCoro::Task<void> run();

    QCoro::Task<void> voidPendingBill();
    QCoro::Task<void> sendAllCommands();
    QCoro::Task<void> readBillIdentifiers();
    QCoro::Task<void> printCreditDuplicateIfNeeded();

    const std::vector<std::string> rows;
    const bool creditCopyEnabled;
    // The pause after each failed attempt to read the identifiers.
    std::chrono::milliseconds retryPause{500};

    bool sendError = false;
    // A sale row was sent: the document's identifiers are to be read.
    bool getNumber = false;
    // A daily closure succeeded in this batch.
    bool canSkipError = false;
    // The error that stopped the batch asks for a daily closure.
    bool dailyClosureRequired = false;
    // The batch stopped at an error (not forgiven), or before its rows when the void failed; rows
    // after the error were not sent.
    bool batchFailed = false;
    // A row that closes a fiscal document ("CHIUS ...") left and the printer did not refuse it: it
    // was answered without error, or its answer never came.
    bool mayHaveClosedADocument = false;
    std::string lastReply;
    StringMap billResult;
    std::optional<std::string> serialNumber;

  private:
    QCoro::Task<DitronReply> send(std::string command);

    DitronConnection& _connection;
};

}  // namespace km
