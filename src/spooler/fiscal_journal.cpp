#include "fiscal_journal.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringDecoder>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <zlib.h>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "foundation/json_text_writer.h"
#include "foundation/logger.h"
#include "foundation/work_directory.h"
#include "spooler/platform/device_endpoint.h"
#include "spooler/platform/work_files.h"

namespace km {

namespace {

// Far more than the entries of years of a busy till.
constexpr qint64 kMaxFileBytes = qint64(256) << 20;

// Each line of the file: eight hexadecimal digits of the CRC-32 of the rest of the line, a blank, one
// JSON object, a line feed. The first line names the form:
//   3b1f09a2 {"fiscalJournal":2}
//   0c77d1e5 {"damagedAt":1709640000000}                     the moment of the last damage
//   5e2d8b70 {"s":41,"o":"uncertain","t":1709640000000,"p":"192.168.1.50:80","n":"Cassa",
//             "a":"cassa-fiscale:80","j":"...","d":"00420017","h":"..."}
// An entry's line holds all it knows ("s": the order in which its document left; "p": the printer's
// canonical endpoint; "n": its name in the shop's configuration; "a": its other endpoints, one per
// line; "d": the printer's last document before it; "h": the digest of the document; "q": the
// printer's address text in an older journal); a later line of the same job on a printer that
// shares an identity with its printer takes its place. The lines {"m":...,"s":...} of the earlier
// form (the last document that left for a printer) are read and tell nothing any more.
constexpr std::string_view kHead = R"({"fiscalJournal":2})";
constexpr std::size_t kChecksumDigits = 8;

// The checksummed journal of the earlier version, one JSON object whose checksum covers everything
// after it: {"crc32":"89abcdef","damagedAt":...,"entries":[...]}
constexpr std::string_view kChecksumHead = "{\"crc32\":\"";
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

// Which of two entries of one job stops a second receipt more surely.
int weightOf(FiscalOutcome outcome) {
    return outcome == FiscalOutcome::uncertain ? 2 : outcome == FiscalOutcome::printed ? 1 : 0;
}

std::shared_ptr<FiscalJournal>& sharedJournal() {
    static std::shared_ptr<FiscalJournal> journal;
    return journal;
}

std::uint32_t crcOf(std::string_view text) {
    return std::uint32_t(
        ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
}

std::string checksumOf(std::string_view text) {
    char digits[kChecksumDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x", unsigned(crcOf(text)));
    return digits;
}

// Whether the eight digits are the checksum of the text.
bool checksumHolds(std::string_view digits, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::uint32_t crc = crcOf(text);
    for (std::size_t i = 0; i < kChecksumDigits; ++i)
        if (digits[i] != kHex[(crc >> (28 - 4 * i)) & 0xf]) return false;
    return true;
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

// A moment of the journal lies within the years 1 to 9999 (milliseconds since 1970), far inside
// what a count of microseconds holds.
constexpr std::int64_t kEarliestMs = -62135596800000, kLatestMs = 253402300799999;

bool inRange(std::int64_t ms) {
    return ms >= kEarliestMs && ms <= kLatestMs;
}

DateTime fromMilliseconds(std::int64_t ms) {
    return DateTime::fromMicrosecondsSinceEpoch(ms * 1000, true);
}

// Adds the endpoints of a line's "a", one per line, to the printer's, up to as many as a printer
// keeps.
void addEndpointsOf(std::string_view text, std::vector<std::string>& endpoints) {
    std::size_t start = 0;
    while (start < text.size() && endpoints.size() < FiscalJournal::kMaxEndpoints) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) endpoints.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

const boost::json::string& textAt(const boost::json::object& fields, std::string_view key) {
    const auto* value = fields.if_contains(key);
    if (!value || !value->is_string()) throw std::runtime_error("voce senza \"" + std::string(key) + "\"");
    return value->get_string();
}

std::optional<std::string> optionalText(const boost::json::object& fields, std::string_view key) {
    const auto* value = fields.if_contains(key);
    if (!value || !value->is_string()) return std::nullopt;
    return std::string(value->get_string());
}

// An entry of the checksummed journal or of the one before it.
FiscalJournal::Entry olderEntryOf(const boost::json::object& fields, const DateTime& now) {
    FiscalJournal::Entry entry;
    if (const auto* outcome = fields.if_contains("outcome"); outcome && outcome->is_string())
        entry.outcome = outcomeNamed(outcome->get_string());
    const auto* time = fields.if_contains("time");
    const std::optional<DateTime> when =
        time && time->is_string() ? DateTime::parse(time->get_string()) : std::nullopt;
    entry.time = when.value_or(now);
    entry.lastDocument = optionalText(fields, "lastDocument");
    return entry;
}

// The members of one line, read from the parser's events: no tree is built, as a journal of years
// holds many lines. Only an object of texts and whole numbers is a line.
struct JournalLine {
    std::string printer, job, outcome, lastDocument, digest, origin, mark, name, endpoints;
    std::optional<std::int64_t> time, damagedAt;
    std::optional<std::uint64_t> sent;
    bool hasPrinter = false, hasJob = false, hasOutcome = false, hasLastDocument = false, hasDigest = false,
         hasOrigin = false, hasMark = false, hasName = false, hasEndpoints = false;
};

class JournalLineHandler {
  public:
    static constexpr std::size_t max_object_size = 64;
    static constexpr std::size_t max_array_size = 0;
    static constexpr std::size_t max_key_size = 64;
    // Job ids and printers come from outside: as long as the file may be.
    static constexpr std::size_t max_string_size = std::size_t(kMaxFileBytes);

    JournalLine line;

    bool on_document_begin(boost::json::error_code&) { return true; }
    bool on_document_end(boost::json::error_code&) { return true; }
    bool on_object_begin(boost::json::error_code& ec) { return ++_depth == 1 || fail(ec); }
    bool on_object_end(std::size_t, boost::json::error_code&) {
        --_depth;
        return true;
    }
    bool on_array_begin(boost::json::error_code& ec) { return fail(ec); }
    bool on_array_end(std::size_t, boost::json::error_code& ec) { return fail(ec); }
    bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        _key.append(s.data(), s.size());
        return true;
    }
    bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        _key.append(s.data(), s.size());
        _text.clear();
        return true;
    }
    bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        _text.append(s.data(), s.size());
        return true;
    }
    bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        _text.append(s.data(), s.size());
        const auto take = [this](std::string& text, bool& has) {
            text.swap(_text);
            has = true;
        };
        if (_key.size() == 1) switch (_key[0]) {
                case 'p':
                    take(line.printer, line.hasPrinter);
                    break;
                case 'j':
                    take(line.job, line.hasJob);
                    break;
                case 'o':
                    take(line.outcome, line.hasOutcome);
                    break;
                case 'd':
                    take(line.lastDocument, line.hasLastDocument);
                    break;
                case 'h':
                    take(line.digest, line.hasDigest);
                    break;
                case 'q':
                    take(line.origin, line.hasOrigin);
                    break;
                case 'm':
                    take(line.mark, line.hasMark);
                    break;
                case 'n':
                    take(line.name, line.hasName);
                    break;
                case 'a':
                    take(line.endpoints, line.hasEndpoints);
                    break;
                default:
                    break;
            }
        _text.clear();
        _key.clear();
        return true;
    }
    bool on_number_part(boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_int64(std::int64_t i, boost::json::string_view, boost::json::error_code& ec) {
        if (_key == "t") line.time = i;
        if (_key == "damagedAt") line.damagedAt = i;
        if (_key == "s") {
            if (i < 0) return fail(ec);
            line.sent = std::uint64_t(i);
        }
        _key.clear();
        return true;
    }
    bool on_uint64(std::uint64_t u, boost::json::string_view, boost::json::error_code& ec) {
        if (_key != "s") return fail(ec);
        line.sent = u;
        _key.clear();
        return true;
    }
    bool on_double(double, boost::json::string_view, boost::json::error_code& ec) { return fail(ec); }
    bool on_bool(bool, boost::json::error_code& ec) { return fail(ec); }
    bool on_null(boost::json::error_code& ec) { return fail(ec); }
    bool on_comment_part(boost::json::string_view, boost::json::error_code& ec) { return fail(ec); }
    bool on_comment(boost::json::string_view, boost::json::error_code& ec) { return fail(ec); }

  private:
    static bool fail(boost::json::error_code& ec) {
        ec = boost::json::error::syntax;
        return false;
    }
    int _depth = 0;
    std::string _key, _text;
};

}  // namespace

// What a read of the file gave.
struct FiscalJournal::Loaded {
    Entries entries;
    std::optional<DateTime> damagedAt;
    std::size_t lines = 0;
    // An older form, or a last line cut short: the next write is of the whole journal (a line
    // added after the cut one would join it).
    bool rewrite = false;
    // Why some lines could not be read; those that could hold, as told under `damaged`.
    std::optional<std::string> damage;
    std::uint64_t highest = 0;

