#include "logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "syslog.h"
#include "work_directory.h"

namespace km {

namespace {

constexpr std::int64_t kDefaultLogsToRetain = 4;
constexpr std::int64_t kMaxLogsToRetain = 4;

std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Whether a file of that name exists (a dangling link counts); ec is set only by a real failure.
bool exists(const std::string& path, std::error_code& ec) {
    const auto status = std::filesystem::symlink_status(fsPath(path), ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        ec.clear();
        return false;
    }
    return !ec && std::filesystem::exists(status);
}

// Keeps `count` copies: moves copy n to n + 1 for n from count - 1 down to 1 (replacing the target,
// so that the oldest copy goes), then the log to copy 1. With no copy to keep nothing moves: the
// opening empties the log. Stops at the first file-system failure and says so; renames already
// made stay.
bool rotate(const std::string& path, std::int64_t count) {
    if (count <= 0) return true;
    std::error_code ec;
    for (std::int64_t n = count - 1; n >= 1; --n) {
        const std::string copy = path + "." + std::to_string(n);
        const bool present = exists(copy, ec);
        if (ec) return false;
        if (!present) continue;
        std::filesystem::rename(fsPath(copy), fsPath(path + "." + std::to_string(n + 1)), ec);
        if (ec) return false;
    }
    std::filesystem::rename(fsPath(path), fsPath(path + ".1"), ec);
    return !ec;
}

// Printers with an open file, written out when the process ends (std::exit included).
std::vector<SimpleLogPrinter*>& openPrinters() {
    static auto* printers = new std::vector<SimpleLogPrinter*>();
    return *printers;
}

void flushOpenPrintersAtExit() {
    for (SimpleLogPrinter* printer : openPrinters()) printer->flush();
}

void registerOpenPrinter(SimpleLogPrinter* printer) {
    static const bool hooked = [] { return std::atexit(flushOpenPrintersAtExit) == 0; }();
    (void)hooked;
    openPrinters().push_back(printer);
}

void unregisterPrinter(SimpleLogPrinter* printer) {
    std::erase(openPrinters(), printer);
}

}  // namespace

// ---- pipeline ----

LogPipeline::LogPipeline(std::unique_ptr<LogFilter> filter, std::shared_ptr<LogPrinter> printer)
    : _filter(std::move(filter)), _printer(std::move(printer)) {}

void LogPipeline::log(const LogEvent& event) {
    if (_filter->shouldLog(event)) _printer->log(event);
}

// ---- printer ----

SimpleLogPrinter::SimpleLogPrinter() : _settingsSource([] { return LoggerSettings{}; }) {}

SimpleLogPrinter::~SimpleLogPrinter() {
    flush();
    unregisterPrinter(this);
}

void SimpleLogPrinter::setSettingsSource(std::function<LoggerSettings()> source) {
    _settingsSource = source ? std::move(source) : [] { return LoggerSettings{}; };
}

LoggerSettings SimpleLogPrinter::_settings() const {
    return _settingsSource();
}

bool SimpleLogPrinter::hasOpenFile() const {
    return _file != nullptr;
}

const char* SimpleLogPrinter::levelMark(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "\xF0\x9F\x90\x9B ";  // U+1F41B
        case LogLevel::Info:
            return "\xF0\x9F\x92\xA1 ";  // U+1F4A1
        case LogLevel::Warning:
            return "\xE2\x9A\xA0\xEF\xB8\x8F ";  // U+26A0 U+FE0F
        case LogLevel::Error:
            return "\xE2\x9B\x94 ";  // U+26D4
    }
    return "";
}

std::string SimpleLogPrinter::formatTime(const DateTime& time) {
    const DateTime::Fields f = time.fields();
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", f.year, f.month, f.day,
                          f.hour, f.minute, f.second, f.millisecond);
    if (f.microsecond != 0)
        std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "%03d", f.microsecond);
    return buf;
}

namespace {

// The escape of the character that starts at `text[at]` when it is a control character (its
// length in `length`), else empty.
std::string_view controlEscape(std::string_view text, std::size_t at, std::size_t& length, char (&buf)[8]) {
    const auto byte = [&](std::size_t k) {
        return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
    };
    const unsigned c = byte(0);
    length = 1;
    switch (c) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            break;
    }
    if (c < 0x20 || c == 0x7F) {
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        return buf;
    }
    // U+0080 to U+009F, and the line and paragraph separators U+2028 and U+2029.
    if (c == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) {
        length = 2;
        std::snprintf(buf, sizeof buf, "\\u%04x", byte(1));
        return buf;
    }
    if (c == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) {
        length = 3;
        std::snprintf(buf, sizeof buf, "\\u%04x", 0x2028 + (byte(2) - 0xA8));
        return buf;
    }
    return {};
}

