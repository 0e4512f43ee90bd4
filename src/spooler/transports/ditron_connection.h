#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QByteArray>

#include <qcoro/qcorotask.h>

namespace km {

class TcpLink;

// Cuts received bytes into lines, each ending with LF.
class LineFramer {
  public:
    // A printer's line is short: a longer one is no answer.
    static constexpr qsizetype kMaxLineBytes = 4096;

    // The complete lines found so far, line end included, in order of arrival; bytes after the last
    // LF wait for the next call. A line that is not valid UTF-8 keeps the valid part of its text,
    // each bad sequence becoming U+FFFD, so that it still answers its command. Once a line passes
    // kMaxLineBytes without its end the framer is overrun: it drops it and every later byte.
    std::vector<std::string> addBytes(const QByteArray& bytes);

    bool overrun() const { return _overrun; }
    // The bytes of the line not ended yet.
    qsizetype buffered() const { return _buffer.size(); }

  private:
    QByteArray _buffer;
    bool _overrun = false;
};

// One reply of a Ditron printer: the received line with its line end, or an error text made by
// the connection ("ERROR " and the reason).
struct DitronReply {
    std::string text;

    std::string trimmed() const;
    // Begins with "ERROR": the printer's own errors ("ERRORE ...") and the connection's.
    bool isError() const;
    // The printer's own error ("ERRORE ..."), as opposed to one the connection made for a reply
    // that never came.
    bool isPrinterError() const;
    // The error says that the printer needs its daily closure first.
    bool requiresDailyClosure() const;

    // The reply of a command that was not sent, there being no connection.
    static const DitronReply& noConnection();
    bool isNoConnection() const;
};

// The waits of a Ditron connection; tests shorten them.
struct DitronTiming {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds beforeCommand{100};
    std::chrono::milliseconds reply{90000};
    // For what is still queued to leave before the connection closes.
    std::chrono::milliseconds close{5000};
};

// One TCP connection to a Ditron printer on its line protocol: each command is a line ended by
// CR LF and takes the oldest received line that no command has taken yet as its reply. When the
// printer closes the connection or the socket fails, the waiting command and every later one get
// an error reply at once. A command whose reply does not come (in time, or as a line) closes the
// connection: a late reply would answer the next command, so no further command is sent on it.
class DitronConnection {
  public:
    // Lines the printer sent while no command waited are kept up to this size.
    static constexpr qsizetype kMaxUnreadBytes = 64 * 1024;

    // The connection goes to `reachAt` when given (the numeric address the host was looked up to),
    // else to the address as written.
    DitronConnection(std::string address, std::uint16_t port, DitronTiming timing = {},
                     std::string reachAt = {});
    ~DitronConnection();
    DitronConnection(const DitronConnection&) = delete;
    DitronConnection& operator=(const DitronConnection&) = delete;

    // Throws LinkError when the printer cannot be reached within the connect time.
    QCoro::Task<void> connect();
    // Never throws: a missing connection, a closed one, a time-out or a failure come back as
    // error replies; after any of them the connection is closed.
    QCoro::Task<DitronReply> sendCommand(std::string command);
    // The next received line. Throws DitronTimeout when none comes within the reply time,
    // DitronLineTooLong for a line over the limit, and LinkError when the connection has closed or
    // failed with no line left.
    QCoro::Task<std::string> nextLine();
    // Lets what is queued leave, then drops the connection (also when that fails). Throws
    // LinkError when the queued bytes could not leave.
    QCoro::Task<void> flushAndClose();

    bool isOpen() const;

  private:
    std::string _address;
    std::uint16_t _port;
    DitronTiming _timing;
    std::string _reachAt;
    LineFramer _framer;
    std::deque<std::string> _pendingLines;
    std::unique_ptr<TcpLink> _link;
};

// A received line longer than a printer's line can be.
class DitronLineTooLong : public std::runtime_error {
  public:
    DitronLineTooLong();
};

// No reply within the reply time.
class DitronTimeout : public std::runtime_error {
  public:
    explicit DitronTimeout(std::chrono::milliseconds limit);
    std::chrono::milliseconds limit() const { return _limit; }

  private:
    std::chrono::milliseconds _limit;
};

}  // namespace km
