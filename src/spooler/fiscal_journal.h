#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
// time. The file is replaced whole at each change and carries a checksum; only this user may read
// it.
//
// Entries are bounded by count, so that no clock step and no time the terminal spends switched
// off drops one: the uncertain ones stay until their job is settled, up to their limit, the oldest
// change going first; the newest settled ones (printed, not sent) are kept up to theirs, and
// older settled ones while they are less than a day old.
//
// A journal that is there and cannot be read is never taken as empty: it is set aside under a
// name with the time, and every job created before that moment that has no entry counts as
// uncertain (the moment is kept in the journal for the later runs).
class FiscalJournal {
  public:
    // A job on one printer; the printer as its transport names it. An empty printer is an entry
    // of an older journal, which knew jobs by id alone: it holds for the job on every printer.
    struct Key {
        std::string printer;
        std::string job;
        friend auto operator<=>(const Key&, const Key&) = default;
    };

    struct Entry {
        FiscalOutcome outcome = FiscalOutcome::uncertain;
        DateTime time;
        // The printer's last fiscal document before the job's was sent, where the printer tells it.
        std::optional<std::string> lastDocument;
    };

    // What a change that could not be written leaves in memory: kept (what happened at the
    // printer is known all the same), or undone (nothing was sent, so nothing is to be known).
    enum class Unwritten { keep, undo };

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

    // How long settled entries beyond their limit are kept.
    static constexpr std::chrono::hours kSettledFor{24};
    // The file name in folder "cv" of the work directory.
    static constexpr char kFileName[] = "cv_fiscal_jobs.json";

    // The path is asked for on first use.
    explicit FiscalJournal(std::function<std::string()> path);

    // The job's entry on the printer (or one of an older journal for the job).
    std::optional<Entry> find(const Key& key);
    // Records the job's outcome now and writes the journal; why not, when the file could not be
    // written.
    std::optional<std::string> record(const Key& key, FiscalOutcome outcome,
                                      std::optional<std::string> lastDocument,
                                      Unwritten unwritten = Unwritten::keep);
    // When the journal was last found damaged: a job created before then without an entry may
    // have been sent. None when it never was.
    std::optional<DateTime> damagedAt();

    // One delivery of a job at a time: a second one for the same job on the same printer (the
    // server sending it again while it is on its way) waits until the first has ended. The journal
    // outlives the hold.
    QCoro::Task<Hold> hold(Key key);

    const std::string& path();
    std::size_t size();

    // The clock; tests move it. It only stamps entries and the damage: nothing expires by it.
    std::function<DateTime()> now = [] { return DateTime::nowUtc(); };
    // The limits of the entries kept; tests lower them.
    std::size_t maxSettled = 1000;
    std::size_t maxUncertain = 1000;

    // The journal of the process, in the work directory.
    static std::shared_ptr<FiscalJournal> shared();
    // Puts another journal in place of the process's (none: a new one on the work directory).
    static void setSharedForTests(std::shared_ptr<FiscalJournal> journal);

  private:
    struct Stored {
        Entry entry;
        // Order of the last change: the lowest goes first once over the limit.
        std::uint64_t order = 0;
    };

    void _load();
    // Marks the damage and, when asked, sets the unreadable file aside and writes the mark.
    void _damaged(const std::string& why, bool setAside);
    std::optional<std::string> _write();

    std::function<std::string()> _pathOf;
    std::optional<std::string> _path;
    bool _loaded = false;
    std::map<Key, Stored> _entries;
    std::uint64_t _nextOrder = 0;
    std::optional<DateTime> _damagedAt;
    std::map<Key, AsyncLock> _delivering;
};

}  // namespace km