    // What lines that cannot be read leave of the others. A lost line may have held a later
    // change of a job, one that left again after it was not sent: so entries of jobs not sent go,
    // and such jobs count as uncertain by the time of the damage.
    void damaged() {
        std::erase_if(entries,
                      [](const auto& e) { return e.second.entry.outcome == FiscalOutcome::notSent; });
    }

    // An entry of an older journal: kept for the job on every printer, the one that stops a second
    // receipt more surely where there are several.
    void addOlder(const std::string& job, std::string printerText, Entry entry) {
        Stored stored{{}, std::move(entry), ++highest, 0, std::move(printerText)};
        const auto at = _olderIn(entries, job);
        if (at == entries.end())
            entries.emplace(job, std::move(stored));
        else if (weightOf(stored.entry.outcome) >= weightOf(at->second.entry.outcome))
            at->second = std::move(stored);
    }
};

namespace {

bool isAsciiText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

// The character of UTF-8 at the start of the text and its size in bytes; none, of size 1, for a
// byte that starts no character (a stray or cut sequence, an overlong form, a surrogate).
struct Utf8Char {
    std::optional<char32_t> code;
    std::size_t size = 1;
};

Utf8Char utf8CharAt(std::string_view text) {
    const auto byte = [&](std::size_t i) { return (unsigned char)text[i]; };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    const std::size_t size = lead >= 0xc2 && lead <= 0xdf   ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
    if (size == 0 || text.size() < size) return {};
    char32_t code = lead & (0x7f >> size);
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return {};
        code = (code << 6) | (byte(i) & 0x3f);
    }
    const char32_t least = size == 2 ? 0x80 : size == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return {};
    return {code, size};
}

// The blanks around a name: white space of any script (Unicode's White_Space: the ASCII blanks, the
// no-break, typographic and ideographic spaces, the line and paragraph separators), and the
// characters of no width (a byte order mark pasted in front, a zero-width space, joiner or
// non-joiner, a word joiner), which show nothing either and join nothing at the ends of a name.
constexpr char32_t kBlanksAroundNames[] = {
    0x85,   0xa0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200a, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000,  // white space besides ASCII's
    0x180e, 0x200b, 0x200c, 0x200d, 0x2060, 0xfeff,                          // no width
};

bool isBlankAroundName(char32_t c) {
    if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0d);
    return std::find(std::begin(kBlanksAroundNames), std::end(kBlanksAroundNames), c) !=
           std::end(kBlanksAroundNames);
}

