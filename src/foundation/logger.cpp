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

// Moves copy n to n + 1 for n from count down to 1 (replacing the target), then the log to copy 1.
// Stops at the first file-system failure and says so; renames already made stay.
bool rotate(const std::string& path, std::int64_t count) {
    std::error_code ec;
    for (std::int64_t n = count; n >= 1; --n) {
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

std::string SimpleLogPrinter::formatLine(LogLevel level, std::string_view text, const DateTime& time) {
    std::string line = formatTime(time);
    line += " - ";
    line += levelMark(level);
    line += " - ";
    line += text;
    return line;
}

void SimpleLogPrinter::_write(const std::string& data) {
    // A file-system failure loses the data; logging goes on.
    if (!_file || data.empty()) return;
    _file->write(data.data(), static_cast<qint64>(data.size()));
    _file->flush();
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
    const std::string line = formatLine(event.level, event.message, DateTime::nowLocal());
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
    registerOpenPrinter(this);

    if (settings.bufferedLogging) _startFlushTimer();

    if (syslog && !_syslog && settings.loggingServer &&
        SyslogUdpClient::isNumericAddress(*settings.loggingServer)) {
        SyslogTags tags{settings.shopCode, applicationTag,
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
