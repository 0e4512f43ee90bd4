#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QPointer>

class QHostAddress;
class QTcpServer;
class QTcpSocket;

namespace km::test {

// A device on a loopback TCP port for the tests. Each accepted connection is recorded with every
// byte it brought; what the device answers is the subclass's business.
class TcpEmulator {
  public:
    enum class Mode {
        Answer,        // answers as scripted and closes once the client has finished sending
        Silent,        // records, never answers and keeps the connection open (also after the client
                       // has shut its sending side)
        CloseAtOnce,   // closes every connection as soon as it is accepted
        NotListening,  // holds a port on which nothing listens: connections are refused
        NeverAccept,   // listens with a full queue: a connection attempt is never answered
    };

    struct Connection {
        QByteArray received;
        bool clientFinished = false;  // the client shut its sending side or closed
        bool closed = false;          // the connection is over
        std::size_t chatterLeft = 0;  // of chatterBytes, still to be sent
        // The order, among the chunks the device received on all connections, of this one's first
        // and last (0 before any).
        std::uint64_t firstChunk = 0;
        std::uint64_t lastChunk = 0;
    };

    TcpEmulator();
    virtual ~TcpEmulator();
    TcpEmulator(const TcpEmulator&) = delete;
    TcpEmulator& operator=(const TcpEmulator&) = delete;

    // Listens on 127.0.0.1 at a free port; false when that fails.
    bool start(Mode mode = Mode::Answer);
    // Once started, the device also takes connections at another loopback address, on the same
    // port (a printer a name reaches under two addresses); false when it cannot.
    bool alsoListenOn(const QHostAddress& address);
    std::uint16_t port() const { return _port; }
    Mode mode() const { return _mode; }

    // Closes the connection once it has received this many bytes (a device that gives up early).
    std::optional<std::size_t> closeAfterBytes;
    // Resets the connection once it has received this many bytes (a device that fails mid-job).
    std::optional<std::size_t> resetAfterBytes;
    // Ends its sending side once it has read this many bytes, and reads no more (with slowReading).
    std::optional<std::size_t> endSendingAfterBytes;
    // A device that reads at its own pace: at most so many bytes each tick, through a small receive
    // buffer (none: the system's), so that the sender sees the pace. It reads exactly up to
    // closeAfterBytes, resetAfterBytes or endSendingAfterBytes and leaves the rest unread; once it
    // has read stopsAfterBytes it reads no more and keeps the connection open (paper out). Set
    // before start(); it closes once the client has finished sending. The pace may change while it
    // runs (a printer that reads nothing until its paper comes back).
    struct SlowReading {
        std::size_t bytesPerTick = 16 * 1024;
        int tickMs = 5;
        std::optional<int> receiveBuffer = 4096;
        std::optional<std::size_t> stopsAfterBytes;
    };
    std::optional<SlowReading> slowReading;
    // Sent on every connection as soon as it is accepted, in pieces, whatever the client does (a
    // device that talks without end); it closes once it has all left and the client has finished.
    std::size_t chatterBytes = 0;

    const std::vector<Connection>& connections() const { return _connections; }
    // Every byte received, over all connections, in order.
    QByteArray allReceived() const;
    // The most connections that talked to it at once: whose chunks, from the first to the last,
    // came between the first and the last chunk of another's.
    std::size_t mostTalkingAtOnce() const;
    // Runs the loop until so many connections are over; false when the limit passes first.
    bool waitForClosedConnections(std::size_t count, int limitMs = 10000) const;

  protected:
    // A chunk arrived on connection `index`; answer through send().
    virtual void onBytes(std::size_t index, const QByteArray& chunk) = 0;
    virtual void onAccepted(std::size_t index) {}
    void send(std::size_t index, const QByteArray& bytes);
    // Closes the connection after what was sent has left.
    void closeConnection(std::size_t index);
    // Starts a timer on the emulator's own thread; it dies with the emulator.
    void later(int ms, std::function<void()> action);

