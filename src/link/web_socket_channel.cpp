#include "web_socket_channel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include <sys/socket.h>

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "link_helpers.h"

// The stream over the channel's QTcpSocket. Its operations never complete inline: a completion is
// posted to the channel's io_context, which the channel runs (poll, never run) at the end of each of
// its slots and public calls; nothing else runs it, and no other thread exists.
namespace km::ws_detail {

namespace net = boost::asio;
namespace beast = boost::beast;
using boost::system::error_code;
using IoHandler = net::any_completion_handler<void(error_code, std::size_t)>;
using TeardownHandler = net::any_completion_handler<void(error_code)>;

// What the stream and the channel share: the socket, and the read and the teardown that wait on it.
class SocketSide {
  public:
    SocketSide(QTcpSocket* socket, QTimer* teardownLimit, net::io_context::executor_type executor)
        : socket(socket), executor(executor), _teardownLimit(teardownLimit) {}

    QTcpSocket* const socket;
    const net::io_context::executor_type executor;
    // How reads end once the socket is unconnected and its buffer empty.
    std::optional<error_code> end;
    // How long the TCP side may take to close.
    int teardownLimitMs = 1000;

    void startRead(std::vector<net::mutable_buffer> into, IoHandler handler) {
        _into = std::move(into);
        // Swapped in: Asio 1.26's move assignment of a type-erased handler wraps it in itself.
        _read.swap(handler);
        serveRead();
    }

    // Completes the waiting read with what the socket holds, or with its end.
    void serveRead() {
        if (!_read) return;
        std::size_t n = 0;
        std::size_t room = 0;
        for (const net::mutable_buffer& b : _into) room += b.size();
        for (const net::mutable_buffer& b : _into) {
            if (socket->bytesAvailable() <= 0) break;
            const qint64 got = socket->read(static_cast<char*>(b.data()), qint64(b.size()));
            if (got <= 0) break;
            n += std::size_t(got);
            if (std::size_t(got) < b.size()) break;
        }
        if (n == 0 && room > 0 && !end) return;  // until readyRead
        complete(std::exchange(_read, nullptr), n > 0 || room == 0 ? error_code() : *end, n);
    }

    template <class ConstBufferSequence>
    std::size_t write(const ConstBufferSequence& buffers, error_code& ec) {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            ec = net::error::not_connected;
            return 0;
        }
        std::size_t n = 0;
        for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers); ++it) {
            const net::const_buffer b(*it);
            if (b.size() == 0) continue;
            if (socket->write(static_cast<const char*>(b.data()), qint64(b.size())) != qint64(b.size())) {
                ec = net::error::broken_pipe;
                return n;
            }
            n += b.size();
        }
        return n;
    }

    // Ends the TCP side as a client does (the server closes it first): once what was written has
    // gone, our sending side is shut down, and what the server still sends is read and dropped
    // until its FIN, within the channel's limit. Closing the socket at once would make the kernel
    // answer the rest of what the server was sending with a reset, which may make the server drop
    // our close frame unread.
    void startTeardown(TeardownHandler handler) {
        _teardown.swap(handler);
        if (!_teardownLimit->isActive()) _teardownLimit->start(teardownLimitMs);
        serveTeardown();
    }

    bool tearingDown() const { return bool(_teardown); }

    // On each step of the teardown: what was written gone, something read, the socket's end.
    void serveTeardown() {
        if (!_teardown) return;
        // Ended by the server's FIN, or cut by the limit: what the WebSocket said stands.
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            complete(std::exchange(_teardown, nullptr), error_code());
            return;
        }
        if (socket->state() != QAbstractSocket::ConnectedState) return;
        if (!_sendingShut) {
            // The socket writes from the event loop: once its buffer is empty, bytesWritten says so.
            if (socket->bytesToWrite() > 0) return;
            // A socket that the server has reset already fails here; its read tells that.
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
            _sendingShut = true;
        }
        if (!_read) socket->skip(socket->bytesAvailable());
    }

    // Runs the handler with its arguments from the io_context. One thread, no strands: the
    // handler's own executor is the same io_context's.
    template <class Handler, class... Args>
    void complete(Handler handler, Args... args) {
        net::post(executor,
                  [handler = std::move(handler), args...]() mutable { std::move(handler)(args...); });
    }

  private:
    QTimer* _teardownLimit;
    std::vector<net::mutable_buffer> _into;
    IoHandler _read;
    TeardownHandler _teardown;
    bool _sendingShut = false;
};

