/*
 * Sends commands over TCP one at a time and takes the next received line as the reply. Bytes go
 * from the link through the framer into _pendingLines, from which nextLine takes the oldest.
 * connect must succeed before sendCommand can send anything, and _link is set only then and
 * dropped on a failed command or by flushAndClose. Each sendCommand must finish before the next
 * starts, since replies are matched to commands by order alone.
 */
#include "ditron_connection.h"

#include <QDeadlineTimer>
#include <QString>

#include <qcoro/qcorotimer.h>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "spooler/platform/tcp_link.h"
#include "spooler/transports/ditron_commands.h"

namespace km {

namespace {

MorvexLogger& log() {
    return Logging::logger();
}

}  // namespace

// Each pass takes the bytes up to and including the next LF, or the rest. "OK\r\nER" returns
// "OK\r\n" and keeps "ER", and a later "R\n" then completes "ERR\n".
std::vector<std::string> LineFramer::addBytes(const QByteArray& bytes) {
    std::vector<std::string> lines;
    qsizetype start = 0;
    while (!_overrun && start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        const qsizetype stop = end < 0 ? bytes.size() : end + 1;
        // Checked before appending, so the buffer never exceeds the limit: a line of exactly 4096
        // bytes with its LF passes, one more byte overruns. Lines already found in this call are
        // still returned.
        if (_buffer.size() + (stop - start) > kMaxLineBytes) {
            _overrun = true;
            _buffer = QByteArray();
            break;
        }
        _buffer.append(bytes.constData() + start, stop - start);
        start = stop;
        if (end < 0) break;
        // Decoding waits for the whole line, so a multi-byte character split between two chunks is
        // joined first.
        lines.push_back(QString::fromUtf8(_buffer).toStdString());
        _buffer.clear();
    }
    return lines;
}

std::string DitronReply::trimmed() const {
    return DitronCommands::trimmedRight(text);
}

bool DitronReply::isError() const {
    return text.starts_with("ERROR");
}

bool DitronReply::isPrinterError() const {
    return text.starts_with("ERRORE");
}

bool DitronReply::requiresDailyClosure() const {
    return text.starts_with("ERRORE 4/224") || text.starts_with("ERRORE 471/125");
}

const DitronReply& DitronReply::noConnection() {
    static const DitronReply reply{"ERROR no connection"};
    return reply;
}

bool DitronReply::isNoConnection() const {
    return text == noConnection().text;
}

DitronLineTooLong::DitronLineTooLong()
    : std::runtime_error("Riga della stampante oltre " + std::to_string(LineFramer::kMaxLineBytes) +
                         " byte") {}

DitronTimeout::DitronTimeout(std::chrono::milliseconds limit)
    : std::runtime_error("Timeout on printer reply (" + std::to_string(limit.count()) + " ms)"),
      _limit(limit) {}

DitronConnection::DitronConnection(std::string address, std::uint16_t port, DitronTiming timing,
                                   std::string reachAt)
    : _address(std::move(address)), _port(port), _timing(timing), _reachAt(std::move(reachAt)) {}

DitronConnection::~DitronConnection() = default;

bool DitronConnection::isOpen() const {
    return _link && _link->isConnected();
}

QCoro::Task<void> DitronConnection::connect() {
    log().d("[Ditron] connect -> " + logExcerpt(_address) + ":" + std::to_string(_port));
    // The new link stays local until it is connected, so a failed attempt throws without touching
    // _link.
    auto link = std::make_unique<TcpLink>();
    QCoro::Task<void> connecting = link->connect(_address, _port, _timing.connect, _reachAt);
    co_await connecting;
    link->keepAtMost(kMaxUnreadBytes);
    _link = std::move(link);
    log().d("[Ditron] connected, listening for replies");
}

QCoro::Task<std::string> DitronConnection::nextLine() {
    // One deadline covers the whole wait, so partial chunks do not extend it: with a limit of
    // 90000 ms and a first chunk after 60000 ms, the next read gets about 30000 ms.
    QDeadlineTimer deadline(_timing.reply);
    // Queued lines are handed out before any check below, so a complete line received ahead of an
    // overrun or a closure is not lost.
    while (_pendingLines.empty()) {
        if (!_link) throw LinkError(LinkError::Kind::NotConnected, "Nessuna connessione aperta");
        if (_framer.overrun()) throw DitronLineTooLong();
        if (deadline.hasExpired()) throw DitronTimeout(_timing.reply);
        QCoro::Task<std::optional<QByteArray>> reading =
            _link->read(std::chrono::milliseconds(deadline.remainingTime()));
        const std::optional<QByteArray> chunk = co_await reading;
        // A read without data goes back to the checks above, which decide whether to wait on or
        // throw.
        if (!chunk) continue;
        for (std::string& line : _framer.addBytes(*chunk)) {
            log().d("[Ditron] rx line: \"" + logExcerpt(DitronCommands::trimmedRight(line)) + "\"");
            _pendingLines.push_back(std::move(line));
        }
    }
    std::string line = std::move(_pendingLines.front());
    _pendingLines.pop_front();
    co_return line;
}

// The command is taken by value so that it lives in the coroutine's frame across the waits below.
QCoro::Task<DitronReply> DitronConnection::sendCommand(std::string command) {
    if (!isOpen()) {
        log().d("[Ditron] tx skipped (no connection): \"" + command + "\"");
        co_return DitronReply::noConnection();
    }
    QCoro::Task<> pause = QCoro::sleepFor(_timing.beforeCommand);
    co_await pause;
    // The printer may have gone during the pause.
    if (!isOpen()) {
        log().d("[Ditron] tx skipped (no connection): \"" + command + "\"");
        co_return DitronReply::noConnection();
    }
    std::string failure;
    try {
        log().d("[Ditron] tx -> \"" + command + "\"");
        _link->write(QByteArray::fromStdString(command + "\r\n"));
        QCoro::Task<std::string> waiting = nextLine();
        std::string line = co_await waiting;
        DitronReply reply{std::move(line)};
        log().d("[Ditron] reply <- \"" + logExcerpt(reply.trimmed()) + "\"");
        co_return reply;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    log().d("[Ditron] reply error/timeout for \"" + command + "\": " + failure);
    // Its reply may still come and would answer the next command.
    log().d("[Ditron] closing connection: no further command after a reply that did not come");
    // Dropping the link makes later calls return the no-connection reply at their first check.
    if (_link) _link->close();
    _link.reset();
    // The space after "ERROR" keeps this apart from the printer's "ERRORE": isError is true,
    // isPrinterError false.
    co_return DitronReply{"ERROR " + failure};
}

QCoro::Task<void> DitronConnection::flushAndClose() {
    log().d("[Ditron] closing connection (flush -> close -> done)");
    // A flush failure is kept until the link has been closed and released, then thrown again.
    // Without a link the call does nothing and reports no error.
    std::exception_ptr failure;
    if (_link) {
        try {
            QCoro::Task<void> flushing = _link->flush(_timing.close);
            co_await flushing;
            log().d("[Ditron] connection closed cleanly");
        } catch (...) {
            failure = std::current_exception();
        }
        _link->close();
        _link.reset();
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace km
