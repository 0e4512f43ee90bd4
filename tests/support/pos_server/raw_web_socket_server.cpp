#include "raw_web_socket_server.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSocketNotifier>
#include <QTcpServer>

namespace km::test {

namespace {

constexpr int kClose = 0x8;

// The value of a header of an HTTP request, its name matched without regard to case.
QByteArray headerValue(const QByteArray& request, const QByteArray& name) {
    for (const QByteArray& line : request.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Hands each connection over as its descriptor, which the server reads and writes itself: a
// QTcpSocket would close it at the client's FIN or reset alike, before anyone could tell which.
class Acceptor : public QTcpServer {
  public:
    using QTcpServer::QTcpServer;
    std::function<void(qintptr)> accepted;

  protected:
    void incomingConnection(qintptr descriptor) override { accepted(descriptor); }
};

}  // namespace

RawWebSocketServer::RawWebSocketServer(QObject* parent) : QObject(parent) {
    auto* acceptor = new Acceptor(this);
    acceptor->accepted = [this](qintptr descriptor) { _onConnection(descriptor); };
    _server = acceptor;
    for (QTimer* t : {&_pieceTimer, &_holdTimer, &_finLimitTimer, &_lingerTimer}) t->setSingleShot(true);
    connect(&_pieceTimer, &QTimer::timeout, this, [this] { _nextPiece(); });
    connect(&_holdTimer, &QTimer::timeout, this, [this] {
        _shutWanted = true;
        _settle();
    });
    connect(&_finLimitTimer, &QTimer::timeout, this, [this] { _drop(); });
    connect(&_lingerTimer, &QTimer::timeout, this, [this] { _drop(); });
}

RawWebSocketServer::~RawWebSocketServer() {
    _drop();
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

QByteArray RawWebSocketServer::frame(const Frame& f) {
    QByteArray out;
    out.append(char((f.fin ? 0x80 : 0) | ((f.rsv & 7) << 4) | (f.opcode & 0xF)));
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
        const char key[4] = {char(*f.mask >> 24), char(*f.mask >> 16), char(*f.mask >> 8), char(*f.mask)};
        out.append(key, 4);
        for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = char(payload[i] ^ key[i % 4]);
    }
    return out + payload;
}

QByteArray RawWebSocketServer::close(std::optional<quint16> code, const QByteArray& reason) {
    QByteArray payload;
    if (code) {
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
    _send(bytes);
    return true;
}

bool RawWebSocketServer::writeInChops(const QByteArray& bytes, int chop) {
    if (!_writable() || chop <= 0) return false;
    _lowDelay();
    for (qsizetype at = 0; at < bytes.size() && _writable(); at += chop) {
        _send(bytes.mid(at, chop));
        QCoreApplication::processEvents();
    }
    return true;
}

bool RawWebSocketServer::writeApart(const std::vector<QByteArray>& pieces, int gapMs) {
    if (!_writable() || pieces.empty() || !_pieces.empty()) return false;
    _lowDelay();
    _pieces.assign(pieces.begin(), pieces.end());
    _gapMs = gapMs;
    _nextPiece();
    return true;
}

void RawWebSocketServer::abortConnection() {
    _drop();
}

std::vector<RawFrame> RawWebSocketServer::framesOf(int opcode) const {
    std::vector<RawFrame> out;
    for (const RawFrame& f : _frames)
        if (f.opcode == opcode) out.push_back(f);
    return out;
}

std::optional<int> RawWebSocketServer::closeReceived() const {
    const auto closes = framesOf(kClose);
    if (closes.empty()) return std::nullopt;
    const QByteArray& p = closes.front().payload;
    if (p.size() < 2) return 1005;
    return (quint8(p[0]) << 8) | quint8(p[1]);
}

QByteArray RawWebSocketServer::closeReasonReceived() const {
    const auto closes = framesOf(kClose);
    return closes.empty() ? QByteArray() : closes.front().payload.mid(2);
}

bool RawWebSocketServer::isConnected() const {
    return _fd >= 0 && !_sentFin && !clientClosedTcp();
}

RawWebSocketServer::TcpEnd RawWebSocketServer::clientTcpEnd() const {
    return _clientReset ? TcpEnd::reset : _clientFin ? TcpEnd::fin : TcpEnd::open;
}

bool RawWebSocketServer::_writable() const {
    return _fd >= 0 && _open && !_sentFin && !_clientReset;
}

void RawWebSocketServer::_lowDelay() {
    const int on = 1;
    ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void RawWebSocketServer::_onConnection(qintptr descriptor) {
    // One connection at a time: the latest is the one a test speaks to.
    _drop();
    ++_connectionCount;
    _fd = int(descriptor);
    ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) | O_NONBLOCK);
    _in.clear();
    _request.clear();
    _open = false;
    _frames.clear();
    _message.clear();
    _out.clear();
    _pieces.clear();
    _answerDue = _closeAnswered = _shutWanted = false;
    _sentFin = _clientFin = _clientReset = _clientClosedFirst = false;
    _reader = new QSocketNotifier(qintptr(_fd), QSocketNotifier::Read, this);
    connect(_reader, &QSocketNotifier::activated, this, [this] { _onReadable(); });
    _writer = new QSocketNotifier(qintptr(_fd), QSocketNotifier::Write, this);
    _writer->setEnabled(false);
    connect(_writer, &QSocketNotifier::activated, this, [this] { _flush(); });
}

void RawWebSocketServer::_onReadable() {
    if (_fd < 0) return;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::recv(_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            _in.append(buffer, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n == 0) {
            _clientFin = true;
            _clientClosedFirst = !_sentFin;
        } else {
            _noteError(errno);
        }
        _reader->setEnabled(false);
        break;
    }
    const bool reset = _clientReset;
    const bool fin = _clientFin;
    _onFrames();
    if (_fd < 0) return;
    if (reset) {
        _drop();
    } else if (fin) {
        // The client has closed its side: the server closes its own once what waits has gone.
        _finLimitTimer.stop();
        _shutWanted = true;
        _settle();
    }
}

void RawWebSocketServer::_onFrames() {
    if (!_open) {
        const int end = _in.indexOf("\r\n\r\n");
        if (end < 0) return;
        _request = _in.left(end + 4);
        _in.remove(0, end + 4);
        const QByteArray accept = QCryptographicHash::hash(headerValue(_request, "Sec-WebSocket-Key") +
                                                               "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                           QCryptographicHash::Sha1)
                                      .toBase64();
        _send(
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
            accept + "\r\n\r\n");
        _open = true;
    }
    // Whole frames only; a partial one waits for its remaining bytes.
    for (;;) {
        if (_in.size() < 2) return;
        const quint8 b0 = quint8(_in[0]);
        const quint8 b1 = quint8(_in[1]);
        qsizetype at = 2;
        std::uint64_t length = b1 & 0x7F;
        if (length == 126) {
            if (_in.size() < 4) return;
            length = (quint8(_in[2]) << 8) | quint8(_in[3]);
            at = 4;
        } else if (length == 127) {
            if (_in.size() < 10) return;
            length = 0;
            for (int i = 0; i < 8; ++i) length = (length << 8) | quint8(_in[2 + i]);
            at = 10;
        }
        const bool masked = (b1 & 0x80) != 0;
        char key[4] = {0, 0, 0, 0};
        if (masked) {
            if (_in.size() < at + 4) return;
            for (int i = 0; i < 4; ++i) key[i] = _in[at + i];
            at += 4;
        }
        if (std::uint64_t(_in.size() - at) < length) return;
        RawFrame f{(b0 & 0x80) != 0, (b0 >> 4) & 7, b0 & 0xF, masked, _in.mid(at, qsizetype(length))};
        for (qsizetype i = 0; i < f.payload.size(); ++i) f.payload[i] = char(f.payload[i] ^ key[i % 4]);
        _in.remove(0, at + qsizetype(length));
        _frames.push_back(f);
        if (f.opcode == 0x1 || f.opcode == 0x0) {
            _message += f.payload;
            if (f.fin) {
                const QByteArray message = std::exchange(_message, {});
                if (onText) onText(message);
                if (_fd < 0) return;
            }
        } else if (f.opcode == kClose && answersClose && !_closeAnswered) {
            _closeAnswered = true;
            _answerDue = true;
            _answerCode = f.payload.left(2);
            _settle();
            if (_fd < 0) return;
        }
    }
}

void RawWebSocketServer::_send(const QByteArray& bytes) {
    if (_fd < 0 || _sentFin) return;
    _out += bytes;
    _flush();
}

void RawWebSocketServer::_flush() {
    if (_fd < 0) return;
    while (!_out.isEmpty()) {
        const ssize_t n =
            ::send(_fd, _out.constData(), std::size_t(_out.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            _out.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            _writer->setEnabled(true);
            return;
        }
        // The client has reset the connection: nothing more goes out.
        _noteError(errno);
        _out.clear();
        _pieces.clear();
        _drop();
        return;
    }
    _writer->setEnabled(false);
    _settle();
}

void RawWebSocketServer::_nextPiece() {
    if (_fd < 0 || _pieces.empty()) return;
    _send(_pieces.front());
    if (_fd < 0) return;
    _pieces.erase(_pieces.begin());
    if (_pieces.empty()) {
        _settle();
    } else {
        _pieceTimer.start(_gapMs);
    }
}

void RawWebSocketServer::_settle() {
    if (_fd < 0 || !_pieces.empty()) return;
    if (_answerDue) {
        _answerDue = false;
        _send(frame({kClose, _answerCode}));
        if (_fd < 0) return;
        if (tcpCloseAfterMs && *tcpCloseAfterMs > 0)
            _holdTimer.start(*tcpCloseAfterMs);
        else if (tcpCloseAfterMs)
            _shutWanted = true;
    }
    if (_shutWanted && !_holdTimer.isActive() && !_sentFin && _out.isEmpty()) {
        ::shutdown(_fd, SHUT_WR);
        _sentFin = true;
        if (!_clientFin) _finLimitTimer.start(clientFinLimitMs);
    }
    // Both sides closed: the socket stays a little, for a reset that may still come.
    if (_sentFin && _clientFin && !_lingerTimer.isActive()) _lingerTimer.start(lingerMs);
}

void RawWebSocketServer::_noteError(int error) {
    if (error == ECONNRESET || error == EPIPE) _clientReset = true;
}

void RawWebSocketServer::_drop() {
    for (QTimer* t : {&_pieceTimer, &_holdTimer, &_finLimitTimer, &_lingerTimer}) t->stop();
    if (_fd < 0) return;
    // A reset that came after the client's FIN is only told by the socket's pending error.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(_fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0) _noteError(error);
    for (QSocketNotifier* n : {_reader, _writer}) {
        n->setEnabled(false);
        n->deleteLater();
    }
    _reader = _writer = nullptr;
    ::close(_fd);
    _fd = -1;
    _out.clear();
    _pieces.clear();
}

}  // namespace km::test