void appendEscapingControls(std::string& out, std::string_view text) {
    char buf[8];
    std::size_t plainFrom = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x20 && c != 0x7F && c != 0xC2 && c != 0xE2) {
            ++at;
            continue;
        }
        std::size_t length = 1;
        const std::string_view escape = controlEscape(text, at, length, buf);
        if (!escape.empty()) {
            out.append(text.substr(plainFrom, at - plainFrom));
            out += escape;
            plainFrom = at + length;
        }
        at += length;
    }
    out.append(text.substr(plainFrom));
}

}  // namespace

std::string escapedControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscapingControls(out, text);
    return out;
}

std::string cutNote(std::size_t size, std::size_t shown) {
    return size > shown ? " … (" + std::to_string(size) + " byte)" : std::string();
}

std::string logExcerpt(std::string_view text, std::size_t shown) {
    if (text.size() <= shown) return std::string(text);
    std::size_t end = shown;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + cutNote(text.size(), end);
}

std::string SimpleLogPrinter::formatLine(LogLevel level, std::string_view text, const DateTime& time) {
    std::string line = formatTime(time);
    line += " - ";
    line += levelMark(level);
    line += " - ";
    // Whatever the text holds (a server's name for a command, a printer's reply), it stays on its
    // own line, here and in syslog.
    appendEscapingControls(line, text);
    return line;
}

void SimpleLogPrinter::_write(const std::string& data) {
    // A file-system failure loses the data; logging goes on.
    if (!_file || data.empty()) return;
    // Rotated before the write that would take it past its size: the newest lines are always in
    // the log itself.
    if (_file->isOpen() && _fileBytes > 0 && _fileBytes + std::int64_t(data.size()) > _rotateAtBytes)
        _rotateDuringRun();
    if (!_file->isOpen()) {
        // The reopening after a rotation failed: tried again, without rotating again.
        if (!_file->open(QIODevice::WriteOnly | QIODevice::Append)) return;
        _fileBytes = _file->size();
        _rotateAtBytes = _fileBytes + maxFileBytes;
    }
    const qint64 written = _file->write(data.data(), static_cast<qint64>(data.size()));
    _file->flush();
    if (written > 0) _fileBytes += written;
}

void SimpleLogPrinter::_rotateDuringRun() {
    // The file is closed for the renames (an open file cannot be renamed everywhere).
    _file->close();
    const bool rotated = rotate(_path, _logsToRetain);
    if (!_file->open(rotated ? (QIODevice::WriteOnly | QIODevice::Truncate)
                             : (QIODevice::WriteOnly | QIODevice::Append)))
        return;
    _fileBytes = rotated ? 0 : _file->size();
    // A log that cannot be rotated grows by another limit before the next try.
    _rotateAtBytes = rotated ? maxFileBytes : _fileBytes + maxFileBytes;
}

void SimpleLogPrinter::flush() {
    if (_flushing || _buffer.empty() || !_file) return;
    _flushing = true;
    std::string batch;
    batch.swap(_buffer);
    // One synchronous write per batch; lines logged meanwhile go to the fresh buffer.
    _write(batch);
    _flushing = false;
}

void SimpleLogPrinter::_startFlushTimer() {
    _flushTimer = std::make_unique<QTimer>();
    _flushTimer->setInterval(flushIntervalMs);
    QObject::connect(_flushTimer.get(), &QTimer::timeout, _flushTimer.get(), [this] { flush(); });
    _flushTimer->start();
}

std::vector<std::string> SimpleLogPrinter::log(const LogEvent& event) {
    const DateTime now = DateTime::nowLocal();
    const std::string line = event.message.size() > maxTextBytes
                                 ? formatLine(event.level, logExcerpt(event.message, maxTextBytes), now)
                                 : formatLine(event.level, event.message, now);
    if (_file) {
        if (_settings().bufferedLogging) {
            _buffer += line;
            _buffer += '\n';
            // Buffering switched on after the opening: the batches still need their timer.
            if (!_flushTimer) _startFlushTimer();
        } else {
            // Lines still buffered go first, so the file keeps the order of logging.
            flush();
            _write(line + "\n");
        }
    }
    if (_syslog) _syslog->send(event.level == LogLevel::Error ? Severity::Error : Severity::Debug, line);
    return {};
}

