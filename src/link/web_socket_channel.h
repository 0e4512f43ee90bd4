#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QObject>
#include <QString>
#include <QUrl>

namespace km {

// The client side of a WebSocket (RFC 6455), read as the standard says: a text message may come in
// fragments cut anywhere, inside a UTF-8 character too, with control frames between them; a ping is
// answered with a pong of its payload. A server that breaks the standard (text that is not UTF-8, a
// continuation with no start, a control frame fragmented or over 125 bytes, reserved bits or
// opcodes, a masked frame, a close frame with a code that may not be sent) fails the connection
// with the close code the standard gives (1007 for bad UTF-8, 1002 for the rest), as does a message
// larger than maxMessageBytes (1009), refused at the header of the frame that passes the bound,
// before the message grows for it. Each message goes out as one text frame, masked. After the close
// frames, whichever side sent them, the server closes TCP first: the channel shuts down its sending
// side and reads, dropping what comes, until the server's FIN (or closeTimeoutMs), so that no reset
// of ours makes the server lose a close frame that we wrote.
//
// Built on Boost.Beast's websocket::stream over the channel's QTcpSocket (its connect, name look-up
// and abort), on the thread's Qt loop: the stream's work runs at the end of every slot and public
// call of the channel, and its signals are emitted once that work is done, never from inside it,
// so a slot may write, close or delete the channel (with deleteLater). A public call emits none of
// them: they follow from the event loop. Whether the channel is open is the stream's own word: once
// the server's close has been read, or a failure has begun, nothing more is sent. An exception out
// of the stream's work (no memory for a message, say) fails the connection (1011). The end of the
// channel, whichever side closed, is logged with its close code and reason; its content never is.
class WebSocketChannel : public QObject {
    Q_OBJECT
  public:
    enum class State { unopened, connecting, open, closing, closed };
    // The close codes that the channel sends or names (RFC 6455 section 7.4.1); 1005 and 1006
    // never go on the wire: no code given, and a connection that ended without a closing handshake.
    enum CloseCode : std::uint16_t {
        normalClosure = 1000,
        goingAway = 1001,
        protocolError = 1002,
        noStatus = 1005,
        abnormalClosure = 1006,
        invalidPayload = 1007,
        messageTooBig = 1009,
        internalError = 1011,
    };

    explicit WebSocketChannel(QObject* parent = nullptr);
    ~WebSocketChannel() override;

    // Connects to a "ws://" address; once.
    void open(const QUrl& url);
    // Hands a text message (UTF-8) to the connection, which sends it in one frame; false, and
    // nothing sent, when the channel is not open: also once the server's close has been read or
    // the connection is failing.
    bool sendText(std::string text);
    // Starts the closing handshake with the code and reason, cut to 123 bytes where a character
    // starts (a channel still connecting is cut); a server that does not answer within
    // closeTimeoutMs is cut then. Nothing when the channel is already closing.
    void close(std::uint16_t code = normalClosure, std::string reason = {});
    // Cuts the connection at once, without a closing handshake and without a signal: nothing more
    // is handed on, also of what was read before.
    void abort();

    State state() const;
    bool isOpen() const { return state() == State::open; }
    const QUrl& url() const;

    // Once ended: whether by a failure (no connection, a refused opening handshake, a cut, a
    // server that broke the standard or a message beyond the bound) rather than a closing
    // handshake of either side or a close of our own; its text; the close code sent or received
    // (abnormalClosure without either) and its reason; whether the server closed.
    bool failed() const;
    const QString& errorString() const;
    std::uint16_t closeCode() const;
    const std::string& closeReason() const;
    bool closedByServer() const;

    // The largest message taken from the server.
    std::uint64_t maxMessageBytes = std::uint64_t(64) << 20;
    // How long a closing handshake may take, up to the server's end of TCP: ours from our close,
    // the server's or a failure's from the close frame that ends it. Past it the connection is cut.
    int closeTimeoutMs = 1000;

  signals:
    // The opening handshake has completed.
    void connected();
    // A whole text message, UTF-8; the text lives until the slots return.
    void textMessageReceived(const std::string& message);
    // Once, whichever way the channel ended (also when it never connected).
    void ended();

  private:
    struct Impl;
    std::unique_ptr<Impl> _d;
};

}  // namespace km
