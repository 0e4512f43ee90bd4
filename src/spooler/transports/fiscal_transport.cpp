#include "fiscal_transport.h"

#include "foundation/logger.h"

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

// The entry of a job refused again stays the newest, so that the limit of the journal drops it last.
void refresh(FiscalJournal& journal, const FiscalJournal::Key& key, const FiscalJournal::Entry& entry) {
    if (const auto why = journal.record(key, FiscalOutcome::uncertain, entry.lastDocument))
        log().e("Registro dei lavori fiscali non aggiornato per il lavoro " + key.job + ": " + *why);
}

}  // namespace

bool FiscalTransport::_tellsLastDocument(const PrintJob&) const {
    return false;
}

QCoro::Task<std::optional<std::string>> FiscalTransport::_lastDocument() {
    co_return std::nullopt;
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
    QCoro::Task<FiscalJournal::Hold> holding = keeping->hold({printerKey(), job.id});
    const FiscalJournal::Hold hold = co_await holding;
    QCoro::Task<bool> delivering = _deliverOnce(job, *keeping);
    co_return co_await delivering;
}

QCoro::Task<bool> FiscalTransport::_deliverOnce(PrintJob& job, FiscalJournal& journal) {
    const std::string id = job.id;
    const FiscalJournal::Key key{printerKey(), id};
    const std::optional<FiscalJournal::Entry> entry = journal.find(key);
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
            refresh(journal, key, *entry);
            const std::string why = checkOnThePrinter(id);
            log().w(why);
            throw UncertainPrintError(why);
        }
        QCoro::Task<std::optional<std::string>> asking = _lastDocument();
        const std::optional<std::string> last = co_await asking;
        if (!last) {
            refresh(journal, key, *entry);
            log().w("Lavoro fiscale " + id +
                    ": esito della stampa ancora incerto, la stampante non indica il suo ultimo documento; "
                    "nuovo tentativo al prossimo invio");
            co_return false;
        }
        if (*last != *entry->lastDocument) {
            log().i("Lavoro fiscale " + id + ": la stampante ha emesso un nuovo documento (" +
                    *entry->lastDocument + " -> " + *last + "), il lavoro risulta stampato");
            if (const auto why = journal.record(key, FiscalOutcome::printed, entry->lastDocument))
                log().e("Registro dei lavori fiscali non aggiornato per il lavoro " + id + ": " + *why);
            co_return true;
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
        if (const auto why =
                journal.record(key, FiscalOutcome::uncertain, before, FiscalJournal::Unwritten::undo)) {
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
    if (const auto why = journal.record(key, outcome, before))
        log().e("Registro dei lavori fiscali non aggiornato per il lavoro " + id + ": " + *why);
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