// The name without the blanks around it: empty for a name that is blank, which names nothing.
std::string_view nameCore(std::string_view name) {
    // Most names begin and end with a visible ASCII character.
    const auto visibleAscii = [](char c) { return (unsigned char)c > 0x20 && (unsigned char)c < 0x80; };
    if (name.empty() || (visibleAscii(name.front()) && visibleAscii(name.back()))) return name;
    while (!name.empty()) {
        const Utf8Char first = utf8CharAt(name);
        if (!first.code || !isBlankAroundName(*first.code)) break;
        name.remove_prefix(first.size);
    }
    while (!name.empty()) {
        // The last character starts at most three continuation bytes before the end.
        std::size_t start = name.size() - 1;
        while (start > 0 && name.size() - start < 4 && ((unsigned char)name[start] & 0xc0) == 0x80) --start;
        const Utf8Char last = utf8CharAt(name.substr(start));
        if (!last.code || start + last.size != name.size() || !isBlankAroundName(*last.code)) break;
        name.remove_suffix(last.size);
    }
    return name;
}

// A name's letters as Unicode compares them without letter case: decomposed, folded, decomposed
// again, so that an accented letter written as one character or as a letter and its mark is one.
// None for a name that is not UTF-8.
std::optional<QString> caselessName(std::string_view core) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(core.data(), qsizetype(core.size())));
    if (decoder.hasError()) return std::nullopt;
    return text.normalized(QString::NormalizationForm_D)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_D);
}

// Whether the two are one name in one spelling: the blanks around them, letter case and the form of
// an accented letter count for nothing; the letters, their accents and what stands between them
// count. A blank name is no name, not even the same as another blank one. A name that is not UTF-8
// is one only with itself, in any ASCII letter case. The answer is the same both ways.
bool oneName(std::string_view a, std::string_view b) {
    a = nameCore(a);
    b = nameCore(b);
    if (a.empty() || b.empty()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // Texts apart only in the letter case of ASCII letters: their Unicode spellings are one too.
    if (a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); }))
        return true;
    // For ASCII, that was the whole comparison: the rest is for other letters.
    if (isAsciiText(a) && isAsciiText(b)) return false;
    const std::optional<QString> foldedA = caselessName(a);
    return foldedA && *foldedA == caselessName(b);
}

bool isNamed(const FiscalJournal::Printer& printer) {
    return !nameCore(printer.name).empty();
}

}  // namespace

const std::string& FiscalJournal::Printer::endpoint() const {
    static const std::string none;
    return endpoints.empty() ? none : endpoints.front();
}

bool FiscalJournal::Printer::knows(std::string_view endpoint) const {
    return !endpoint.empty() && std::any_of(endpoints.begin(), endpoints.end(), [&](const std::string& e) {
        return DeviceEndpoint::sameEndpoint(e, endpoint);
    });
}

bool FiscalJournal::Printer::shares(const Printer& other) const {
    if (oneName(name, other.name)) return true;
    return std::any_of(endpoints.begin(), endpoints.end(),
                       [&](const std::string& e) { return other.knows(e); });
}

bool FiscalJournal::Printer::toldApartFrom(const Printer& other) const {
    if (shares(other)) return false;
    const auto addressed = [](const Printer& p) {
        return std::any_of(p.endpoints.begin(), p.endpoints.end(), DeviceEndpoint::isNumeric);
    };
    return (isNamed(*this) && isNamed(other)) || (addressed(*this) && addressed(other));
}

void FiscalJournal::Printer::learn(const Printer& other) {
    // A name takes the place of a blank one, never the other way; the text stays as it was given.
    if (name.empty() || (!isNamed(*this) && isNamed(other))) name = other.name;
    for (const std::string& e : other.endpoints) {
        if (endpoints.size() >= kMaxEndpoints) return;
        // Besides the canonical endpoint, they stand one per line in the file.
        if (!endpoints.empty() && (e.empty() || e.find('\n') != std::string::npos || knows(e))) continue;
        endpoints.push_back(e);
    }
}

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

