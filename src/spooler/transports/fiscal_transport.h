#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "spooler/fiscal_journal.h"
#include "spooler/platform/device_endpoint.h"
#include "spooler/transports/transport.h"

namespace km {

// A job whose document may have been printed (the printer's answer was lost after it left), which
// is therefore not printed again; the message, for people, says to check it on the printer.
class UncertainPrintError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A job sent again under the id of a job already printed, or perhaps printed, with another
// document: it is neither printed nor confirmed; the message, for people, names the job.
class ChangedDocumentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The transport of a fiscal printer family. Each delivery tells whether the document was printed,
// not sent, or may have been printed. With a journal (fiscal printers have one) a fiscal receipt is
// printed at most once: a job recorded as printed is confirmed without being sent, and one whose
// outcome is uncertain is never sent again blindly. Where the printer tells its last fiscal
// document, the transport asks it before the document leaves and again before a job of uncertain
// outcome would be sent again: the same document means the job was not printed and it is sent; a
// newer one may be the job's or one made otherwise (at the till, through another relay), which the
// printer does not tell, so it cannot be told. Where it cannot be told, such a job is confirmed as
// not printed and the outcome is left to be checked on the printer. The journal knows the printer
// by its name in the shop's configuration and its endpoints (the canonical one, its address text,
// the addresses it resolved to), so that every address text of one printer, and a name that
// resolves another way, is the same printer; and each job by the digest of its document, so that
// another document under the id of a job already sent is refused.
class FiscalTransport : public Transport {
  public:
    // True when the printer took the document. A job without payload throws, and so does a job
    // whose outcome is uncertain and cannot be told (UncertainPrintError).
    QCoro::Task<bool> deliver(PrintJob job) final;
    // The same, leaving in the caller's job what the delivery added to it (attachments).
    QCoro::Task<bool> deliverJob(PrintJob& job);

    // The journal of the fiscal jobs; none delivers without one, as the transport alone decides.
    std::shared_ptr<FiscalJournal> journal;

    // The host and port the transport talks to.
    struct PrinterAddress {
        std::string host;
        std::uint16_t port = 0;
    };
    virtual PrinterAddress printerAddress() const = 0;
    // The printer's canonical endpoint: as the transport's reach says, else resolved off the event
    // loop.
    QCoro::Task<std::string> printerKey() const;
    // The printer of the record as the journal knows it: its name and its endpoints, as the reach
    // says (the endpoints of the one look-up that decides where the document goes), else resolved
    // off the event loop.
    QCoro::Task<FiscalJournal::Printer> printerOf(const Printer& record) const;
    // How long the printer's name may take to resolve (none: as long as the system's resolver takes);
    // past it the journal knows the printer by its name and address text (and the addresses it
    // resolved to before, in this run).
    std::optional<std::chrono::milliseconds> resolveLimit;
    // The digest of a document by which the journal tells one document from another.
    static std::string digestOf(std::string_view document);

  protected:
    // Called by a delivery right before the document leaves, with the printer's last fiscal document
    // when the family tells it (read under the device's lock, just before); false: the document must
    // not leave. Empty when there is no journal: nothing is to be read or recorded.
    using BeforeSending = std::function<bool(std::optional<std::string> lastDocument)>;

    FiscalTransport() = default;

    // Sends the job's document once: its outcome. Throws only before anything has left.
    virtual QCoro::Task<FiscalOutcome> _deliverDocument(PrintJob& job,
                                                        const BeforeSending& beforeSending) = 0;
    // Whether the printer can tell its last fiscal document for such a job; by default it cannot.
    virtual bool _tellsLastDocument(const PrintJob& job) const;
    // The printer's last fiscal document as it tells it; none when it does not answer.
    virtual QCoro::Task<std::optional<std::string>> _lastDocument();
    // The log line of a job not sent because the printer did not tell its last document.
    static void _logNoLastDocument(const PrintJob& job);

  private:
    QCoro::Task<bool> _deliverOnce(PrintJob& job, FiscalJournal& journal,
                                   const FiscalJournal::Printer& printer);
};

}  // namespace km
