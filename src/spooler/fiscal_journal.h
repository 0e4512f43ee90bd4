#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/date_time.h"
#include "spooler/platform/async_lock.h"

namespace km {

// What became of a fiscal print job at the printer.
enum class FiscalOutcome {
    printed,    // the printer took the document
    notSent,    // the document never reached the printer, or the printer refused it
    uncertain,  // the document left and the printer's answer was lost: it may have been printed
};

std::string_view outcomeName(FiscalOutcome outcome);

// The journal of fiscal print jobs by printer and job id, kept in the work directory so that it
// outlives the run: a job is recorded as uncertain before its document leaves and again with its
// outcome once that is known, so that a job the server sends again is never printed a second
// time. Each change is one line added to the file and flushed to the disk before the call returns;
// each line carries its own checksum. The file is written whole again (compacted, one line per
// entry) when it holds half as many lines again as entries, and more; only this user may read it. Before each
// write the file is read again when something else changed it since this journal last read or wrote it.
//
// An entry that can still stop a second receipt is never dropped: uncertain entries stay until
// their job is settled, however many there are (the log says so past each thousand); printed
// entries stay for at least a week and the newest ten thousand of them stay whatever their age;
// entries of jobs not sent, which stop nothing, keep only the newest thousand.
//
// A printer is known by every identity under which it was reached: its name in the shop's
// configuration, its address text as configured and each numeric address it resolved to, names and
// address texts compared in one spelling. A job with the same id on a printer that shares any identity
// with an entry's is that entry's job, so that a name resolving another way (a new address, a
// look-up that ran out) is the same printer; on a printer that nothing tells apart from the
// entry's (no name on one side, and no numeric address on one side) it may be, and is uncertain.
//
// A journal that is there and cannot be read is never taken as empty: it is set aside under a
// name with the time, and every job created before that moment that has no entry counts as
// uncertain (the moment is kept in the journal for the later runs). A last line cut short (the
// power lost or the program killed while it was being written, before its document left) is left
// out, and is no damage.
class FiscalJournal {
  public:
    // A printer under all it is known by: its name in the shop's configuration (empty: none) and
    // its endpoints, the canonical one first, then its address text and the other addresses it
    // resolved to. A printer without endpoints is the printer of an entry of an older journal,
    // whose printers were address texts: such an entry holds for its job on every printer.
    struct Printer {
        std::string name;
        std::vector<std::string> endpoints;

        // The canonical endpoint; empty when there is none.
        const std::string& endpoint() const;
        // Whether the endpoint is one of its own, in whatever spelling (letter case, a dot that
        // ends a name).
        bool knows(std::string_view endpoint) const;
        // Whether both are one printer: one name, or one endpoint; the same both ways. Names
        // compare in one spelling, as endpoints do: letter case, the form of an accented letter
        // (one character, or the letter and its mark) and the blanks around them count for
        // nothing; the letters, their accents and what stands between them count. Blanks are
        // white space of any script (the no-break, em and ideographic spaces, tabs, line ends)
        // and the characters of no width (a zero-width space or joiner, a byte order mark). A
        // name that is blank names nothing: it is one with no other name, blank or not.
        bool shares(const Printer& other) const;
        // Whether both are surely two printers: they share nothing, and both have a name (a blank
        // one names nothing), or both an endpoint known for certain (a numeric address, as a name
        // that resolved gives). Printers that share nothing and are not told apart may be one.
        bool toldApartFrom(const Printer& other) const;
        // Takes in what the other is known by: its name where this one has none (a blank one
        // names nothing), and its endpoints after these, up to the limit.
        void learn(const Printer& other);
    };
    // At most so many endpoints are kept for one printer (the newest).
    static constexpr std::size_t kMaxEndpoints = 16;

    struct Entry {
        FiscalOutcome outcome = FiscalOutcome::uncertain;
        // Of the last change.
        DateTime time;
        // The printer's last fiscal document before the job's was sent, where the printer tells it.
        std::optional<std::string> lastDocument;
        // The digest of the job's document; none in the entries of older journals.
        std::optional<std::string> digest;
    };

    // Holds a job for one delivery; movable, released when destroyed.
    class Hold {
      public:
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&&) = delete;
        ~Hold();

      private:
        friend class FiscalJournal;
        Hold(FiscalJournal* journal, std::string job, AsyncLock::Guard guard);
        FiscalJournal* _journal;
        std::string _job;
        std::optional<AsyncLock::Guard> _guard;
    };

    // The file name in folder "cv" of the work directory.
    static constexpr char kFileName[] = "cv_fiscal_jobs.json";

    // The path is asked for on first use.
    explicit FiscalJournal(std::function<std::string()> path);

    // The job's entry on the printer, under any of its identities (or one of an older journal for
    // the job); of several, the one that stops a second receipt more surely. The job recorded as
    // sent or printed on a printer that cannot be told apart from this one may have been printed
    // here: it is found uncertain, without a last document.
    std::optional<Entry> find(const Printer& printer, const std::string& job);
    // Records, right before the job's document leaves, that it may be printed from now on: the
    // printer's last document as it told it, and the digest of the document. Why not, when the
    // file could not be written; the journal then stays as it was (nothing may leave). The entry
    // keeps the printer's identities besides those it knew.
    std::optional<std::string> sending(const Printer& printer, const std::string& job,
                                       std::optional<std::string> lastDocument, std::string digest);
    // Records the job's outcome, keeping what its entry knew; why not, when the file could not be
    // written. The outcome holds for the run all the same and goes to the file with the next
    // change that is written.
    std::optional<std::string> settle(const Printer& printer, const std::string& job, FiscalOutcome outcome);
    // When the journal was last found damaged: a job created before then without an entry may
    // have been sent. None when it never was.
    std::optional<DateTime> damagedAt();

