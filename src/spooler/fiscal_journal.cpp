#include "fiscal_journal.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include <QFile>
#include <QFileInfo>

#include <zlib.h>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "foundation/json_text_writer.h"
#include "foundation/logger.h"
#include "foundation/work_directory.h"
#include "spooler/platform/work_files.h"

namespace km {

namespace {

// Far more than the entries the limits keep.
constexpr qint64 kMaxFileBytes = 64 << 20;

// The file begins with its checksum, which covers everything after it:
// {"crc32":"89abcdef","damagedAt":...,"entries":[...]}
constexpr std::string_view kChecksumHead = "{\"crc32\":\"";
constexpr std::size_t kChecksumDigits = 8;
constexpr std::size_t kCoveredFrom = kChecksumHead.size() + kChecksumDigits + 2;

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

std::string checksumOf(std::string_view text) {
    const uLong crc =
        ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()));
    char digits[kChecksumDigits + 1];
    std::snprintf(digits, sizeof digits, "%08lx", crc & 0xffffffffUL);
    return digits;
}

// "20240305T120000Z" for a file name.
std::string compactTime(const DateTime& time) {
    std::string text;
    for (char c : time.toUtc().toIso8601()) {
        if (c == '.') break;
        if (c != '-' && c != ':') text += c;
    }
    return text + "Z";
}

const boost::json::string& textAt(const boost::json::object& fields, std::string_view key) {
    const auto* value = fields.if_contains(key);
    if (!value || !value->is_string()) throw std::runtime_error("voce senza \"" + std::string(key) + "\"");
    return value->get_string();
}