  private:
    void accept(QTcpServer& server);
    void noteChunk(std::size_t index);
    // Takes the connection over from Qt, which closes a socket whose peer has shut its sending
    // side and reads as fast as it can: the descriptor, or -1.
    int takeOver(std::size_t index, QTcpSocket* socket);
    void keepSilently(std::size_t index, QTcpSocket* socket);
    void readSlowly(std::size_t index, QTcpSocket* socket);
    // Streams chatterBytes to the connection while recording what comes, and closes once both
    // are over.
    void chatter(std::size_t index, QTcpSocket* socket);
    // The fewest bytes after which the device goes, when it goes.
    std::optional<std::size_t> goesAfter() const;
    // Records the bytes of a taken-over connection and tells what the device does next.
    enum class After { More, Close, Reset, EndSending };
    After received(std::size_t index, const char* bytes, std::size_t count);
    void closeTaken(std::size_t index, After how);

    Mode _mode = Mode::Answer;
    std::uint16_t _port = 0;
    std::unique_ptr<QTcpServer> _server;
    std::unique_ptr<QTcpServer> _otherServer;
    std::uint64_t _chunks = 0;
    std::unique_ptr<QTcpSocket> _portHolder;
    int _fullListener = -1;
    int _queueFiller = -1;
    std::vector<Connection> _connections;
    std::vector<QPointer<QTcpSocket>> _sockets;
    std::vector<int> _takenDescriptors;  // per connection taken over from Qt, -1 once closed
    std::unique_ptr<QObject> _context;
};

// A receipt printer on raw TCP: records what it is sent and answers each status request found in
// the received bytes with its scripted reply (ESC/POS real-time status: one byte each).
class RawPrinterEmulator : public TcpEmulator {
  public:
    void setReply(const QByteArray& request, const QByteArray& reply);

  protected:
    void onBytes(std::size_t index, const QByteArray& chunk) override;

  private:
    std::vector<std::pair<QByteArray, QByteArray>> _replies;
    std::vector<QByteArray> _unmatched;  // per connection, bytes still searched for requests
};

// A Ditron fiscal printer on its line protocol: every received line is recorded with its line
// ending; each line is answered by the first rule whose prefix it starts with.
class DitronLineEmulator : public TcpEmulator {
  public:
    // The replies to lines starting with the prefix, in turn; the last one repeats. Sent exactly
    // as given (the line ending included), so many milliseconds late; the replies to later lines
    // wait behind a late one, as on a printer that carries out one command at a time. An empty
    // reply answers nothing.
    void reply(const QByteArray& prefix, std::vector<QByteArray> replies, int lateMs = 0);
    // The reply to lines that match no rule.
    QByteArray defaultReply = "OK\r\n";
    // Sent as soon as a connection is accepted.
    QByteArray greeting;
    // When set, each reply goes out in two chunks, split after this many bytes, with a pause.
    std::optional<std::size_t> splitRepliesAfter;
    int splitPauseMs = 30;

    // Every line received, over all connections, with its line ending.
    const std::vector<QByteArray>& lines() const { return _lines; }

  protected:
    void onBytes(std::size_t index, const QByteArray& chunk) override;

  private:
    struct Rule {
        QByteArray prefix;
        std::vector<QByteArray> replies;
        int lateMs = 0;
        std::size_t used = 0;
    };
    struct Answer {
        QByteArray bytes;
        int lateMs = 0;
    };
    Answer answerFor(const QByteArray& line);
    void onAccepted(std::size_t index) override;
    // Sends the replies of a connection one after the other, with the split pauses.
    void queueReply(std::size_t index, const QByteArray& bytes, int pauseMs);
    void pump(std::size_t index);
    struct Outgoing {
        QByteArray bytes;
        int pauseMs = 0;
    };
    std::vector<std::vector<Outgoing>> _outbox;
    std::vector<bool> _pumping;

    std::vector<Rule> _rules;
    std::vector<QByteArray> _lines;
    std::vector<QByteArray> _partial;  // per connection
};

}  // namespace km::test
