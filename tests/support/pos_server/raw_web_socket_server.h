#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "raw_socket.h"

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
//
// It ends TCP as a server should and tells how the client ended its side: once it has written
// all it had to write and the client's close frame or FIN has come, it shuts down its sending side
// (its FIN), reads until the client's FIN and only then closes its socket, a short while later.
// A reset from the client is told apart from its FIN: the reset that a read meets, that fails a
// write, or that the socket holds when the server closes it.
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
    // Writes the pieces each in a TCP segment of its own, `gapMs` apart, from the event loop (it
    // returns at once), whatever the client does meanwhile: a server that is writing a frame goes
    // on with it. The answer to a close frame, and the end of TCP, wait until the last piece is out.
    bool writeApart(const std::vector<QByteArray>& pieces, int gapMs);
    // Cuts the latest connection without a closing handshake.
    void abortConnection();

    // Called with every whole text message the client sends, once its last frame has come.
    std::function<void(const QByteArray& message)> onText;
    // Whether a close frame from the client is answered with the same code and the TCP side then
    // closed, as the standard asks of a server; without, the server stays mute.
    bool answersClose = true;
    // How long after its answer to a close frame the server shuts down its side of TCP (none:
    // never, until the client's FIN).
    std::optional<int> tcpCloseAfterMs = 0;

    // Of the latest connection: the upgrade request, the frames the client sent, whether the
    // client has closed its side of TCP.
    const QByteArray& request() const { return _request; }
    const std::vector<RawFrame>& frames() const { return _frames; }
    std::vector<RawFrame> framesOf(int opcode) const;
    // The code of the client's close frame (1005 when its payload is empty), once it has come.
    std::optional<int> closeReceived() const;
    QByteArray closeReasonReceived() const;
    // Whether the client's FIN or reset has come.
    bool clientClosedTcp() const;
    // Whether the connection is open both ways: neither has the client closed its side nor has
    // the server closed its own.
    bool isConnected() const;
    int connectionCount() const { return _connectionCount; }

    // How the client ended TCP, final once the server has closed the connection (ended()): a FIN
    // that no reset followed, or a reset.
    using TcpEnd = km::test::TcpEnd;
    TcpEnd clientTcpEnd() const;
    bool ended() const;
    // Whether the client's FIN came before the server had shut down its own side.
    bool clientClosedFirst() const { return _clientClosedFirst; }

    // How long the server keeps its socket once both sides have closed, so that a reset that the
    // client's kernel sends for the last bytes written reaches it.
    int lingerMs = 50;
    // How long the server waits for the client's FIN after its own, before it closes anyway.
    int clientFinLimitMs = 5000;

    // Takes a whole frame off the front of what a client sent, unmasked; none until it is whole.
    static std::optional<RawFrame> takeFrame(QByteArray& in);
    // The code of the first close frame among them (1005 for one without), once there is one.
    static std::optional<int> closeCodeOf(const std::vector<RawFrame>& frames);

  private:
    bool _writable() const;
    void _onConnection(int descriptor);
    void _onFrames();
    void _nextPiece();
    // Once nothing waits to go out: the close frame's answer, then the end of the server's side.
    void _settle();

    DescriptorServer* _server;
    QPointer<RawSocket> _socket;
    std::vector<QByteArray> _pieces;  // of writeApart, still to go
    QTimer _pieceTimer;
    int _gapMs = 0;
    bool _closeAnswered = false;
    bool _answerDue = false;  // a close frame came, its answer waits for the pieces
    QByteArray _answerCode;
    bool _shutWanted = false;  // the server's side closes once what waits has gone
    bool _closing = false;
    QTimer _holdTimer;      // tcpCloseAfterMs
    QTimer _finLimitTimer;  // clientFinLimitMs
    bool _clientClosedFirst = false;

    QByteArray _in;
    QByteArray _request;
    bool _open = false;
    std::vector<RawFrame> _frames;
    QByteArray _message;  // the text message being received
    int _connectionCount = 0;
};

}  // namespace km::test
