#pragma once

#include <chrono>
#include <compare>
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
// The journal knows, for each printer, which jobs went to it after a job's document left (their
// order of leaving is kept on the disk), so that a new document on the printer is taken for the
// job's own only when nothing else of this relay can have made it.
//
// A journal that is there and cannot be read is never taken as empty: it is set aside under a
// name with the time, and every job created before that moment that has no entry counts as
// uncertain (the moment is kept in the journal for the later runs). A last line cut short (the
// power lost while it was being written, before its document left) is left out.
class FiscalJournal {
  public:
    // A job on one printer; the printer as the transport's canonical endpoint names it. An empty
    // printer is an entry of an older journal, whose printers were address texts: it holds for
    // the job on every printer.
    struct Key {
        std::string printer;
        std::string job;
        friend auto operator<=>(const Key&, const Key&) = default;
    };

    struct Entry {
        FiscalOutcome outcome = FiscalOutcome::uncertain;
        // Of the last change.
        DateTime time;
        // The printer's last fiscal document before the job's was sent, where the printer tells it.
        std::optional<std::string> lastDocument;
        // The digest of the job's document; none in the entries of older journals.
        std::optional<std::string> digest;
        // Another job went to the printer through this journal after this one's document left,
        // or that cannot be known (an entry of an older journal).
        bool othersSentSince = false;
    };

    // Holds a job for one delivery; movable, released when destroyed.
    class Hold {
      public:
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&&) = delete;
        ~Hold();

      private:
        friend class FiscalJournal;
        Hold(FiscalJournal* journal, Key key, AsyncLock::Guard guard);
        FiscalJournal* _journal;
        Key _key;
        std::optional<AsyncLock::Guard> _guard;
    };

    // The file name in folder "cv" of the work directory.
    static constexpr char kFileName[] = "cv_fiscal_jobs.json";

    // The path is asked for on first use.
    explicit FiscalJournal(std::function<std::string()> path);

    // The job's entry on the printer (or one of an older journal for the job).
    std::optional<Entry> find(const Key& key);
    // Records, right before the job's document leaves, that it may be printed from now on: the
    // printer's last document as it told it, and the digest of the document. Why not, when the
    // file could not be written; the change is then undone (nothing may leave).
    std::optional<std::string> sending(const Key& key, std::optional<std::string> lastDocument,
                                       std::string digest);
    // Records the job's outcome, keeping what its entry knew; why not, when the file could not be
    // written. The outcome holds for the run all the same and goes to the file with the next
    // change that is written.
    std::optional<std::string> settle(const Key& key, FiscalOutcome outcome);
    // When the journal was last found damaged: a job created before then without an entry may
    // have been sent. None when it never was.
    std::optional<DateTime> damagedAt();

    // One delivery of a job at a time: a second one for the same job on the same printer (the
    // server sending it again while it is on its way) waits until the first has ended. The journal
    // outlives the hold.
    QCoro::Task<Hold> hold(Key key);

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
        Entry entry;
        // Order of the last change, in the file's order: the lowest goes first once over a limit.
        std::uint64_t order = 0;
        // Order in which the job's document last left; 0 when that is not known (an older
        // journal's entry).
        std::uint64_t sent = 0;
        // An older journal's entry: the address text of its printer, where it named one.
        std::string origin;
    };
    // The file as this journal last read or wrote it, to tell a change made by something else.
    struct Seen {
        bool exists = false;
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified = 0;
        friend bool operator==(const Seen&, const Seen&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    using Entries = std::unordered_map<Key, Stored, KeyHash>;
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
    void _put(const Key& key, Stored stored);
    void _erase(Entries::iterator at);
    // Drops what no limit keeps; the keys of what it dropped.
    std::vector<std::pair<Key, Stored>> _bound();
    void _tellUncertain(bool always);
    // Writes the changes of these keys (and those that earlier writes could not take): a line each,
    // or the whole journal when it is due.
    std::optional<std::string> _write(const std::vector<Key>& changed);
    std::optional<std::string> _writeWhole();
    std::string _lineOf(const Key& key, const Stored& stored) const;
    Seen _look() const;

    std::function<std::string()> _pathOf;
    std::optional<std::string> _path;
    bool _loaded = false;
    Entries _entries;
    // Printed and not-sent entries by the order of their last change, for the limits.
    std::map<std::uint64_t, const Key*> _printed, _notSent;
    std::size_t _uncertain = 0;
    // Per printer, the order in which the last document left for it.
    std::map<std::string, std::uint64_t> _lastSent;
    std::uint64_t _nextOrder = 1;
    std::optional<DateTime> _damagedAt;
    // The file: its lines besides the head, whether it is to be written whole, what it was.
    std::size_t _fileLines = 0;
    bool _wholeDue = false;
    Seen _seen;
    // Changes held for this run that no write has taken yet.
    std::set<Key> _unwritten;
    std::map<Key, AsyncLock> _delivering;
};

}  // namespace km
