#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "date_time.h"

class QFile;
class QTimer;

namespace km {

class SyslogUdpClient;

// The settings the logger reads from the shop configuration. bufferedLogging is read for every
// line, the others when the log file opens.
struct LoggerSettings {
    bool bufferedLogging = false;
    std::optional<std::int64_t> logsToRetain;
    std::optional<std::string> loggingServer;
    std::string shopCode = "INVALID";
};

// The text with its control characters (C0, DEL, C1, and the line and paragraph separators)
// written as escapes (a line feed as the two characters \n, ESC as \x1b, U+0085 as \u0085), so
// that it stays on one line; every other byte as it is.
std::string escapedControls(std::string_view text);

// What a log line shows of a text from outside (a server, a device, a neighbour on the network):
// the first bytes (cut where a character begins) and, when there is more, its whole size.
std::string logExcerpt(std::string_view text, std::size_t shown = 80);
// The note that follows the part shown of something longer: " … (size byte)", else nothing.
std::string cutNote(std::size_t size, std::size_t shown);

// A minimal levelled logging pipeline: a filter decides for each event, a printer turns the event
// into output lines. No output stage is needed here: the only printer writes by itself and returns
// no lines.
enum class LogLevel { Debug, Info, Warning, Error };

struct LogEvent {
    LogLevel level = LogLevel::Debug;
    std::string message;
    // Travels with the event; never written anywhere.
    std::exception_ptr error;
};

class LogFilter {
  public:
    virtual ~LogFilter() = default;
    virtual bool shouldLog(const LogEvent& event) = 0;
};

// The filter a pipeline starts with: lets no event through.
class LogNothingFilter : public LogFilter {
  public:
    bool shouldLog(const LogEvent&) override { return false; }
};

class LogEverythingFilter : public LogFilter {
  public:
    bool shouldLog(const LogEvent&) override { return true; }
};

class LogPrinter {
  public:
    virtual ~LogPrinter() = default;
    virtual std::vector<std::string> log(const LogEvent& event) = 0;
};

class LogPipeline {
  public:
    LogPipeline(std::unique_ptr<LogFilter> filter, std::shared_ptr<LogPrinter> printer);
    void log(const LogEvent& event);

  private:
    std::unique_ptr<LogFilter> _filter;
    std::shared_ptr<LogPrinter> _printer;
};

// Raised by openFile when the log file cannot be opened; the logger then stays silent.
class LogFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes each line to "cv/cv_client.log" under the work directory, at once or in batches, and to
// syslog when a client was made at opening.
class SimpleLogPrinter : public LogPrinter {
  public:
    SimpleLogPrinter();
    ~SimpleLogPrinter() override;  // writes what is still pending
    SimpleLogPrinter(const SimpleLogPrinter&) = delete;
    SimpleLogPrinter& operator=(const SimpleLogPrinter&) = delete;

    std::vector<std::string> log(const LogEvent& event) override;

    // Rotates the previous log into numbered copies and opens a new one, creating the folder "cv"
    // when missing. Opens once per run: after a success further calls change nothing.
    // Throws LogFileError when the file cannot be opened.
    void openFile(const std::string& directory, const std::string& applicationTag, bool syslog);

    // Writes the pending buffer now (also run by the flush timer and when the process exits).
    void flush();

    bool hasOpenFile() const;
    SyslogUdpClient* syslogClient() const { return _syslog.get(); }
    const std::string& path() const { return _path; }

    void setSettingsSource(std::function<LoggerSettings()> source);

    // "YYYY-MM-DD HH:mm:ss.mmm" (plus three digits of microseconds when not zero), the time's own
    // zone; then " - ", the level mark, " - " and the text with its control characters escaped.
    static std::string formatTime(const DateTime& time);
    static std::string formatLine(LogLevel level, std::string_view text, const DateTime& time);
    static const char* levelMark(LogLevel level);

    // Batch interval of buffered logging and the syslog port; tests shorten and move them.
    int flushIntervalMs = 500;
    std::uint16_t syslogPort = 514;
    // Past this size the log rotates during the run as at an opening, into the configured number
    // of copies; read when the file opens.
    std::int64_t maxFileBytes = 10 << 20;
    // The longest text a line carries; a longer one is cut to its excerpt, so that no line (and no
    // file) grows with what a peer sends.
    std::size_t maxTextBytes = 64 << 10;

  private:
    LoggerSettings _settings() const;
    void _write(const std::string& data);
    void _rotateDuringRun();
    void _startFlushTimer();

    std::function<LoggerSettings()> _settingsSource;
    std::string _path;
    std::unique_ptr<QFile> _file;
    std::int64_t _fileBytes = 0;
    std::int64_t _rotateAtBytes = 0;
    std::int64_t _logsToRetain = 0;
    std::unique_ptr<SyslogUdpClient> _syslog;
    std::string _buffer;
    std::unique_ptr<QTimer> _flushTimer;
    bool _flushing = false;
};

// The logger of every part of the system. Silent until openFile succeeds.
class MorvexLogger {
  public:
    using LazyMessage = std::function<std::string()>;

    MorvexLogger();
    ~MorvexLogger();
    MorvexLogger(const MorvexLogger&) = delete;
    MorvexLogger& operator=(const MorvexLogger&) = delete;

    void d(std::string_view message);
    // The function is called only while the logger is active.
    void d(const LazyMessage& message);
    void i(std::string_view message);
    void w(std::string_view message);
    void e(std::string_view message, std::exception_ptr error = nullptr);

    bool isActive() const;
    // Throws LogFileError when the file cannot be opened; the logger then stays silent.
    void openFile(const std::string& directory, const std::string& applicationTag, bool syslog);
    void flush();

    void setSettingsSource(std::function<LoggerSettings()> source);
    SimpleLogPrinter& printer() { return *_printer; }
    const SimpleLogPrinter& printer() const { return *_printer; }

  private:
    bool _skip(const LazyMessage&) const { return !isActive(); }
    void _log(LogLevel level, std::string message, std::exception_ptr error = nullptr);

    std::shared_ptr<SimpleLogPrinter> _printer;
    std::unique_ptr<LogPipeline> _logger;
};

// Holder of the process-wide logger.
class Logging {
  public:
    static MorvexLogger& logger();
    // Puts a fresh silent logger in place (tests); the old one writes what it still has pending.
    static void resetForTests();
};

}  // namespace km