// The AsyncStream that Beast's websocket::stream reads and writes.
class QtStream {
  public:
    using executor_type = net::io_context::executor_type;

    explicit QtStream(SocketSide& side) : _side(&side) {}
    executor_type get_executor() const noexcept { return _side->executor; }
    SocketSide& side() const { return *_side; }

    template <class MutableBufferSequence, class ReadToken>
    auto async_read_some(const MutableBufferSequence& buffers, ReadToken&& token) {
        return net::async_initiate<ReadToken, void(error_code, std::size_t)>(
            [](auto handler, SocketSide* side, std::vector<net::mutable_buffer> into) {
                side->startRead(std::move(into), IoHandler(std::move(handler)));
            },
            token, _side,
            std::vector<net::mutable_buffer>(net::buffer_sequence_begin(buffers),
                                             net::buffer_sequence_end(buffers)));
    }

    // The bytes go to the socket's buffer at once, all of them.
    template <class ConstBufferSequence, class WriteToken>
    auto async_write_some(const ConstBufferSequence& buffers, WriteToken&& token) {
        return net::async_initiate<WriteToken, void(error_code, std::size_t)>(
            [](auto handler, SocketSide* side, const ConstBufferSequence& b) {
                error_code ec;
                const std::size_t n = side->write(b, ec);
                side->complete(std::move(handler), ec, n);
            },
            token, _side, buffers);
    }

  private:
    SocketSide* _side;
};

// Found by Beast through the stream's type: the end of the TCP side after the closing handshake or
// a failure, and the cut that it makes when an operation is cancelled.
template <class Handler>
void async_teardown(beast::role_type, QtStream& stream, Handler&& handler) {
    stream.side().startTeardown(TeardownHandler(std::forward<Handler>(handler)));
}

inline void teardown(beast::role_type, QtStream& stream, error_code& ec) {
    stream.side().socket->abort();
    ec = {};
}

inline void beast_close_socket(QtStream& stream) {
    stream.side().socket->abort();
}

}  // namespace km::ws_detail

