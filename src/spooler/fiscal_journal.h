#pragma once

#include <chrono>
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

// The journal of fiscal print jobs by job id, kept in the work directory so that it outlives the
// run: a job is recorded as uncertain before its document leaves and again with its outcome once
// that is known, so that a job the server sends again is never printed a second time. The file is
// replaced whole at each change (a temporary file flushed to the disk, then renamed) and only this
// user may read it. Entries older than a day are dropped.
class FiscalJournal {
  public:
    struct Entry {
        FiscalOutcome outcome = FiscalOutcome::uncertain;
        DateTime time;
        // The printer's last fiscal document before the job's was sent, where the printer tells it.
        std::optional<std::string> lastDocument;
    };

    // Holds a job for one delivery; movable, released when destroyed.
    class Hold {
      public:
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&&) = delete;
        ~Hold();

      private:
        friend class FiscalJournal;
        Hold(FiscalJournal* journal, std::string jobId, AsyncLock::Guard guard);
        FiscalJournal* _journal;
        std::string _jobId;
        std::optional<AsyncLock::Guard> _guard;
    };

    static constexpr std::chrono::hours kKeptFor{24};
    // The file name in folder "cv" of the work directory.
    static constexpr char kFileName[] = "cv_fiscal_jobs.json";

    // The path is asked for on first use.
    explicit FiscalJournal(std::function<std::string()> path);

    std::optional<Entry> find(const std::string& jobId);
    // Records the job's outcome now and writes the journal; why not, when the file could not be
    // written (the entry still holds for this run).
    std::optional<std::string> record(const std::string& jobId, FiscalOutcome outcome,
                                      std::optional<std::string> lastDocument);

    // One delivery of a job at a time: a second one for the same job (the server sending it again
    // while it is on its way) waits until the first has ended. The journal outlives the hold.
    QCoro::Task<Hold> hold(std::string jobId);

    const std::string& path();
    std::size_t size();

    // The clock; tests move it.
    std::function<DateTime()> now = [] { return DateTime::nowUtc(); };

    // The journal of the process, in the work directory.
    static std::shared_ptr<FiscalJournal> shared();
    // Puts another journal in place of the process's (none: a new one on the work directory).
    static void setSharedForTests(std::shared_ptr<FiscalJournal> journal);

  private:
    void _load();
    void _prune();

    std::function<std::string()> _pathOf;
    std::optional<std::string> _path;
    bool _loaded = false;
    std::map<std::string, Entry> _entries;
    std::map<std::string, AsyncLock> _delivering;
};

}  // namespace km
