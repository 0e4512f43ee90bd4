/*
 * Speaks the server side of WebSocket by hand over one raw TCP connection at a time. Received
 * bytes gather in `_in`; `_onFrames` first answers the HTTP upgrade, then cuts whole frames off
 * the front, records them and passes finished messages to `onText`. Static builders turn frame
 * descriptions into bytes, which the write methods send unchanged once the upgrade is done.
 * `_settle` drives the ending: it is called again after each event that may unblock it, and flags
 * let each step happen once per connection.
 */
#include "raw_web_socket_server.h"

#include <utility>

#include <QCoreApplication>
#include <QCryptographicHash>

namespace km::test {

namespace {

constexpr int kClose = 0x8;

// The value of a header of an HTTP request, its name matched without regard to case.
QByteArray headerValue(const QByteArray& request, const QByteArray& name) {
    for (const QByteArray& line : request.split('\n')) {
        // The request line "GET /ws HTTP/1.1" has no colon and is passed over; trimming the value
        // also drops the carriage return left by the split.
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

}  // namespace

RawWebSocketServer::RawWebSocketServer(QObject* parent)
    : QObject(parent), _server(new DescriptorServer(this)) {
    _server->accepted = [this](int descriptor) { _onConnection(descriptor); };
    for (QTimer* t : {&_pieceTimer, &_holdTimer, &_finLimitTimer}) t->setSingleShot(true);
    connect(&_pieceTimer, &QTimer::timeout, this, [this] { _nextPiece(); });
    connect(&_holdTimer, &QTimer::timeout, this, [this] {
        // The hold after the close answer is over, so the server's FIN may now go out.
        _shutWanted = true;
        _settle();
    });
    connect(&_finLimitTimer, &QTimer::timeout, this, [this] {
        if (_socket) _socket->close();
    });
}

RawWebSocketServer::~RawWebSocketServer() {
    // Left to the QObject parent, the socket would outlive this object's own members, which its
    // callbacks use.
    delete _socket.data();
}

bool RawWebSocketServer::listen() {
    return _server->listen(QHostAddress(QHostAddress::LocalHost), 0);
}

quint16 RawWebSocketServer::port() const {
    return _server->serverPort();
}

QUrl RawWebSocketServer::url() const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port()));
}

std::optional<RawFrame> RawWebSocketServer::takeFrame(QByteArray& in) {
    if (in.size() < 2) return std::nullopt;
    const quint8 b0 = quint8(in[0]);
    const quint8 b1 = quint8(in[1]);
    qsizetype at = 2;
    // Lengths up to 125 stand in these seven bits; 126 and 127 announce a 2-byte or 8-byte length.
    // For example 81 FE 01 00 is a masked text frame of 256 bytes, with its key at offset 4 and
    // its payload at 8.
    std::uint64_t length = b1 & 0x7F;
    if (length == 126) {
        if (in.size() < 4) return std::nullopt;
        length = (quint8(in[2]) << 8) | quint8(in[3]);
        at = 4;
    } else if (length == 127) {
        if (in.size() < 10) return std::nullopt;
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | quint8(in[2 + i]);
        at = 10;
    }
    const bool masked = (b1 & 0x80) != 0;
    char key[4] = {0, 0, 0, 0};
    if (masked) {
        if (in.size() < at + 4) return std::nullopt;
        for (int i = 0; i < 4; ++i) key[i] = in[at + i];
        at += 4;
    }
    // Compared unsigned and before any cast, so an enormous announced length just waits for more
    // bytes. `in` is left untouched until the frame is whole, so the caller can retry after the
    // next read.
    if (std::uint64_t(in.size() - at) < length) return std::nullopt;
    RawFrame f{(b0 & 0x80) != 0, (b0 >> 4) & 7, b0 & 0xF, masked, in.mid(at, qsizetype(length))};
    for (qsizetype i = 0; i < f.payload.size(); ++i) f.payload[i] = char(f.payload[i] ^ key[i % 4]);
    in.remove(0, at + qsizetype(length));
    return f;
}

std::optional<int> RawWebSocketServer::closeCodeOf(const std::vector<RawFrame>& frames) {
    for (const RawFrame& f : frames)
        if (f.opcode == kClose)
            return f.payload.size() < 2 ? 1005 : (quint8(f.payload[0]) << 8) | quint8(f.payload[1]);
    return std::nullopt;
}

