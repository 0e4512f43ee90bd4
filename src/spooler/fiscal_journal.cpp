#include "fiscal_journal.h"

#include <utility>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "foundation/logger.h"
#include "foundation/work_directory.h"
#include "spooler/platform/work_files.h"

namespace km {

namespace {

// Far more than the fiscal jobs of a day.
constexpr qint64 kMaxFileBytes = 64 << 20;

constexpr std::pair<FiscalOutcome, std::string_view> kOutcomeNames[] = {
    {FiscalOutcome::printed, "printed"},
    {FiscalOutcome::notSent, "notSent"},
    {FiscalOutcome::uncertain, "uncertain"},
};

// An outcome that cannot be read counts as uncertain: such a job is never sent again blindly.
FiscalOutcome outcomeNamed(std::string_view name) {
    for (const auto& [outcome, text] : kOutcomeNames)
        if (text == name) return outcome;
    return FiscalOutcome::uncertain;
}

std::shared_ptr<FiscalJournal>& sharedJournal() {
    static std::shared_ptr<FiscalJournal> journal;
    return journal;
}

}  // namespace

std::string_view outcomeName(FiscalOutcome outcome) {
    for (const auto& [value, text] : kOutcomeNames)
        if (value == outcome) return text;
    return "uncertain";
}

FiscalJournal::FiscalJournal(std::function<std::string()> path) : _pathOf(std::move(path)) {}

const std::string& FiscalJournal::path() {
    if (!_path) _path = _pathOf();
    return *_path;
}

std::size_t FiscalJournal::size() {
    _load();
    return _entries.size();
}

void FiscalJournal::_load() {
    if (_loaded) return;
    _loaded = true;
    const std::optional<QByteArray> content = WorkFiles::read(path(), kMaxFileBytes);
    if (!content) return;  // nothing recorded yet
    try {
        const boost::json::value journal =
            json::parse(std::string_view(content->constData(), content->size()));
        const boost::json::object* top = journal.if_object();
        const boost::json::value* list = top ? top->if_contains("jobs") : nullptr;
        const boost::json::object* jobs = list ? list->if_object() : nullptr;
        if (!jobs) throw std::runtime_error("manca l'elenco \"jobs\"");
        for (const auto& [id, value] : *jobs) {
            const boost::json::object* fields = value.if_object();
            if (!fields) continue;
            Entry entry;
            if (const auto* outcome = fields->if_contains("outcome"); outcome && outcome->is_string())
                entry.outcome = outcomeNamed(outcome->get_string());
            const auto* time = fields->if_contains("time");
            const std::optional<DateTime> when =
                time && time->is_string() ? DateTime::parse(time->get_string()) : std::nullopt;
            // An entry without its time is kept for a day from now.
            entry.time = when.value_or(now());
            if (const auto* last = fields->if_contains("lastDocument"); last && last->is_string())
                entry.lastDocument = std::string(last->get_string());
            _entries[std::string(id)] = std::move(entry);
        }
    } catch (const std::exception& e) {
        Logging::logger().e("Il registro dei lavori fiscali " + path() + " non è leggibile: " + e.what());
    }
    _prune();
}

void FiscalJournal::_prune() {
    const DateTime oldest = now().addMicroseconds(-std::chrono::microseconds(kKeptFor).count());
    std::erase_if(_entries, [&oldest](const auto& entry) { return entry.second.time < oldest; });
}

std::optional<FiscalJournal::Entry> FiscalJournal::find(const std::string& jobId) {
    _load();
    const auto found = _entries.find(jobId);
    if (found == _entries.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> FiscalJournal::record(const std::string& jobId, FiscalOutcome outcome,
                                                 std::optional<std::string> lastDocument) {
    _load();
    _entries[jobId] = Entry{outcome, now(), std::move(lastDocument)};
    _prune();
    boost::json::object jobs;
    for (const auto& [id, entry] : _entries) {
        boost::json::object fields{{"outcome", outcomeName(entry.outcome)}, {"time", entry.time.toIso8601()}};
        if (entry.lastDocument) fields["lastDocument"] = *entry.lastDocument;
        jobs[id] = std::move(fields);
    }
    const std::string text = json::serialize(boost::json::object{{"jobs", std::move(jobs)}});
    return ShopFunctions::replacePrivateFile(path(), QByteArray::fromStdString(text));
}

FiscalJournal::Hold::Hold(FiscalJournal* journal, std::string jobId, AsyncLock::Guard guard)
    : _journal(journal), _jobId(std::move(jobId)), _guard(std::move(guard)) {}

FiscalJournal::Hold::Hold(Hold&& other) noexcept
    : _journal(other._journal),
      _jobId(std::move(other._jobId)),
      _guard(std::exchange(other._guard, std::nullopt)) {}

FiscalJournal::Hold::~Hold() {
    if (!_guard) return;  // moved from
    _guard.reset();
    // The job's lock goes once nobody holds it or waits for it.
    const auto found = _journal->_delivering.find(_jobId);
    if (found != _journal->_delivering.end() && !found->second.isLocked()) _journal->_delivering.erase(found);
}

QCoro::Task<FiscalJournal::Hold> FiscalJournal::hold(std::string jobId) {
    const AsyncLock lock = _delivering.try_emplace(jobId).first->second;
    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock.lock();
    std::optional<AsyncLock::Guard> guard = co_await locking;
    co_return Hold(this, std::move(jobId), std::move(*guard));
}

std::shared_ptr<FiscalJournal> FiscalJournal::shared() {
    auto& journal = sharedJournal();
    if (!journal) journal = std::make_shared<FiscalJournal>([] { return WorkFiles::path(kFileName); });
    return journal;
}

void FiscalJournal::setSharedForTests(std::shared_ptr<FiscalJournal> journal) {
    sharedJournal() = std::move(journal);
}

}  // namespace km