namespace km {

namespace {

namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
using boost::system::error_code;
using ws_detail::QtStream;
using ws_detail::SocketSide;

constexpr const char* kNotUtf8 = "a text message that is not valid UTF-8";

// What a server did to break the standard, by Beast's name of it.
struct Violation {
    websocket::error error;
    const char* what;
};
constexpr Violation kViolations[] = {
    {websocket::error::bad_opcode, "a frame with a reserved opcode"},
    {websocket::error::bad_data_frame, "a text or binary frame inside a fragmented message"},
    {websocket::error::bad_continuation, "a continuation frame with no message to continue"},
    {websocket::error::bad_reserved_bits, "a frame with reserved bits set"},
    {websocket::error::bad_control_fragment, "a fragmented control frame"},
    {websocket::error::bad_control_size, "a control frame of more than 125 bytes"},
    {websocket::error::bad_masked_frame, "a masked frame from the server"},
    {websocket::error::bad_size, "a frame length that is not in its shortest form"},
    {websocket::error::bad_frame_payload, kNotUtf8},
    {websocket::error::bad_close_code, "a close frame with a code that may not be sent"},
    {websocket::error::bad_close_size, "a close frame of one byte"},
    {websocket::error::bad_close_payload, "a close frame whose reason is not valid UTF-8"},
};

const char* codeName(std::uint16_t code) {
    switch (code) {
        case WebSocketChannel::normalClosure:
            return "normal closure";
        case WebSocketChannel::goingAway:
            return "going away";
        case WebSocketChannel::protocolError:
            return "protocol error";
        case WebSocketChannel::noStatus:
            return "no code given";
        case WebSocketChannel::invalidPayload:
            return "invalid payload data";
        case WebSocketChannel::messageTooBig:
            return "message too big";
        case WebSocketChannel::internalError:
            return "internal error";
        default:
            return nullptr;
    }
}

// Whether a text ends inside a UTF-8 character. Beast checks a text message's UTF-8 as its
// payload comes, but not the end of one whose last frame is empty.
bool endsInsideCharacter(std::string_view s) {
    std::size_t at = s.size();
    std::size_t continuing = 0;
    while (at > 0 && continuing < 4 && (static_cast<unsigned char>(s[at - 1]) & 0xC0) == 0x80) {
        --at;
        ++continuing;
    }
    if (at == 0) return continuing > 0;
    const unsigned char lead = static_cast<unsigned char>(s[at - 1]);
    const std::size_t length = (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    return continuing + 1 < length;
}

constexpr std::size_t kMaxCloseReasonBytes = 123;

// The length of the longest prefix of at most `bound` bytes that does not cut a UTF-8 character.
std::size_t utf8Prefix(std::string_view s, std::size_t bound) {
    if (s.size() <= bound) return s.size();
    std::size_t at = bound;
    // Back to the start of the character that the bound cuts (at most three continuation bytes).
    for (int i = 0; i < 3 && at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80; ++i) --at;
    return at;
}

std::string describeCode(std::uint16_t code, const std::string& reason) {
    std::string s = "code " + std::to_string(code);
    if (const char* name = codeName(code)) s += std::string(" (") + name + ")";
    if (!reason.empty()) s += ", reason \"" + logExcerpt(reason) + "\"";
    return s;
}

}  // namespace

struct WebSocketChannel::Impl {
    explicit Impl(WebSocketChannel* q)
        : q(q), socket(new QTcpSocket(q)), side(socket, &teardownLimit, io.get_executor()), ws(side) {
        closeTimer.setSingleShot(true);
        teardownLimit.setSingleShot(true);
        ws.auto_fragment(false);
        ws.text(true);
        // The socket's own buffer holds a little at a time: the rest of a large message waits in
        // the kernel, so that the message is held once, in the buffer it is read into.
        socket->setReadBufferSize(kSocketBufferBytes);
    }

    enum class EventKind { connected, message, ended };
    struct Event {
        EventKind kind;
        std::string text;
    };
    enum class End { byServer, byUs, failure, cut, notConnected, givenUp };
    // What the stream cannot tell: whether the channel was opened, has connected, has ended. While
    // connected, whether it is open is the stream's to say (and ours, once we close).
    enum class Phase { unopened, connecting, connected, ended };

    // As much as Beast's own read buffer holds.
    static constexpr std::size_t kHeadBytes = 4096;
    static constexpr qint64 kSocketBufferBytes = qint64(1) << 18;

    WebSocketChannel* const q;
    QTcpSocket* const socket;
    QTimer closeTimer;
    QTimer teardownLimit;
    net::io_context io{1};
    SocketSide side;
    websocket::stream<QtStream, false> ws;
    websocket::response_type response;
    QUrl url;
    Phase phase = Phase::unopened;
    bool tcpConnected = false;

    std::string message;                // the message being read
    std::size_t held = 0;               // of which so many bytes are read
    std::array<char, kHeadBytes> head;  // where a frame's header and first bytes are read
    bool readingHead = false;
    bool reading = false;
    std::deque<std::string> out;
    std::string sending;  // the frame being written, which Beast reads until its write completes
    bool writing = false;
    std::optional<websocket::close_reason> ourClose;
    std::optional<std::string> ownFailure;  // why we fail the connection, when we do
    bool closeStarted = false;
    bool closeDone = false;
    bool closeAnswered = false;
    bool aborted = false;
    bool silent = false;
    bool timedOut = false;
    QString socketError;