FiscalJournal::Seen FiscalJournal::_look() const {
    Seen seen;
#ifdef _WIN32
    const QFileInfo info(QString::fromStdString(*_path));
    if (!info.exists()) return seen;
    seen.exists = true;
    seen.size = std::uint64_t(info.size());
    seen.modified = info.lastModified().toMSecsSinceEpoch();
#else
    struct stat st {};
    if (::lstat(_path->c_str(), &st) != 0) return seen;
    seen.exists = true;
    seen.device = std::uint64_t(st.st_dev);
    seen.inode = std::uint64_t(st.st_ino);
    seen.size = std::uint64_t(st.st_size);
    seen.modified = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
#endif
    return seen;
}

void FiscalJournal::_load() {
    if (_loaded) return;
    _loaded = true;
    ShopFunctions::removeStaleTemporaries(path());
    const WorkFiles::PrivateRead file = WorkFiles::readPrivate(path(), kMaxFileBytes);
    if (file.state == WorkFiles::PrivateRead::State::absent) return;  // nothing recorded yet
    if (file.state == WorkFiles::PrivateRead::State::unreadable) {
        _damaged(file.why, _mayBeSetAside());
        return;
    }
    try {
        Loaded loaded = _read(std::string_view(file.content.constData(), std::size_t(file.content.size())));
        const std::optional<std::string> damage = loaded.damage;
        _take(std::move(loaded));
        if (damage) _damaged(*damage, true);
    } catch (const std::exception& e) {
        _damaged(e.what(), true);
    }
    // The file as it stands now: read, or set aside and written again, or put back.
    _seen = _look();
    _tellUncertain(true);
}

FiscalJournal::Loaded FiscalJournal::_read(std::string_view text) const {
    Loaded loaded;
    const DateTime at = now();
    if (text.starts_with("{")) {
        // The journals of the earlier versions, one JSON object: their entries hold on every printer.
        loaded.rewrite = true;
        const bool checked = text.starts_with(kChecksumHead);
        if (checked && (text.size() < kCoveredFrom || text.substr(kChecksumHead.size(), kChecksumDigits) !=
                                                          checksumOf(text.substr(kCoveredFrom))))
            throw std::runtime_error("il contenuto non corrisponde alla sua somma di controllo");
        const boost::json::value journal = json::parse(text);
        const boost::json::object* top = journal.if_object();
        if (!top) throw std::runtime_error("non è un oggetto JSON");
        if (checked) {
            const boost::json::value* list = top->if_contains("entries");
            if (!list || !list->is_array()) throw std::runtime_error("manca l'elenco \"entries\"");
            if (const auto* when = top->if_contains("damagedAt")) {
                loaded.damagedAt = when->is_string() ? DateTime::parse(when->get_string()) : std::nullopt;
                if (!loaded.damagedAt) throw std::runtime_error("\"damagedAt\" non è una data");
            }
            for (const boost::json::value& item : list->get_array()) {
                const boost::json::object* fields = item.if_object();
                if (!fields) throw std::runtime_error("una voce non è un oggetto");
                std::string printer(textAt(*fields, "printer"));
                loaded.addOlder(std::string(textAt(*fields, "job")), std::move(printer),
                                olderEntryOf(*fields, at));
            }
        } else {
            // Jobs by id alone, with no checksum.
            const boost::json::value* list = top->if_contains("jobs");
            const boost::json::object* jobs = list ? list->if_object() : nullptr;
            if (!jobs) throw std::runtime_error("manca l'elenco \"jobs\"");
            for (const auto& [id, value] : *jobs)
                if (const boost::json::object* fields = value.if_object())
                    loaded.addOlder(std::string(id), "", olderEntryOf(*fields, at));
        }
        return loaded;
    }

    // Lines. One that cannot be read (the file cut or changed) is damage; the others hold, as far
    // as they can. A last line without its end is an addition that a power cut or a kill cut
    // short: it is on the disk whole before its document leaves, so that document did not leave,
    // and the line is left out.
    std::size_t start = 0;
    bool head = true;
    std::size_t number = 0;
    // About two lines per entry.
    loaded.entries.reserve(text.size() / 300 + 16);
    // The printer of each line, whose room serves line after line.
    Printer printer;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        ++number;
        if (end == std::string_view::npos && !head) {
            loaded.rewrite = true;
            break;
        }
        const bool whole = end != std::string_view::npos && line.size() > kChecksumDigits + 1 &&
                           line[kChecksumDigits] == ' ' &&
                           checksumHolds(line.substr(0, kChecksumDigits), line.substr(kChecksumDigits + 1));
        if (!whole) {
            if (head) throw std::runtime_error("la prima riga non è leggibile");
            if (!loaded.damage) loaded.damage = "la riga " + std::to_string(number) + " non è leggibile";
            continue;
        }
        const std::string_view body = line.substr(kChecksumDigits + 1);
        if (head) {
            if (body != kHead) throw std::runtime_error("la prima riga non è di un registro noto");
            head = false;
            continue;
        }
        ++loaded.lines;
        boost::json::basic_parser<JournalLineHandler> parser{boost::json::parse_options{}};
        boost::json::error_code error;
        parser.write_some(false, body.data(), body.size(), error);
        if (error || !parser.done())
            throw std::runtime_error("la riga " + std::to_string(number) + " non è una voce del registro");
        JournalLine& fields = parser.handler().line;
        // A moment no clock gives is no moment of this journal.
        if ((fields.damagedAt && !inRange(*fields.damagedAt)) || (fields.time && !inRange(*fields.time))) {
            if (!loaded.damage) loaded.damage = "la riga " + std::to_string(number) + " non è leggibile";
            continue;
        }
        if (fields.damagedAt) {
            loaded.damagedAt = fromMilliseconds(*fields.damagedAt);
            continue;
        }
        const std::uint64_t sent = fields.sent.value_or(0);
        loaded.highest = std::max(loaded.highest, sent);
        if (fields.hasMark) continue;
        if (!fields.hasPrinter || !fields.hasJob || !fields.hasOutcome)
            throw std::runtime_error("la riga " + std::to_string(number) + " non è una voce del registro");
        Stored stored;
        stored.entry.outcome = outcomeNamed(fields.outcome);
        stored.entry.time = fields.time ? fromMilliseconds(*fields.time) : at;
        if (fields.hasLastDocument) stored.entry.lastDocument = std::move(fields.lastDocument);
        if (fields.hasDigest) stored.entry.digest = std::move(fields.digest);
        stored.origin = std::move(fields.origin);
        stored.sent = sent;
        stored.order = loaded.lines;
        printer.name.clear();
        printer.endpoints.clear();
        if (!fields.printer.empty()) {
            printer.name = std::move(fields.name);
            printer.endpoints.push_back(std::move(fields.printer));
            if (fields.hasEndpoints) addEndpointsOf(fields.endpoints, printer.endpoints);
        }
        // The line is the latest state of its job on its printer: it takes the place of the
        // earlier ones.
        Entries::iterator earlier = loaded.entries.end();
        for (auto [at, end] = loaded.entries.equal_range(fields.job); at != end;) {
            if (!_isOn(at->second, printer))
                ++at;
            else if (earlier == loaded.entries.end())
                earlier = at++;
            else
                at = loaded.entries.erase(at);
        }
        if (earlier == loaded.entries.end()) {
            stored.printer = printer;
            loaded.entries.emplace(std::move(fields.job), std::move(stored));
            continue;
        }
        // The earlier entry's printer goes to the next line, whose printer then needs no new room.
        std::swap(stored.printer, printer);
        std::swap(printer, earlier->second.printer);
        earlier->second = std::move(stored);
    }
    if (head) throw std::runtime_error("il file è vuoto");
    if (loaded.damage) loaded.damaged();
    loaded.highest = std::max(loaded.highest, loaded.lines);
    return loaded;
}

