#pragma once

#include <functional>
#include <optional>
#include <ostream>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>

class QSocketNotifier;

namespace km::test {

// How a peer ended its side of TCP: not yet, with its FIN (no reset after it), or with a reset.
enum class TcpEnd { open, fin, reset };
inline std::ostream& operator<<(std::ostream& out, TcpEnd end) {
    return out << (end == TcpEnd::fin ? "FIN" : end == TcpEnd::reset ? "reset" : "open");
}

// One TCP connection read and written on its descriptor by the test itself, on the Qt loop: a
// QTcpSocket closes its descriptor at the peer's FIN or reset alike (Qt reports both as
// RemoteHostClosedError), before anyone could ask which it was. This one tells them apart: a reset
// that a read meets, that fails a write, or that the socket holds as its pending error (a reset
// after the peer's FIN) when it closes.
class RawSocket : public QObject {
  public:
    // Takes the descriptor of a connected socket.
    explicit RawSocket(int descriptor, QObject* parent = nullptr);
    // Connects to 127.x.y.z:port (loopback, so at once); none when it cannot.
    static RawSocket* connectTo(const QString& address, quint16 port, QObject* parent = nullptr);
    ~RawSocket() override;

    // What was read; the peer's FIN; its reset (the socket is closed by then); what was written
    // has all gone.
    std::function<void(const QByteArray&)> onData;
    std::function<void()> onFin;
    std::function<void()> onReset;
    std::function<void()> onWritten;

    // Writes the bytes after those still waiting; nothing once the sending side is shut or the
    // socket closed.
    void write(const QByteArray& bytes);
    bool writing() const { return !_out.isEmpty(); }
    // Each write in a segment of its own.
    void setLowDelay();
    // Shuts down the sending side (the FIN) once what waits has gone.
    void shutdownSending();
    // Closes the socket; `lingerMs` later when given, so that a reset that the peer's kernel sends
    // for the last bytes written still reaches it.
    void close(std::optional<int> lingerMs = std::nullopt);

    bool isOpen() const { return _fd >= 0; }
    bool canWrite() const { return _fd >= 0 && !_shutWanted && !_reset; }
    bool sentFin() const { return _sentFin; }
    bool peerFin() const { return _peerFin; }
    TcpEnd peerEnd() const { return _reset ? TcpEnd::reset : _peerFin ? TcpEnd::fin : TcpEnd::open; }

  private:
    void _onReadable();
    void _flush();
    void _noteError(int error);
    void _closeNow();

    int _fd = -1;
    QSocketNotifier* _reader = nullptr;
    QSocketNotifier* _writer = nullptr;
    QByteArray _out;
    bool _shutWanted = false;
    bool _sentFin = false;
    bool _peerFin = false;
    bool _reset = false;
    QTimer _linger;
};

// A TCP server whose connections are handed over as descriptors (for RawSocket).
class DescriptorServer : public QTcpServer {
  public:
    using QTcpServer::QTcpServer;
    std::function<void(int descriptor)> accepted;

  protected:
    void incomingConnection(qintptr descriptor) override;
};

}  // namespace km::test