    bool failed = false;
    QString error;
    std::uint16_t code = abnormalClosure;
    std::string reason;
    bool byServer = false;

    bool draining = false;
    int publicDepth = 0;
    std::deque<Event> events;
    bool emitScheduled = false;

    State state() const {
        switch (phase) {
            case Phase::unopened:
                return State::unopened;
            case Phase::connecting:
                return State::connecting;
            case Phase::connected:
                return ws.is_open() && !ourClose ? State::open : State::closing;
            case Phase::ended:
                break;
        }
        return State::closed;
    }
    bool isOpen() const { return state() == State::open; }

    // ---- the loop ------------------------------------------------------------------------------

    void drain() {
        if (draining) return;
        draining = true;
        for (;;) {
            try {
                io.restart();
                if (io.poll() == 0) break;
            } catch (...) {
                // Polled on: what the failure starts runs here too.
                failInside(std::current_exception());
            }
        }
        draining = false;
    }

    // The end of every slot and public call: the stream's work, then its signals. From a public
    // call (`deferred`), and from a slot that runs inside one, they follow from the event loop.
    void settle(bool deferred = false) {
        if (draining) return;
        drain();
        if (events.empty()) return;
        if (!deferred && publicDepth == 0) {
            emitEvents();
        } else if (!emitScheduled) {
            emitScheduled = true;
            QMetaObject::invokeMethod(
                q,
                [this] {
                    emitScheduled = false;
                    emitEvents();
                },
                Qt::QueuedConnection);
        }
    }

    // Nothing is handed on once the channel has been aborted.
    void post(EventKind kind, std::string text = {}) {
        if (!silent) events.push_back({kind, std::move(text)});
    }

    void emitEvents() {
        // A slot may delete the channel, and this with it, or abort it, which empties the queue.
        QPointer<WebSocketChannel> self(q);
        while (self && !events.empty()) {
            Event e = std::move(events.front());
            events.pop_front();
            switch (e.kind) {
                case EventKind::connected:
                    emit q->connected();
                    break;
                case EventKind::message:
                    emit q->textMessageReceived(e.text);
                    break;
                case EventKind::ended:
                    emit q->ended();
                    break;
            }
        }
    }

    // An exception out of a completion (no memory for a message, say) fails the connection: with
    // our closing handshake and 1011 while it is open, else by a cut.
    void failInside(std::exception_ptr e) {
        if (phase == Phase::ended) return;
        const std::string why = "The monitor could not go on with the connection: " + describeError(e);
        if (isOpen()) {
            failConnection(internalError, why);
            return;
        }
        socket->abort();
        finish(End::cut, why);
    }

    // ---- opening -------------------------------------------------------------------------------

    void onTcpConnected() {
        tcpConnected = true;
        if (phase != Phase::connecting) return;
        QString host = url.host(QUrl::FullyEncoded);
        if (host.contains(':')) host = '[' + host + ']';
        const std::string hostHeader = host.toStdString() + ":" + std::to_string(url.port(80));
        std::string target = url.path(QUrl::FullyEncoded).toStdString();
        if (target.empty()) target = "/";
        if (url.hasQuery()) target += "?" + url.query(QUrl::FullyEncoded).toStdString();
        ws.async_handshake(response, hostHeader, target, [this](error_code ec) { onHandshake(ec); });
    }

    void onHandshake(error_code ec) {
        if (phase != Phase::connecting) return;
        if (ec) {
            std::string why;
            if (response.result_int() != 0 && response.result_int() != 101)
                why = "HTTP " + std::to_string(response.result_int()) + " " + std::string(response.reason());
            else if (side.end && *side.end != net::error::operation_aborted)
                why = (socketError.isEmpty() ? QString::fromStdString(ec.message()) : socketError)
                          .toStdString();
            else
                why = ec.message();
            socket->abort();
            finish(aborted ? End::givenUp : End::notConnected, "the opening handshake failed: " + why);
            return;
        }
        phase = Phase::connected;
        post(EventKind::connected);
        readNext();
    }

    // ---- reading -------------------------------------------------------------------------------