void FiscalJournal::_take(Loaded loaded) {
    _entries = std::move(loaded.entries);
    _printed.clear();
    _notSent.clear();
    _uncertain = 0;
    _unwritten.clear();
    for (const Item& item : _entries) {
        const FiscalOutcome outcome = item.second.entry.outcome;
        if (outcome == FiscalOutcome::printed) _printed.emplace(item.second.order, &item);
        if (outcome == FiscalOutcome::notSent) _notSent.emplace(item.second.order, &item);
        if (outcome == FiscalOutcome::uncertain) ++_uncertain;
    }
    _damagedAt = loaded.damagedAt;
    _fileLines = loaded.lines;
    _wholeDue = loaded.rewrite;
    _nextOrder = std::max(_nextOrder, loaded.highest + 1);
    _bound();
}

bool FiscalJournal::_mayBeSetAside() {
    // Only a file or a link in its place is moved; a folder that is not ours is left alone.
    const QFileInfo info(QString::fromStdString(path()));
    return !ShopFunctions::foreignFolder(info.absolutePath().toStdString()) &&
           (info.isSymLink() || info.isFile());
}

void FiscalJournal::_readAgainIfChanged() {
    const Seen seen = _look();
    if (seen == _seen) return;
    _seen = seen;
    // Whatever the file holds now, the next write puts this journal's entries in it whole.
    _wholeDue = true;
    if (!seen.exists) {
        Logging::logger().w("Il registro dei lavori fiscali " + path() +
                            " non c'è più: viene scritto di nuovo con quanto sa questa esecuzione");
        return;
    }
    const WorkFiles::PrivateRead file = WorkFiles::readPrivate(path(), kMaxFileBytes);
    if (file.state == WorkFiles::PrivateRead::State::absent) return;
    // A folder in its place holds nothing to read (the write fails); a file that cannot be read is
    // set aside, and what it held counts as damage. What this run knows stays either way.
    if (file.state == WorkFiles::PrivateRead::State::unreadable) {
        if (_mayBeSetAside()) _damaged(file.why, true);
        return;
    }
    Logging::logger().w("Il registro dei lavori fiscali " + path() +
                        " è stato cambiato da un altro programma: viene riletto prima di scriverlo");
    Loaded loaded;
    try {
        loaded = _read(std::string_view(file.content.constData(), std::size_t(file.content.size())));
    } catch (const std::exception& e) {
        _damaged(e.what(), true);
        return;
    }
    const std::optional<std::string> damage = loaded.damage;
    // Both: for a job in both on one printer, the entry that stops a second receipt more surely,
    // else the newer, with what both know of the printer.
    for (auto& [job, theirs] : loaded.entries) {
        const std::vector<Entries::iterator> ours = _onPrinterIn(_entries, theirs.printer, job);
        const bool keepOurs = std::any_of(ours.begin(), ours.end(), [&](const Entries::iterator& at) {
            const int a = weightOf(at->second.entry.outcome), b = weightOf(theirs.entry.outcome);
            return a > b || (a == b && !(at->second.entry.time < theirs.entry.time));
        });
        if (keepOurs) continue;
        Stored merged = std::move(theirs);
        for (const Entries::iterator& at : ours) {
            merged.printer.learn(at->second.printer);
            _erase(at);
        }
        merged.order = _nextOrder++;
        _put(job, std::move(merged));
    }
    if (loaded.damagedAt && (!_damagedAt || *_damagedAt < *loaded.damagedAt)) _damagedAt = loaded.damagedAt;
    _nextOrder = std::max(_nextOrder, loaded.highest + 1);
    _bound();
    if (damage) _damaged(*damage, true);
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
    _wholeDue = true;
    if (aside.empty()) return;
    // The damage is kept on the disk at once, for the runs to come; should that fail, the damaged
    // file goes back, so that the next run finds it again.
    if (const auto failed = _writeWhole()) {
        Logging::logger().e("Registro dei lavori fiscali " + path() +
                            " non scritto dopo il danno: " + *failed);
        QFile::rename(QString::fromStdString(aside), QString::fromStdString(path()));
    }
}

