#include "fiscal_transport.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include "foundation/logger.h"
#include "spooler/platform/device_endpoint.h"

namespace km {

namespace {

MorvexLogger& log() {
    return Logging::logger();
}

std::string checkOnThePrinter(
    const std::string& jobId,
    std::string_view why = "la risposta della stampante è andata persa dopo l'invio") {
    return "Lavoro fiscale " + jobId + ": esito della stampa incerto (" + std::string(why) +
           "); il lavoro non viene stampato di nuovo: verificare sulla stampante se il documento è stato "
           "emesso";
}

void logUnwritten(const std::string& id, const std::optional<std::string>& why) {
    if (why) log().e("Registro dei lavori fiscali non aggiornato per il lavoro " + id + ": " + *why);
}

}  // namespace

bool FiscalTransport::_tellsLastDocument(const PrintJob&) const {
    return false;
}

QCoro::Task<std::optional<std::string>> FiscalTransport::_lastDocument() {
    co_return std::nullopt;
}

QCoro::Task<std::string> FiscalTransport::printerKey() const {
    if (reach()) co_return reach()->identities.front();
    const PrinterAddress address = printerAddress();
    QCoro::Task<std::string> resolving = DeviceEndpoint::canonical(address.host, address.port, resolveLimit);
    co_return co_await resolving;
}

QCoro::Task<FiscalJournal::Printer> FiscalTransport::printerOf(const Printer& record) const {
    // Looked up once for the exchange: the printer the journal knows is the one the document goes to.
    if (reach()) co_return FiscalJournal::Printer{record.name, reach()->identities};
    const PrinterAddress address = printerAddress();
    QCoro::Task<std::vector<std::string>> resolving =
        DeviceEndpoint::identities(address.host, address.port, resolveLimit);
    // Named first: g++ 12 destroys what a co_await inside a braced initialiser makes twice.
    std::vector<std::string> endpoints = co_await resolving;
    co_return FiscalJournal::Printer{record.name, std::move(endpoints)};
}

std::string FiscalTransport::digestOf(std::string_view document) {
    // Half of a SHA-256: far beyond what tells two documents apart, and a short line in the journal.
    return QCryptographicHash::hash(QByteArrayView(document.data(), qsizetype(document.size())),
                                    QCryptographicHash::Sha256)
        .left(16)
        .toHex()
        .toStdString();
}

QCoro::Task<bool> FiscalTransport::deliver(PrintJob job) {
    QCoro::Task<bool> delivering = deliverJob(job);
    co_return co_await delivering;
}

void FiscalTransport::_logNoLastDocument(const PrintJob& job) {
    log().w("Lavoro fiscale " + job.id + " non inviato: la stampante non indica il suo ultimo documento");
}

QCoro::Task<bool> FiscalTransport::deliverJob(PrintJob& job) {
    if (!job.doc.payload)
        throw std::invalid_argument("Il lavoro " + job.id + " non ha contenuto da stampare");
    // Held for the whole delivery, whatever the transport's owner does meanwhile.
    const std::shared_ptr<FiscalJournal> keeping = journal;
    if (!keeping) {
        // Named: the delivery holds on to it while it runs.
        const BeforeSending nothingToRecord;
        QCoro::Task<FiscalOutcome> sending = _deliverDocument(job, nothingToRecord);
        co_return co_await sending == FiscalOutcome::printed;
    }
    QCoro::Task<FiscalJournal::Printer> naming = printerOf(job.printer);
    const FiscalJournal::Printer printer = co_await naming;
    QCoro::Task<FiscalJournal::Hold> holding = keeping->hold(job.id);
    const FiscalJournal::Hold hold = co_await holding;
    QCoro::Task<bool> delivering = _deliverOnce(job, *keeping, printer);
    co_return co_await delivering;
}

QCoro::Task<bool> FiscalTransport::_deliverOnce(PrintJob& job, FiscalJournal& journal,
                                                const FiscalJournal::Printer& printer) {
    const std::string id = job.id;
    const std::string digest = digestOf(*job.doc.payload);
    const std::optional<FiscalJournal::Entry> entry = journal.find(printer, id);
    // One id, one document: another one under the id of a job that may have printed is neither
    // printed nor confirmed. An entry of an older journal has no digest and counts as the same.
    if (entry && entry->digest && *entry->digest != digest) {
        if (entry->outcome != FiscalOutcome::notSent) {
            const std::string why =
                "Lavoro fiscale " + id + " rifiutato: il documento è diverso da quello " +
                (entry->outcome == FiscalOutcome::printed ? "già stampato" : "forse già stampato") +
                " con lo stesso identificativo; non viene né stampato né confermato: verificare il lavoro "
                "sul gestionale";
            log().e(why);
            throw ChangedDocumentError(why);
        }
        log().i("Lavoro fiscale " + id +
                ": il documento è diverso da quello che non era stato inviato; "
                "viene inviato il nuovo");
    }
    if (entry && entry->outcome == FiscalOutcome::printed) {
        log().i("Lavoro fiscale " + id + " già stampato: confermato senza inviarlo di nuovo alla stampante");
        co_return true;
    }
    // A job made before the journal was found damaged may have been sent without a trace left.
    if (!entry) {
        const std::optional<DateTime> damaged = journal.damagedAt();
        if (damaged && job.createdAt < *damaged) {
            const std::string why = checkOnThePrinter(
                id, "il registro dei lavori fiscali era danneggiato e il lavoro è di prima");
            log().w(why);
            throw UncertainPrintError(why);
        }
    }
    const bool tells = _tellsLastDocument(job);
    if (entry && entry->outcome == FiscalOutcome::uncertain) {
        if (!tells || !entry->lastDocument) {
            const std::string why = checkOnThePrinter(id);
            log().w(why);
            throw UncertainPrintError(why);
        }
        const std::string& before = *entry->lastDocument;
        QCoro::Task<std::optional<std::string>> asking = _lastDocument();
        const std::optional<std::string> last = co_await asking;
        if (!last) {
            log().w("Lavoro fiscale " + id +
                    ": esito della stampa ancora incerto, la stampante non indica il suo ultimo documento; "
                    "nuovo tentativo al prossimo invio");
            co_return false;
        }
        if (*last != before) {
            // A newer document may be the job's or one made at the till or through another relay:
            // the printer tells only its number, which nothing ties to the job.
            const std::string why = "Lavoro fiscale " + id +
                                    ": esito della stampa incerto (dopo il suo invio la stampante ha "
                                    "emesso il documento " +
                                    *last + ", prima era " + before +
                                    "); il lavoro non viene stampato di nuovo: verificare sulla stampante "
                                    "se il documento " +
                                    *last + " è quello del lavoro";
            log().w(why);
            throw UncertainPrintError(why);
        }
        log().i("Lavoro fiscale " + id + ": la stampante non ha emesso nuovi documenti (" + *last +
                "), il lavoro viene stampato di nuovo");
    }

    // Recorded before the document leaves: whatever happens from there, the job is never sent
    // again blindly. Should the journal not take it, the job does not leave and leaves no trace.
    std::optional<std::string> before;
    bool recorded = false;
    const BeforeSending recordFirst = [&](std::optional<std::string> lastDocument) {
        before = std::move(lastDocument);
        if (const auto why = journal.sending(printer, id, before, digest)) {
            log().e("Lavoro fiscale " + id + " non inviato: il registro dei lavori fiscali " +
                    journal.path() + " non si può scrivere: " + *why);
            return false;
        }
        recorded = true;
        return true;
    };
    QCoro::Task<FiscalOutcome> sending = _deliverDocument(job, recordFirst);
    // A failure comes before anything has left; the entry, if any, then stays as it was.
    const FiscalOutcome outcome = co_await sending;
    if (!recorded) co_return outcome == FiscalOutcome::printed;
    logUnwritten(id, journal.settle(printer, id, outcome));
    if (outcome == FiscalOutcome::uncertain) {
        if (tells && before)
            log().w("Lavoro fiscale " + id +
                    ": esito della stampa incerto; prima di un nuovo invio si chiederà alla stampante il suo "
                    "ultimo documento");
        else
            log().w(checkOnThePrinter(id));
    }
    co_return outcome == FiscalOutcome::printed;
}

}  // namespace km
