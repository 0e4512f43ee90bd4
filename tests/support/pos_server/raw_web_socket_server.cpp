#include "raw_web_socket_server.h"

#include <utility>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>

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

}  // namespace

RawWebSocketServer::RawWebSocketServer(QObject* parent) : QObject(parent), _server(new QTcpServer(this)) {
    connect(_server, &QTcpServer::newConnection, this, &RawWebSocketServer::_onConnection);
}

RawWebSocketServer::~RawWebSocketServer() {
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
    }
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
    if (!isConnected() || !_open) return false;
    _socket->write(bytes);
    return true;
}

bool RawWebSocketServer::writeInChops(const QByteArray& bytes, int chop) {
    if (!isConnected() || !_open || chop <= 0) return false;
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    for (qsizetype at = 0; at < bytes.size() && isConnected(); at += chop) {
        _socket->write(bytes.mid(at, chop));
        _socket->flush();
        QCoreApplication::processEvents();
    }
    return true;
}

void RawWebSocketServer::abortConnection() {
    if (_socket) _socket->abort();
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
    return _socket && _socket->state() == QAbstractSocket::ConnectedState;
}

void RawWebSocketServer::_onConnection() {
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        // One connection at a time: the latest is the one a test speaks to.
        if (_socket) {
            _socket->disconnect(this);
            _socket->abort();
            _socket->deleteLater();
        }
        ++_connectionCount;
        _socket = socket;
        _in.clear();
        _request.clear();
        _open = false;
        _frames.clear();
        _message.clear();
        _clientClosedTcp = false;
        connect(socket, &QTcpSocket::readyRead, this, &RawWebSocketServer::_onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket == _socket) _clientClosedTcp = true;
        });
    }
}

void RawWebSocketServer::_onReadyRead() {
    if (!_socket) return;
    _in += _socket->readAll();
    if (!_open) {
        const int end = _in.indexOf("\r\n\r\n");
        if (end < 0) return;
        _request = _in.left(end + 4);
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
                if (!_socket) return;
            }
        } else if (f.opcode == kClose && answersClose) {
            _socket->write(frame({kClose, f.payload.left(2)}));
            _socket->disconnectFromHost();
            return;
        }
    }
}

}  // namespace km::test