FiscalJournal::Item* FiscalJournal::_put(const std::string& job, Stored stored) {
    Item& placed = *_entries.emplace(job, std::move(stored));
    const Stored& s = placed.second;
    if (s.entry.outcome == FiscalOutcome::printed) _printed.emplace(s.order, &placed);
    if (s.entry.outcome == FiscalOutcome::notSent) _notSent.emplace(s.order, &placed);
    if (s.entry.outcome == FiscalOutcome::uncertain) ++_uncertain;
    if (s.unwritten) _unwritten.insert(&placed);
    return &placed;
}

void FiscalJournal::_erase(Entries::iterator at) {
    const Stored& stored = at->second;
    if (stored.entry.outcome == FiscalOutcome::printed) _printed.erase(stored.order);
    if (stored.entry.outcome == FiscalOutcome::notSent) _notSent.erase(stored.order);
    if (stored.entry.outcome == FiscalOutcome::uncertain) --_uncertain;
    _unwritten.erase(&*at);
    _entries.erase(at);
}

FiscalJournal::Entries::iterator FiscalJournal::_locate(const Item* item) {
    for (auto [at, end] = _entries.equal_range(item->first); at != end; ++at)
        if (&*at == item) return at;
    return _entries.end();
}

FiscalJournal::Entries::iterator FiscalJournal::_olderIn(Entries& entries, const std::string& job) {
    for (auto [at, end] = entries.equal_range(job); at != end; ++at)
        if (at->second.printer.endpoints.empty()) return at;
    return entries.end();
}

bool FiscalJournal::_isOn(const Stored& stored, const Printer& printer) {
    return printer.endpoints.empty() ? stored.printer.endpoints.empty() : printer.shares(stored.printer);
}

std::vector<FiscalJournal::Entries::iterator> FiscalJournal::_onPrinterIn(Entries& entries,
                                                                          const Printer& printer,
                                                                          const std::string& job) {
    std::vector<Entries::iterator> found;
    for (auto [at, end] = entries.equal_range(job); at != end; ++at)
        if (_isOn(at->second, printer)) found.push_back(at);
    return found;
}

std::vector<std::pair<std::string, FiscalJournal::Stored>> FiscalJournal::_bound() {
    std::vector<std::pair<std::string, Stored>> dropped;
    const auto drop = [&](const Item* item) {
        dropped.emplace_back(*item);
        _erase(_locate(item));
    };
    // Jobs not sent stop nothing: the newest are kept for the log's sake.
    while (_notSent.size() > keptNotSent) drop(_notSent.begin()->second);
    // Printed jobs: the newest ones whatever their age, the others while they are recent. An entry
    // whose time lies ahead (a clock put back) stays.
    const DateTime before =
        now().addMicroseconds(-std::chrono::duration_cast<std::chrono::microseconds>(printedFor).count());
    while (_printed.size() > keptPrinted) {
        const Item* oldest = _printed.begin()->second;
        if (!(oldest->second.entry.time < before)) break;
        drop(oldest);
    }
    return dropped;
}

void FiscalJournal::_tellUncertain(bool always) {
    if (uncertainToTell == 0 || _uncertain <= uncertainToTell) return;
    if (!always && (_uncertain - 1) % uncertainToTell != 0) return;
    // The oldest by the order in which they left (those of an older journal first).
    std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, const std::string*>> oldest;
    for (const auto& [job, stored] : _entries)
        if (stored.entry.outcome == FiscalOutcome::uncertain)
            oldest.push_back({{stored.sent, stored.order}, &job});
    const std::size_t shown = std::min<std::size_t>(5, oldest.size());
    std::partial_sort(oldest.begin(), oldest.begin() + std::ptrdiff_t(shown), oldest.end());
    std::string names;
    for (std::size_t i = 0; i < shown; ++i) names += (i ? ", " : "") + *oldest[i].second;
    Logging::logger().w("Registro dei lavori fiscali: " + std::to_string(_uncertain) +
                        " lavori di esito incerto da verificare sulla stampante; i più vecchi: " + names);
}