void SimpleLogPrinter::openFile(const std::string& directory, const std::string& applicationTag,
                                bool syslog) {
    if (_file) return;  // once per run
    const LoggerSettings settings = _settings();

    // A folder that cannot be made shows up as a failure to open.
    const QString folder = QString::fromStdString(ShopFunctions::dataFolder(directory));
    const QString filePath = QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("cv_client.log")));
    _path = filePath.toStdString();

    // A log that cannot be rotated (or whose presence cannot be told) is appended to.
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    std::error_code ec;
    const bool logExists = exists(_path, ec);
    if (ec) {
        mode |= QIODevice::Append;
    } else if (logExists) {
        const std::int64_t count =
            std::min(settings.logsToRetain.value_or(kDefaultLogsToRetain), kMaxLogsToRetain);
        const bool rotated = rotate(_path, count);
        mode |= rotated ? QIODevice::Truncate : QIODevice::Append;
    }

    auto file = std::make_unique<QFile>(filePath);
    if (!file->open(mode)) {
        throw LogFileError("cannot open the log file " + _path + ": " + file->errorString().toStdString());
    }
    _file = std::move(file);
    _fileBytes = _file->size();
    _rotateAtBytes = std::max(_fileBytes, std::int64_t(0)) + maxFileBytes;
    _logsToRetain = std::min(settings.logsToRetain.value_or(kDefaultLogsToRetain), kMaxLogsToRetain);
    registerOpenPrinter(this);

    if (settings.bufferedLogging) _startFlushTimer();

    if (syslog && !_syslog && settings.loggingServer &&
        SyslogUdpClient::isNumericAddress(*settings.loggingServer)) {
        if (!SyslogUdpClient::isSingleHost(*settings.loggingServer)) {
            // Every host of a network would hear every line.
            log(LogEvent{LogLevel::Warning, "Server syslog " + *settings.loggingServer +
                                                " non usato: non è l'indirizzo di un singolo host "
                                                "(broadcast, multicast o non specificato)"});
            return;
        }
        SyslogTags tags{escapedControls(settings.shopCode), escapedControls(applicationTag),
                        std::to_string(QCoreApplication::applicationPid())};
        _syslog = std::make_unique<SyslogUdpClient>(*settings.loggingServer, std::move(tags));
        _syslog->port = syslogPort;
    }
}

// ---- facade ----

MorvexLogger::MorvexLogger()
    : _printer(std::make_shared<SimpleLogPrinter>()),
      _logger(std::make_unique<LogPipeline>(std::make_unique<LogNothingFilter>(), _printer)) {}

MorvexLogger::~MorvexLogger() = default;

void MorvexLogger::_log(LogLevel level, std::string message, std::exception_ptr error) {
    _logger->log(LogEvent{level, std::move(message), std::move(error)});
}

void MorvexLogger::d(std::string_view message) {
    _log(LogLevel::Debug, std::string(message));
}

void MorvexLogger::d(const LazyMessage& message) {
    if (!message || _skip(message)) return;
    _log(LogLevel::Debug, message());
}

void MorvexLogger::i(std::string_view message) {
    _log(LogLevel::Info, std::string(message));
}

void MorvexLogger::w(std::string_view message) {
    _log(LogLevel::Warning, std::string(message));
}

void MorvexLogger::e(std::string_view message, std::exception_ptr error) {
    _log(LogLevel::Error, std::string(message), std::move(error));
}

bool MorvexLogger::isActive() const {
    return _printer->hasOpenFile() || _printer->syslogClient() != nullptr;
}

void MorvexLogger::openFile(const std::string& directory, const std::string& applicationTag, bool syslog) {
    if (isActive()) return;
    _printer->openFile(directory, applicationTag, syslog);
    _logger = std::make_unique<LogPipeline>(std::make_unique<LogEverythingFilter>(), _printer);
}

void MorvexLogger::flush() {
    _printer->flush();
}

void MorvexLogger::setSettingsSource(std::function<LoggerSettings()> source) {
    _printer->setSettingsSource(std::move(source));
}

// ---- holder ----

namespace {
MorvexLogger*& loggerInstance() {
    static MorvexLogger* instance = nullptr;
    return instance;
}
}  // namespace

MorvexLogger& Logging::logger() {
    MorvexLogger*& instance = loggerInstance();
    if (!instance) instance = new MorvexLogger();  // lives until the process ends
    return *instance;
}

void Logging::resetForTests() {
    MorvexLogger*& instance = loggerInstance();
    delete instance;
    instance = new MorvexLogger();
}

}  // namespace km