    // Makes room in `message` for `need` bytes: a message of one frame takes the size its header
    // gives, one of many frames grows by doubling, never past the bound.
    void grow(std::size_t need) {
        if (need <= message.size()) return;
        if (need > message.capacity())
            message.reserve(held == 0 ? need
                                      : std::max(need, std::min<std::size_t>(2 * message.capacity(),
                                                                             q->maxMessageBytes)));
        message.resize(need);
    }

    void readNext() {
        if (reading || phase == Phase::ended) return;
        ws.read_message_max(q->maxMessageBytes);
        // What is left of the frame being read; 1 (or less) where a frame's header comes next. A
        // header is read into `head`, so that Beast takes it and refuses a frame that would take
        // the message past the bound before the message grows; the message then grows by what
        // the header says, and the rest of the frame is read straight into it.
        const std::size_t left = ws.read_size_hint(1);
        readingHead = left <= 1;
        net::mutable_buffer into(head.data(), head.size());
        if (!readingHead) {
            grow(held + left);
            into = net::buffer(message.data() + held, left);
        }
        reading = true;
        ws.async_read_some(into, [this](error_code ec, std::size_t n) {
            reading = false;
            if (phase == Phase::ended) return;
            if (readingHead && n > 0) {
                grow(held + n + (ws.is_message_done() ? 0 : ws.read_size_hint(1)));
                std::memcpy(message.data() + held, head.data(), n);
            }
            held += n;
            onRead(ec);
        });
    }

    void onRead(error_code ec) {
        if (ec) {
            dropMessage();
            onReadEnd(ec);
            return;
        }
        if (ws.is_message_done()) {
            message.resize(held);
            if (ownFailure) {
                // Nothing more is handed on once the connection is failing.
            } else if (ws.got_text() && endsInsideCharacter(message)) {
                failConnection(invalidPayload, std::string("The server sent ") + kNotUtf8);
            } else if (ws.got_text()) {
                post(EventKind::message, std::move(message));
            } else {
                linkLogger().d("Ignored a binary WebSocket message of " + std::to_string(held) + " bytes");
            }
            message = std::string();
            held = 0;
        }
        readNext();
    }

    void dropMessage() {
        std::string().swap(message);
        held = 0;
    }

    void onReadEnd(error_code ec) {
        if (closeStarted) {
            // Our closing handshake: the server's answer came through the read, or never will.
            if (ec == websocket::error::closed) closeAnswered = true;
            if (closeDone) finishOurClose();
            return;
        }
        if (ec == websocket::error::closed) {
            const websocket::close_reason& cr = ws.reason();
            code = cr.code == websocket::close_code::none ? std::uint16_t(noStatus) : std::uint16_t(cr.code);
            reason = std::string(cr.reason.data(), cr.reason.size());
            finish(End::byServer, {});
            return;
        }
        if (ec == websocket::error::message_too_big) {
            code = messageTooBig;
            finish(End::failure,
                   "Refused a message of more than " + std::to_string(q->maxMessageBytes) + " bytes");
            return;
        }
        for (const Violation& v : kViolations)
            if (ec == v.error) {
                code = v.error == websocket::error::bad_frame_payload ? std::uint16_t(invalidPayload)
                                                                      : std::uint16_t(protocolError);
                finish(End::failure, std::string("The server sent ") + v.what);
                return;
            }
        finish(aborted ? End::givenUp : End::cut,
               socketError.isEmpty() ? ec.message() : socketError.toStdString());
    }

    // ---- writing and closing -------------------------------------------------------------------

    void writeNext() {
        if (writing || out.empty() || phase == Phase::ended) return;
        writing = true;
        // Held apart from the queue, which the end of the channel empties whatever is written.
        sending = std::move(out.front());
        out.pop_front();
        ws.async_write(net::buffer(sending), [this](error_code ec, std::size_t) {
            writing = false;
            if (phase == Phase::ended) return;
            // A failed write ends the read too, which tells how the channel ended.
            if (ec) out.clear();
            if (out.empty() && ourClose)
                startClose();
            else
                writeNext();
        });
    }