std::vector<FiscalJournal::Entries::iterator> FiscalJournal::_onPrinter(const Printer& printer,
                                                                        const std::string& job) {
    std::vector<Entries::iterator> found = _onPrinterIn(_entries, printer, job);
    std::sort(found.begin(), found.end(), [](const Entries::iterator& a, const Entries::iterator& b) {
        const int wa = weightOf(a->second.entry.outcome), wb = weightOf(b->second.entry.outcome);
        return wa != wb ? wa > wb : a->second.order > b->second.order;
    });
    return found;
}

std::vector<FiscalJournal::Stored> FiscalJournal::_takeOnPrinter(const Printer& printer,
                                                                 const std::string& job) {
    std::vector<Stored> taken;
    for (const Entries::iterator& at : _onPrinter(printer, job)) {
        taken.push_back(at->second);
        _erase(at);
    }
    return taken;
}

std::optional<FiscalJournal::Stored> FiscalJournal::_takeOlder(const std::string& job) {
    const auto at = _olderIn(_entries, job);
    if (at == _entries.end()) return std::nullopt;
    std::optional<Stored> older = at->second;
    _erase(at);
    // The line that stands for it in the file goes only with the file written whole.
    _wholeDue = true;
    return older;
}

namespace {

// The printer as the job's new entry knows it: the delivery's identities first, as the newest,
// then those of the entries it replaces.
template <class Replaced>
FiscalJournal::Printer knownAs(const FiscalJournal::Printer& printer, const Replaced& replaced) {
    FiscalJournal::Printer known;
    known.learn(printer);
    for (const auto& stored : replaced) known.learn(stored.printer);
    return known;
}

}  // namespace

std::optional<FiscalJournal::Entry> FiscalJournal::find(const Printer& printer, const std::string& job) {
    _load();
    std::optional<Entry> found;
    if (const std::vector<Entries::iterator> own = _onPrinter(printer, job); !own.empty()) {
        found = own.front()->second.entry;
    } else if (const auto older = _olderIn(_entries, job); older != _entries.end()) {
        // Kept by an earlier version, for some printer: its last document tells something only on
        // the printer of the same address text.
        found = older->second.entry;
        if (!printer.knows(older->second.origin)) found->lastDocument.reset();
    }
    if (printer.endpoints.empty() || (found && found->outcome != FiscalOutcome::notSent)) return found;
    // Sent to a printer that may be this one (a look-up that ran out, no name to tell them apart):
    // it may have been printed here, and what that printer's last document was tells nothing here.
    for (auto [at, end] = _entries.equal_range(job); at != end; ++at) {
        const Stored& other = at->second;
        if (other.printer.endpoints.empty() || other.entry.outcome == FiscalOutcome::notSent ||
            printer.toldApartFrom(other.printer))
            continue;
        Logging::logger().w("Registro dei lavori fiscali: il lavoro " + job +
                            " è registrato per una stampante che non si distingue da questa (senza nome e "
                            "senza indirizzo certo): il suo esito qui è incerto");
        return Entry{FiscalOutcome::uncertain, other.entry.time, std::nullopt, other.entry.digest};
    }
    return found;
}

std::optional<std::string> FiscalJournal::sending(const Printer& printer, const std::string& job,
                                                  std::optional<std::string> lastDocument,
                                                  std::string digest) {
    _load();
    _readAgainIfChanged();
    const std::size_t uncertainBefore = _uncertain;
    // The job's entries on the printer give way to the new one, and so does an older journal's
    // entry of the job; they come back should the change not reach the file.
    std::vector<Stored> replaced = _takeOnPrinter(printer, job);
    if (!printer.endpoints.empty())
        if (std::optional<Stored> older = _takeOlder(job)) replaced.push_back(std::move(*older));
    Stored stored;
    stored.printer = knownAs(printer, replaced);
    stored.entry = Entry{FiscalOutcome::uncertain, now(), std::move(lastDocument), std::move(digest)};
    stored.order = stored.sent = _nextOrder++;
    stored.unwritten = true;
    Item* placed = _put(job, std::move(stored));
    std::vector<std::pair<std::string, Stored>> dropped = _bound();

    if (std::optional<std::string> why = _write()) {
        _erase(_locate(placed));
        for (Stored& s : replaced) _put(job, std::move(s));
        for (auto& [j, s] : dropped) _put(j, std::move(s));
        return why;
    }
    if (_uncertain > uncertainBefore) _tellUncertain(false);
    return std::nullopt;
}

std::optional<std::string> FiscalJournal::settle(const Printer& printer, const std::string& job,
                                                 FiscalOutcome outcome) {
    _load();
    _readAgainIfChanged();
    // What the job's entry on the printer knew, else what an older journal's entry of the job did.
    const std::vector<Stored> taken = _takeOnPrinter(printer, job);
    Stored stored;
    if (!taken.empty()) {
        stored = taken.front();
    } else if (!printer.endpoints.empty()) {
        if (const std::optional<Stored> older = _takeOlder(job)) {
            stored.entry = older->entry;
            if (!printer.knows(older->origin)) stored.entry.lastDocument.reset();
        }
    }
    stored.printer = knownAs(printer, taken);
    stored.entry.outcome = outcome;
    stored.entry.time = now();
    stored.order = _nextOrder++;
    stored.unwritten = true;
    _put(job, std::move(stored));
    _bound();
    return _write();
}