FiscalJournal::Entry entryOf(const boost::json::object& fields, const DateTime& now) {
    FiscalJournal::Entry entry;
    if (const auto* outcome = fields.if_contains("outcome"); outcome && outcome->is_string())
        entry.outcome = outcomeNamed(outcome->get_string());
    const auto* time = fields.if_contains("time");
    const std::optional<DateTime> when =
        time && time->is_string() ? DateTime::parse(time->get_string()) : std::nullopt;
    entry.time = when.value_or(now);
    if (const auto* last = fields.if_contains("lastDocument"); last && last->is_string())
        entry.lastDocument = std::string(last->get_string());
    return entry;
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

std::optional<DateTime> FiscalJournal::damagedAt() {
    _load();
    return _damagedAt;
}

void FiscalJournal::_load() {
    if (_loaded) return;
    _loaded = true;
    const WorkFiles::PrivateRead file = WorkFiles::readPrivate(path(), kMaxFileBytes);
    if (file.state == WorkFiles::PrivateRead::State::absent) return;  // nothing recorded yet
    if (file.state == WorkFiles::PrivateRead::State::unreadable) {
        // Only a file or a link in its place is moved; a folder that is not ours is left alone.
        const QFileInfo info(QString::fromStdString(path()));
        _damaged(file.why, !ShopFunctions::foreignFolder(info.absolutePath().toStdString()) &&
                               (info.isSymLink() || info.isFile()));
        return;
    }
    const std::string_view text(file.content.constData(), std::size_t(file.content.size()));
    std::map<Key, Stored> entries;
    std::optional<DateTime> damagedAt;
    try {
        const bool checked = text.starts_with(kChecksumHead);
        if (checked && (text.size() < kCoveredFrom || text.substr(kChecksumHead.size(), kChecksumDigits) !=
                                                          checksumOf(text.substr(kCoveredFrom))))
            throw std::runtime_error("il contenuto non corrisponde alla sua somma di controllo");
        const boost::json::value journal = json::parse(text);
        const boost::json::object* top = journal.if_object();
        if (!top) throw std::runtime_error("non è un oggetto JSON");
        std::uint64_t order = 0;
        if (checked) {
            const boost::json::value* list = top->if_contains("entries");
            if (!list || !list->is_array()) throw std::runtime_error("manca l'elenco \"entries\"");
            if (const auto* at = top->if_contains("damagedAt")) {
                damagedAt = at->is_string() ? DateTime::parse(at->get_string()) : std::nullopt;
                if (!damagedAt) throw std::runtime_error("\"damagedAt\" non è una data");
            }
            for (const boost::json::value& item : list->get_array()) {
                const boost::json::object* fields = item.if_object();
                if (!fields) throw std::runtime_error("una voce non è un oggetto");
                Key key{std::string(textAt(*fields, "printer")), std::string(textAt(*fields, "job"))};
                entries[std::move(key)] = Stored{entryOf(*fields, now()), order++};
            }
        } else {
            // The journal of an earlier version: jobs by id alone, with no checksum.
            const boost::json::value* list = top->if_contains("jobs");
            const boost::json::object* jobs = list ? list->if_object() : nullptr;
            if (!jobs) throw std::runtime_error("manca l'elenco \"jobs\"");
            for (const auto& [id, value] : *jobs)
                if (const boost::json::object* fields = value.if_object())
                    entries[Key{"", std::string(id)}] = Stored{entryOf(*fields, now()), order++};
        }
        _nextOrder = order;
    } catch (const std::exception& e) {
        _damaged(e.what(), true);
        return;
    }
    _entries = std::move(entries);
    _damagedAt = damagedAt;
}

void FiscalJournal::_damaged(const std::string& why, bool setAside) {
    const DateTime at = now();
    if (!_damagedAt || *_damagedAt < at) _damagedAt = at;
    std::string aside;
    if (setAside) {
        const std::string base = path() + ".damaged-" + compactTime(at);
        aside = base;
        for (int n = 1; QFileInfo(QString::fromStdString(aside)).exists() ||
                        QFileInfo(QString::fromStdString(aside)).isSymLink();
             ++n)
            aside = base + "-" + std::to_string(n);
        if (!QFile::rename(QString::fromStdString(path()), QString::fromStdString(aside))) aside.clear();
    }
    Logging::logger().e("Il registro dei lavori fiscali " + path() + " non è leggibile: " + why +
                        (aside.empty() ? std::string() : "; messo da parte come " + aside) +
                        ". I lavori fiscali creati prima di " + at.toIso8601() +
                        " senza esito registrato non vengono stampati: verificarli sulla stampante");
    if (aside.empty()) return;
    // The damage is kept on the disk at once, for the runs to come; should that fail, the damaged
    // file goes back, so that the next run finds it again.
    if (const auto failed = _write()) {
        Logging::logger().e("Registro dei lavori fiscali " + path() +
                            " non scritto dopo il danno: " + *failed);
        QFile::rename(QString::fromStdString(aside), QString::fromStdString(path()));
    }
}

std::optional<FiscalJournal::Entry> FiscalJournal::find(const Key& key) {
    _load();
    auto found = _entries.find(key);
    if (found == _entries.end() && !key.printer.empty()) {
        found = _entries.find(Key{"", key.job});
        if (found == _entries.end()) return std::nullopt;
        // Kept by an earlier version, for some printer: its last document tells nothing here.
        return Entry{found->second.entry.outcome, found->second.entry.time, std::nullopt};
    }
    if (found == _entries.end()) return std::nullopt;
    return found->second.entry;
}

std::optional<std::string> FiscalJournal::record(const Key& key, FiscalOutcome outcome,
                                                 std::optional<std::string> lastDocument,
                                                 Unwritten unwritten) {
    _load();
    std::vector<std::pair<Key, Stored>> replaced;
    const auto take = [&](const Key& k) {
        if (const auto found = _entries.find(k); found != _entries.end()) {
            replaced.emplace_back(found->first, std::move(found->second));
            _entries.erase(found);
        }
    };
    take(key);
    // An entry of an earlier version for the job gives way to the job's own.
    if (!key.printer.empty()) take(Key{"", key.job});
    _entries[key] = Stored{Entry{outcome, now(), std::move(lastDocument)}, _nextOrder++};
    // Over its limit, a kind of entries loses its oldest changes first; a settled entry also
    // stays while it is less than a day old, as many as there are.
    std::vector<std::pair<Key, Stored>> dropped;
    const DateTime dayAgo = now().addMicroseconds(-std::chrono::microseconds(kSettledFor).count());
    using Place = std::map<Key, Stored>::iterator;
    for (const bool uncertain : {false, true}) {
        const std::size_t limit = uncertain ? maxUncertain : maxSettled;
        std::vector<std::pair<std::uint64_t, Place>> kind;
        for (auto at = _entries.begin(); at != _entries.end(); ++at)
            if ((at->second.entry.outcome == FiscalOutcome::uncertain) == uncertain)
                kind.emplace_back(at->second.order, at);
        if (kind.size() <= limit) continue;
        std::sort(kind.begin(), kind.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < kind.size() - limit; ++i) {
            const Place found = kind[i].second;
            if (!uncertain && !(found->second.entry.time < dayAgo)) continue;
            if (uncertain)
                Logging::logger().w("Registro dei lavori fiscali pieno: il lavoro " + found->first.job +
                                    " di esito incerto non è più ricordato");
            dropped.emplace_back(found->first, std::move(found->second));
            _entries.erase(found);
        }
    }
    const std::optional<std::string> why = _write();
    if (why && unwritten == Unwritten::undo) {
        _entries.erase(key);
        for (auto& [k, stored] : replaced) _entries[k] = std::move(stored);
        for (auto& [k, stored] : dropped) _entries[k] = std::move(stored);
    }
    return why;
}

std::optional<std::string> FiscalJournal::_write() {
    std::vector<const std::pair<const Key, Stored>*> inOrder;
    inOrder.reserve(_entries.size());
    for (const auto& entry : _entries) inOrder.push_back(&entry);
    std::sort(inOrder.begin(), inOrder.end(),
              [](const auto* a, const auto* b) { return a->second.order < b->second.order; });
    // Written straight as text: the journal is written twice for every fiscal job.
    json::TextWriter out(kCoveredFrom + 64 + inOrder.size() * 160);
    out.beginObject();
    if (_damagedAt) {
        out.key("damagedAt");
        out.plainString(_damagedAt->toIso8601());
    }
    out.key("entries");
    out.beginArray();
    for (const auto* item : inOrder) {
        const Entry& entry = item->second.entry;
        out.beginObject();
        out.key("printer");
        out.string(item->first.printer);
        out.key("job");
        out.string(item->first.job);
        out.key("outcome");
        out.plainString(outcomeName(entry.outcome));
        out.key("time");
        out.plainString(entry.time.toIso8601());
        if (entry.lastDocument) {
            out.key("lastDocument");
            out.string(*entry.lastDocument);
        }
        out.endObject();
    }
    out.endArray();
    out.endObject();
    // The body without its opening brace follows the checksum's member.
    const std::string_view covered = out.text().substr(1);
    QByteArray file;
    file.reserve(qsizetype(kCoveredFrom + covered.size()));
    file.append(kChecksumHead.data(), qsizetype(kChecksumHead.size()));
    file.append(QByteArray::fromStdString(checksumOf(covered)));
    file.append("\",");
    file.append(covered.data(), qsizetype(covered.size()));
    return ShopFunctions::replacePrivateFile(path(), file);
}

FiscalJournal::Hold::Hold(FiscalJournal* journal, Key key, AsyncLock::Guard guard)
    : _journal(journal), _key(std::move(key)), _guard(std::move(guard)) {}

FiscalJournal::Hold::Hold(Hold&& other) noexcept
    : _journal(other._journal),
      _key(std::move(other._key)),
      _guard(std::exchange(other._guard, std::nullopt)) {}

FiscalJournal::Hold::~Hold() {
    if (!_guard) return;  // moved from
    _guard.reset();
    // The job's lock goes once nobody holds it or waits for it.
    const auto found = _journal->_delivering.find(_key);
    if (found != _journal->_delivering.end() && !found->second.isLocked()) _journal->_delivering.erase(found);
}

QCoro::Task<FiscalJournal::Hold> FiscalJournal::hold(Key key) {
    const AsyncLock lock = _delivering.try_emplace(key).first->second;
    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock.lock();
    std::optional<AsyncLock::Guard> guard = co_await locking;
    co_return Hold(this, std::move(key), std::move(*guard));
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
