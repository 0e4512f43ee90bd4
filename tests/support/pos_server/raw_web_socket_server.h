#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace km::test {

// One frame as the client sent it, unmasked.
struct RawFrame {
    bool fin = true;
    int rsv = 0;  // the three reserved bits, RSV1 first
    int opcode = 0;
    bool masked = false;
    QByteArray payload;
};

// A WebSocket server on 127.0.0.1 that writes exactly the bytes a test gives: it answers the HTTP
// upgrade by hand, then sends nothing of its own but what write() hands it (and, unless told
// otherwise, the answer to a close frame), so that a test can send frames that no library would:
// fragments cut anywhere, control frames between them, frames that break the standard. What the
// client sends is read frame by frame and kept.
class RawWebSocketServer : public QObject {
  public:
    explicit RawWebSocketServer(QObject* parent = nullptr);
    ~RawWebSocketServer() override;

    // Listens on a free port of 127.0.0.1; false when it cannot.
    bool listen();
    quint16 port() const;
    QUrl url() const;  // "ws://127.0.0.1:<port>/ws"

    // A frame as a server writes it: `payload` unmasked unless a mask is given. `length` writes
    // another payload length in the header than the payload's (a header whose payload never comes).
    struct Frame {
        int opcode = 0x1;
        QByteArray payload;
        bool fin = true;
        int rsv = 0;
        std::optional<quint32> mask;
        std::optional<std::uint64_t> length;
    };
    static QByteArray frame(const Frame& f);
    static QByteArray text(const QByteArray& payload, bool fin = true) { return frame({0x1, payload, fin}); }
    static QByteArray continuation(const QByteArray& payload, bool fin) { return frame({0x0, payload, fin}); }
    static QByteArray ping(const QByteArray& payload) { return frame({0x9, payload}); }
    static QByteArray pong(const QByteArray& payload) { return frame({0xA, payload}); }
    // A close frame with its code and reason; without a code, one of no payload.
    static QByteArray close(std::optional<quint16> code, const QByteArray& reason = {});
    // The frames of a text message cut every `piece` bytes, with `between(i)` written after the
    // i-th frame of all but the last.
    static QByteArray fragmented(const QByteArray& message, int piece,
                                 const std::function<QByteArray(int)>& between = nullptr);

    // Writes the bytes as they stand to the latest connection; false without an open one.
    bool write(const QByteArray& bytes);
    // Writes the bytes `chop` at a time, each piece sent on its own and the loop run after it, so
    // that the client reads the pieces apart, as the network may cut them.
    bool writeInChops(const QByteArray& bytes, int chop);
    // Cuts the latest connection without a closing handshake.
    void abortConnection();

    // Called with every whole text message the client sends, once its last frame has come.
    std::function<void(const QByteArray& message)> onText;
    // Whether a close frame from the client is answered with the same code and the TCP side then
    // closed, as the standard asks of a server; without, the server stays mute.
    bool answersClose = true;

    // Of the latest connection: the upgrade request, the frames the client sent, whether the
    // client has closed its side of TCP.
    const QByteArray& request() const { return _request; }
    const std::vector<RawFrame>& frames() const { return _frames; }
    std::vector<RawFrame> framesOf(int opcode) const;
    // The code of the client's close frame (1005 when its payload is empty), once it has come.
    std::optional<int> closeReceived() const;
    QByteArray closeReasonReceived() const;
    bool clientClosedTcp() const { return _clientClosedTcp; }
    bool isConnected() const;
    int connectionCount() const { return _connectionCount; }

  private:
    void _onConnection();
    void _onReadyRead();

    QTcpServer* _server;
    QPointer<QTcpSocket> _socket;
    QByteArray _in;
    QByteArray _request;
    bool _open = false;
    std::vector<RawFrame> _frames;
    QByteArray _message;  // the text message being received
    bool _clientClosedTcp = false;
    int _connectionCount = 0;
};

}  // namespace km::test