std::string FiscalJournal::_lineOf(const std::string& job, const Stored& stored) const {
    const Entry& entry = stored.entry;
    const Printer& printer = stored.printer;
    json::TextWriter out(96 + job.size() + printer.name.size() + printer.endpoints.size() * 24);
    out.beginObject();
    if (stored.sent) {
        out.key("s");
        out.integer(stored.sent);
    }
    out.key("o");
    out.plainString(outcomeName(entry.outcome));
    out.key("t");
    out.integer(entry.time.millisecondsSinceEpoch());
    out.key("p");
    out.string(printer.endpoint());
    if (!printer.name.empty()) {
        out.key("n");
        out.string(printer.name);
    }
    if (printer.endpoints.size() > 1) {
        std::string others;
        for (std::size_t i = 1; i < printer.endpoints.size(); ++i)
            others += (i > 1 ? "\n" : "") + printer.endpoints[i];
        out.key("a");
        out.string(others);
    }
    out.key("j");
    out.string(job);
    if (entry.lastDocument) {
        out.key("d");
        out.string(*entry.lastDocument);
    }
    if (entry.digest) {
        out.key("h");
        out.string(*entry.digest);
    }
    if (!stored.origin.empty()) {
        out.key("q");
        out.string(stored.origin);
    }
    out.endObject();
    return checksumOf(out.text()) + " " + std::string(out.text()) + "\n";
}

namespace {

std::string lineWith(std::string_view body) {
    return checksumOf(body) + " " + std::string(body) + "\n";
}

}  // namespace

std::optional<std::string> FiscalJournal::_write() {
    if (_wholeDue || !_seen.exists ||
        _fileLines + _unwritten.size() > _entries.size() + _entries.size() / 2 + slackLines)
        return _writeWhole();
    // In the order of the changes.
    std::vector<Item*> changed(_unwritten.begin(), _unwritten.end());
    std::sort(changed.begin(), changed.end(),
              [](const Item* a, const Item* b) { return a->second.order < b->second.order; });
    std::string text;
    for (const Item* item : changed) text += _lineOf(item->first, item->second);
    if (const auto why = ShopFunctions::appendToPrivateFile(path(), QByteArray::fromStdString(text))) {
        // What may stand in part at the end of the file goes with the whole journal written again.
        Logging::logger().w("Registro dei lavori fiscali " + path() + ": riga non aggiunta (" + *why +
                            "), il registro viene scritto di nuovo per intero");
        return _writeWhole();
    }
    _fileLines += changed.size();
    for (Item* item : changed) item->second.unwritten = false;
    _unwritten.clear();
    _seen = _look();
    return std::nullopt;
}

std::optional<std::string> FiscalJournal::_writeWhole() {
    std::vector<const Item*> inOrder;
    inOrder.reserve(_entries.size());
    for (const Item& item : _entries) inOrder.push_back(&item);
    std::sort(inOrder.begin(), inOrder.end(),
              [](const Item* a, const Item* b) { return a->second.order < b->second.order; });

    std::string text;
    text.reserve(64 + _entries.size() * 190);
    text += lineWith(kHead);
    std::size_t lines = 0;
    if (_damagedAt) {
        text += lineWith("{\"damagedAt\":" + std::to_string(_damagedAt->millisecondsSinceEpoch()) + "}");
        ++lines;
    }
    for (const Item* item : inOrder) text += _lineOf(item->first, item->second);
    lines += inOrder.size();
    if (auto why = ShopFunctions::replacePrivateFile(path(), QByteArray::fromStdString(text))) return why;
    _fileLines = lines;
    _wholeDue = false;
    for (Item* item : _unwritten) item->second.unwritten = false;
    _unwritten.clear();
    _seen = _look();
    return std::nullopt;
}

FiscalJournal::Hold::Hold(FiscalJournal* journal, std::string job, AsyncLock::Guard guard)
    : _journal(journal), _job(std::move(job)), _guard(std::move(guard)) {}

FiscalJournal::Hold::Hold(Hold&& other) noexcept
    : _journal(other._journal),
      _job(std::move(other._job)),
      _guard(std::exchange(other._guard, std::nullopt)) {}

FiscalJournal::Hold::~Hold() {
    if (!_guard) return;  // moved from
    _guard.reset();
    // The job's lock goes once nobody holds it or waits for it.
    const auto found = _journal->_delivering.find(_job);
    if (found != _journal->_delivering.end() && !found->second.isLocked()) _journal->_delivering.erase(found);
}

QCoro::Task<FiscalJournal::Hold> FiscalJournal::hold(std::string job) {
    const AsyncLock lock = _delivering.try_emplace(job).first->second;
    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock.lock();
    std::optional<AsyncLock::Guard> guard = co_await locking;
    co_return Hold(this, std::move(job), std::move(*guard));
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