QByteArray RawWebSocketServer::frame(const Frame& f) {
    QByteArray out;
    out.append(char((f.fin ? 0x80 : 0) | ((f.rsv & 7) << 4) | (f.opcode & 0xF)));
    // The size form follows the announced length, not the real one. A length of 300 gives 126
    // followed by 01 2C.
    const std::uint64_t length = f.length.value_or(std::uint64_t(f.payload.size()));
    const char maskBit = f.mask ? char(0x80) : char(0);
    if (length < 126) {
        out.append(char(maskBit | char(length)));
    } else if (length <= 0xFFFF) {
        out.append(char(maskBit | 126));
        out.append(char(length >> 8));
        out.append(char(length & 0xFF));
    } else {
        out.append(char(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8) out.append(char((length >> shift) & 0xFF));
    }
    QByteArray payload = f.payload;
    if (f.mask) {
        // The key goes out high byte first: a mask of 0x01020304 is written as 01 02 03 04.
        const char key[4] = {char(*f.mask >> 24), char(*f.mask >> 16), char(*f.mask >> 8), char(*f.mask)};
        out.append(key, 4);
        for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = char(payload[i] ^ key[i % 4]);
    }
    return out + payload;
}

QByteArray RawWebSocketServer::close(std::optional<quint16> code, const QByteArray& reason) {
    QByteArray payload;
    if (code) {
        // Network byte order: code 1000 becomes 03 E8. A reason given without a code is dropped,
        // since the first two payload bytes are read as the code.
        payload.append(char(*code >> 8));
        payload.append(char(*code & 0xFF));
        payload += reason;
    }
    return frame({kClose, payload});
}

QByteArray RawWebSocketServer::fragmented(const QByteArray& message, int piece,
                                          const std::function<QByteArray(int)>& between) {
    QByteArray out;
    int index = 0;
    // Ten bytes cut by 4 give frames of 4, 4 and 2 bytes with opcodes 1, 0, 0, and FIN on the
    // last. The `at == 0` test lets an empty message still yield one empty final frame.
    for (qsizetype at = 0; at < message.size() || at == 0; at += piece, ++index) {
        const bool last = at + piece >= message.size();
        out += frame({index == 0 ? 0x1 : 0x0, message.mid(at, piece), last});
        if (!last && between) out += between(index);
        if (last) break;
    }
    return out;
}

bool RawWebSocketServer::write(const QByteArray& bytes) {
    if (!_writable()) return false;
    _socket->write(bytes);
    return true;
}

bool RawWebSocketServer::writeInChops(const QByteArray& bytes, int chop) {
    if (!_writable() || chop <= 0) return false;
    _socket->setLowDelay();
    // Running the event loop may end or replace the connection, so it is checked before each chop;
    // the result stays true even if the rest is not sent.
    for (qsizetype at = 0; at < bytes.size() && _writable(); at += chop) {
        _socket->write(bytes.mid(at, chop));
        QCoreApplication::processEvents();
    }
    return true;
}

bool RawWebSocketServer::writeApart(const std::vector<QByteArray>& pieces, int gapMs) {
    // A second sequence is refused while one is under way, as the two would mix.
    if (!_writable() || pieces.empty() || !_pieces.empty()) return false;
    _socket->setLowDelay();
    _pieces.assign(pieces.begin(), pieces.end());
    _gapMs = gapMs;
    _nextPiece();
    return true;
}

void RawWebSocketServer::abortConnection() {
    if (_socket) _socket->close();
}

std::vector<RawFrame> RawWebSocketServer::framesOf(int opcode) const {
    std::vector<RawFrame> out;
    for (const RawFrame& f : _frames)
        if (f.opcode == opcode) out.push_back(f);
    return out;
}

std::optional<int> RawWebSocketServer::closeReceived() const {
    return closeCodeOf(_frames);
}

QByteArray RawWebSocketServer::closeReasonReceived() const {
    const auto closes = framesOf(kClose);
    return closes.empty() ? QByteArray() : closes.front().payload.mid(2);
}

bool RawWebSocketServer::clientClosedTcp() const {
    return _socket && _socket->peerEnd() != TcpEnd::open;
}

bool RawWebSocketServer::isConnected() const {
    return _socket && _socket->isOpen() && !_socket->sentFin() && !clientClosedTcp();
}

TcpEnd RawWebSocketServer::clientTcpEnd() const {
    return _socket ? _socket->peerEnd() : TcpEnd::open;
}

bool RawWebSocketServer::ended() const {
    // The socket object is kept after its descriptor closes, so `clientTcpEnd()` can still be read
    // until the next connection replaces it.
    return _connectionCount > 0 && !(_socket && _socket->isOpen());
}

bool RawWebSocketServer::_writable() const {
    return _socket && _socket->canWrite() && _open;
}

void RawWebSocketServer::_onConnection(int descriptor) {
    // One connection at a time: the latest is the one a test speaks to.
    delete _socket.data();
    // A timer left running from the previous connection would otherwise act on the new one.
    for (QTimer* t : {&_pieceTimer, &_holdTimer, &_finLimitTimer}) t->stop();
    ++_connectionCount;
    _in.clear();
    _request.clear();
    _open = false;
    _frames.clear();
    _message.clear();
    _pieces.clear();
    _answerDue = _closeAnswered = _shutWanted = _closing = _clientClosedFirst = false;
    RawSocket* socket = new RawSocket(descriptor, this);
    _socket = socket;
    socket->onData = [this](const QByteArray& bytes) {
        _in += bytes;
        _onFrames();
    };
    socket->onFin = [this, socket] {
        // `RawSocket` reports the FIN even if the data delivered just before it made a handler
        // close the socket.
        if (socket != _socket || !socket->isOpen()) return;
        // The client has closed its side: the server closes its own once what waits has gone.
        _clientClosedFirst = !socket->sentFin();
        _finLimitTimer.stop();
        _shutWanted = true;
        _settle();
    };
    socket->onWritten = [this] { _settle(); };
}

void RawWebSocketServer::_onFrames() {
    if (!_open) {
        const int end = _in.indexOf("\r\n\r\n");
        if (end < 0) return;
        _request = _in.left(end + 4);
        // Frames that arrived together with the request stay in `_in` and are read by the loop
        // below.
        _in.remove(0, end + 4);
        const QByteArray accept = QCryptographicHash::hash(headerValue(_request, "Sec-WebSocket-Key") +
                                                               "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                           QCryptographicHash::Sha1)
                                      .toBase64();
        _socket->write(
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
            accept + "\r\n\r\n");
        _open = true;
    }
    // Whole frames only; a partial one waits for its remaining bytes.
    while (std::optional<RawFrame> f = takeFrame(_in)) {
        // Frames of each opcode are recorded, but only text and continuation frames feed
        // `_message`, so a ping between two fragments does not disturb it.
        _frames.push_back(*f);
        if (f->opcode == 0x1 || f->opcode == 0x0) {
            _message += f->payload;
            if (f->fin) {
                // Emptied before the callback, because `onText` may call `writeInChops()`, whose
                // event loop can bring further frames here.
                const QByteArray message = std::exchange(_message, {});
                if (onText) onText(message);
                if (!_socket || !_socket->isOpen()) return;
            }
        } else if (f->opcode == kClose && answersClose && !_closeAnswered) {
            _closeAnswered = true;
            _answerDue = true;
            // Only the two code bytes are echoed, not the reason; an empty close payload gets an
            // empty answer.
            _answerCode = f->payload.left(2);
            _settle();
            if (!_socket || !_socket->isOpen()) return;
        }
    }
}

void RawWebSocketServer::_nextPiece() {
    if (!_socket || !_socket->isOpen() || _pieces.empty()) return;
    const QByteArray piece = _pieces.front();
    // Removed before the write, whose `onWritten` may call `_settle` at once: with the last piece
    // gone from the queue, a waiting close answer can follow it.
    _pieces.erase(_pieces.begin());
    _socket->write(piece);
    if (!_pieces.empty())
        _pieceTimer.start(_gapMs);
    else
        _settle();
}

void RawWebSocketServer::_settle() {
    if (!_socket || !_socket->isOpen() || !_pieces.empty() || _closing) return;
    if (_answerDue) {
        // Cleared first because the write below can re-enter this method through `onWritten` and
        // would send the answer twice.
        _answerDue = false;
        _socket->write(frame({kClose, _answerCode}));
        // With 50 the FIN waits 50 ms, with 0 it follows at once, and with none it waits for the
        // client's FIN.
        if (tcpCloseAfterMs && *tcpCloseAfterMs > 0)
            _holdTimer.start(*tcpCloseAfterMs);
        else if (tcpCloseAfterMs)
            _shutWanted = true;
    }
    if (_shutWanted && !_holdTimer.isActive() && !_socket->sentFin()) {
        _socket->shutdownSending();
        if (!_socket->sentFin()) return;  // once what waits has gone
        if (!_socket->peerFin()) _finLimitTimer.start(clientFinLimitMs);
    }
    // Both sides closed: the socket stays a little, for a reset that may still come.
    if (_socket->sentFin() && _socket->peerFin()) {
        // Stops further passes while the socket lingers. A reset arriving in that time still turns
        // `clientTcpEnd()` from FIN to reset, so the result is final only once `ended()` is true.
        _closing = true;
        _finLimitTimer.stop();
        _socket->close(lingerMs);
    }
}

}  // namespace km::test