    // Our closing handshake, once what is being written has gone; none when the stream is no
    // longer open (the server's close or a failure that Beast answers meanwhile), whose end the
    // read then tells.
    void startClose() {
        if (writing || closeStarted || !ws.is_open()) return;
        closeStarted = true;
        ws.async_close(*ourClose, [this](error_code ec) {
            closeDone = true;
            if (phase == Phase::ended) return;
            if (!ec) closeAnswered = true;
            if (!reading) finishOurClose();
        });
    }

    // Fails the connection for what the server sent, which Beast let through, or for our own
    // failure: our closing handshake with the code, which then ends the channel as a failure.
    void failConnection(std::uint16_t failureCode, std::string why) {
        if (!isOpen()) return;
        ownFailure = std::move(why);
        beginClose(websocket::close_reason(websocket::close_code(failureCode)));
    }

    // Our closing handshake, after what is being written, within the channel's limit.
    void beginClose(websocket::close_reason closeReason) {
        ourClose = std::move(closeReason);
        closeTimer.start(q->closeTimeoutMs);
        side.teardownLimitMs = q->closeTimeoutMs;
        startClose();
    }

    void finishOurClose() {
        code = ourClose->code;
        if (ownFailure) {
            finish(End::failure, *ownFailure);
            return;
        }
        reason = std::string(ourClose->reason.data(), ourClose->reason.size());
        finish(End::byUs, closeAnswered ? std::string()
                                        : "the server did not answer within " +
                                              std::to_string(q->closeTimeoutMs) + " ms");
    }

    void onSocketEnded() {
        if (!side.end)
            side.end = aborted        ? error_code(net::error::operation_aborted)
                       : tcpConnected ? error_code(net::error::eof)
                                      : error_code(net::error::connection_refused);
        side.serveRead();
        side.serveTeardown();
        if (phase == Phase::connecting && !tcpConnected)
            finish(aborted ? End::givenUp : End::notConnected,
                   (socketError.isEmpty() ? socket->errorString() : socketError).toStdString());
    }

    void onLimit() {
        timedOut = true;
        aborted = true;
        socket->abort();
    }

    // ---- the end -------------------------------------------------------------------------------