    // One delivery of a job at a time: a second one for the same job id (the server sending it
    // again while it is on its way, under whatever identity of its printer) waits until the first
    // has ended. The journal outlives the hold.
    QCoro::Task<Hold> hold(std::string job);

    const std::string& path();
    std::size_t size();

    // The clock; tests move it. It stamps entries and the damage; only printed entries beyond the
    // newest `keptPrinted` ones go by it, once they are older than `printedFor`.
    std::function<DateTime()> now = [] { return DateTime::nowUtc(); };
    std::size_t keptPrinted = 10000;
    std::chrono::hours printedFor{24 * 7};
    std::size_t keptNotSent = 1000;
    // The log names the oldest uncertain jobs each time their number passes a multiple of this.
    std::size_t uncertainToTell = 1000;
    // The file is written whole once it holds more lines than one and a half per entry and this many.
    std::size_t slackLines = 1000;

    // The journal of the process, in the work directory.
    static std::shared_ptr<FiscalJournal> shared();
    // Puts another journal in place of the process's (none: a new one on the work directory).
    static void setSharedForTests(std::shared_ptr<FiscalJournal> journal);

  private:
    struct Stored {
        Printer printer;
        Entry entry;
        // Order of the last change, in the file's order: the lowest goes first once over a limit.
        std::uint64_t order = 0;
        // Order in which the job's document last left; 0 when that is not known (an older
        // journal's entry).
        std::uint64_t sent = 0;
        // An older journal's entry: the address text of its printer, where it named one.
        std::string origin;
        // Changed in this run, and not in the file yet.
        bool unwritten = false;
    };
    // The file as this journal last read or wrote it, to tell a change made by something else.
    struct Seen {
        bool exists = false;
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified = 0;
        friend bool operator==(const Seen&, const Seen&) = default;
    };
    // By job id: the entries of a job, one for each printer it went to.
    using Entries = std::unordered_multimap<std::string, Stored>;
    using Item = Entries::value_type;
    struct Loaded;

    void _load();
    // Reads the file as it is now; throws with the reason when it cannot be read.
    Loaded _read(std::string_view content) const;
    void _take(Loaded loaded);
    // Reads the file again when something else changed it since, and takes what it holds besides
    // this journal's entries; a file that then cannot be read is set aside as damaged.
    void _readAgainIfChanged();
    // Whether what stands at the path may be moved aside: a file or a link, in a folder of ours.
    bool _mayBeSetAside();
    // Marks the damage and, when asked, sets the unreadable file aside and writes the mark.
    void _damaged(const std::string& why, bool setAside);
    Item* _put(const std::string& job, Stored stored);
    void _erase(Entries::iterator at);
    Entries::iterator _locate(const Item* item);
    // Whether the entry is its job's on the printer: its printer shares an identity with this one;
    // for a printer without endpoints, it is the older journal's entry of the job.
    static bool _isOn(const Stored& stored, const Printer& printer);
    // The job's entries in the map on the printer.
    static std::vector<Entries::iterator> _onPrinterIn(Entries& entries, const Printer& printer,
                                                       const std::string& job);
    // The older journal's entry of the job in the map (its printer has no endpoints), if any.
    static Entries::iterator _olderIn(Entries& entries, const std::string& job);
    // The job's entries on the printer, the one that stops a second receipt more surely first,
    // else the newest.
    std::vector<Entries::iterator> _onPrinter(const Printer& printer, const std::string& job);
    // Takes them out of the journal, in that order.
    std::vector<Stored> _takeOnPrinter(const Printer& printer, const std::string& job);
    // Takes out the older journal's entry of the job, if any.
    std::optional<Stored> _takeOlder(const std::string& job);
    // Drops what no limit keeps; what it dropped. Never an uncertain entry.
    std::vector<std::pair<std::string, Stored>> _bound();
    void _tellUncertain(bool always);
    // Writes the changes that are not in the file yet: a line each, or the whole journal when it
    // is due.
    std::optional<std::string> _write();
    std::optional<std::string> _writeWhole();
    std::string _lineOf(const std::string& job, const Stored& stored) const;
    Seen _look() const;

    std::function<std::string()> _pathOf;
    std::optional<std::string> _path;
    bool _loaded = false;
    Entries _entries;
    // Printed and not-sent entries by the order of their last change, for the limits.
    std::map<std::uint64_t, const Item*> _printed, _notSent;
    std::size_t _uncertain = 0;
    std::uint64_t _nextOrder = 1;
    std::optional<DateTime> _damagedAt;
    // The file: its lines besides the head, whether it is to be written whole, what it was.
    std::size_t _fileLines = 0;
    bool _wholeDue = false;
    Seen _seen;
    // The entries changed in this run that no write has taken yet.
    std::set<Item*> _unwritten;
    std::map<std::string, AsyncLock> _delivering;
};

}  // namespace km