    void finish(End end, const std::string& why) {
        if (phase == Phase::ended) return;
        phase = Phase::ended;
        closeTimer.stop();
        teardownLimit.stop();
        if (socket->state() != QAbstractSocket::UnconnectedState) socket->abort();
        out.clear();
        dropMessage();
        const std::string address = url.toString().toStdString();
        std::string line;
        switch (end) {
            case End::byServer:
                byServer = true;
                line = "WebSocket closed by the server with " + describeCode(code, reason);
                break;
            case End::byUs:
                line = "WebSocket closed by the monitor with " + describeCode(code, reason) +
                       (why.empty() ? "; the server answered" : "; " + why + ": cut");
                break;
            case End::failure:
                failed = true;
                line = why + ": WebSocket closed by the monitor with " + describeCode(code, {});
                error = QString::fromStdString(why + " (close code " + std::to_string(code) + ")");
                reason = why;
                break;
            case End::cut:
                failed = true;
                line = "WebSocket cut without a closing handshake (" + std::to_string(abnormalClosure) +
                       "): " + why;
                error = QString::fromStdString(why);
                break;
            case End::notConnected:
                failed = true;
                line = "WebSocket to " + address + " not opened: " + why;
                error = QString::fromStdString(why);
                break;
            case End::givenUp:
                line = timedOut ? "WebSocket cut by the monitor: the TCP side did not close within " +
                                      std::to_string(q->closeTimeoutMs) + " ms"
                                : "WebSocket to " + address + " cut by the monitor";
                break;
        }
        if (failed) {
            linkLogger().w(line);
        } else {
            linkLogger().i(line);
        }
        post(EventKind::ended);
    }
};

WebSocketChannel::WebSocketChannel(QObject* parent) : QObject(parent), _d(std::make_unique<Impl>(this)) {
    Impl* d = _d.get();
    connect(d->socket, &QTcpSocket::connected, this, [d] {
        d->onTcpConnected();
        d->settle();
    });
    connect(d->socket, &QTcpSocket::readyRead, this, [d] {
        d->side.serveRead();
        d->side.serveTeardown();
        d->settle();
    });
    connect(d->socket, &QTcpSocket::bytesWritten, this, [d] {
        if (!d->side.tearingDown()) return;
        d->side.serveTeardown();
        d->settle();
    });
    connect(d->socket, &QTcpSocket::errorOccurred, this, [d](QAbstractSocket::SocketError) {
        if (d->socketError.isEmpty()) d->socketError = d->socket->errorString();
    });
    connect(d->socket, &QTcpSocket::stateChanged, this, [d](QAbstractSocket::SocketState s) {
        if (s != QAbstractSocket::UnconnectedState) return;
        d->onSocketEnded();
        d->settle();
    });
    connect(&d->closeTimer, &QTimer::timeout, this, [d] {
        d->onLimit();
        d->settle();
    });
    connect(&d->teardownLimit, &QTimer::timeout, this, [d] {
        d->onLimit();
        d->settle();
    });
}

WebSocketChannel::~WebSocketChannel() {
    QTcpSocket* socket = _d->socket;
    socket->disconnect(this);
    _d->silent = true;
    socket->abort();
    // The stream and its operations go before the socket they read.
    _d.reset();
    delete socket;
}

void WebSocketChannel::open(const QUrl& url) {
    if (_d->phase != Impl::Phase::unopened) return;
    ++_d->publicDepth;
    _d->url = url;
    _d->phase = Impl::Phase::connecting;
    _d->side.teardownLimitMs = closeTimeoutMs;
    _d->socket->connectToHost(url.host(), quint16(url.port(80)));
    --_d->publicDepth;
    _d->settle(true);
}

bool WebSocketChannel::sendText(std::string text) {
    if (!_d->isOpen()) return false;
    ++_d->publicDepth;
    _d->out.push_back(std::move(text));
    _d->writeNext();
    --_d->publicDepth;
    _d->settle(true);
    return true;
}

void WebSocketChannel::close(std::uint16_t code, std::string reason) {
    ++_d->publicDepth;
    if (_d->phase == Impl::Phase::connecting) {
        // A name look-up or a connect may take any time: given up at once.
        _d->aborted = true;
        _d->socket->abort();
        _d->settle(true);
        _d->finish(Impl::End::givenUp, {});
    } else if (_d->isOpen()) {
        // A reason has at most 123 bytes, cut where a character starts.
        if (reason.size() > kMaxCloseReasonBytes) reason.resize(utf8Prefix(reason, kMaxCloseReasonBytes));
        _d->beginClose(websocket::close_reason(websocket::close_code(code), reason));
    }
    --_d->publicDepth;
    _d->settle(true);
}

void WebSocketChannel::abort() {
    if (_d->phase == Impl::Phase::ended || _d->phase == Impl::Phase::unopened) return;
    ++_d->publicDepth;
    _d->aborted = true;
    // Nothing more is handed on, also of what was read before.
    _d->silent = true;
    _d->events.clear();
    _d->socket->abort();
    --_d->publicDepth;
    _d->settle(true);
    // Whatever the stream had left to do ends here.
    _d->finish(Impl::End::givenUp, {});
}

WebSocketChannel::State WebSocketChannel::state() const {
    return _d->state();
}

const QUrl& WebSocketChannel::url() const {
    return _d->url;
}

bool WebSocketChannel::failed() const {
    return _d->failed;
}

const QString& WebSocketChannel::errorString() const {
    return _d->error;
}

std::uint16_t WebSocketChannel::closeCode() const {
    return _d->code;
}

const std::string& WebSocketChannel::closeReason() const {
    return _d->reason;
}

bool WebSocketChannel::closedByServer() const {
    return _d->byServer;
}

}  // namespace km
