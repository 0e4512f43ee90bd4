/*
 * Plays a printer that speaks HTTP on loopback, with or without TLS. Each connection carries one
 * request: serve() collects it from the socket, then answer() picks a reply and sends its head and
 * body from timers. A shared Session ties these steps together. The signal handlers and timers use
 * _context as their receiver, so they end with it.
 */
#include "http_printer_emulator.h"

#include <algorithm>

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace km::test {

class HttpPrinterEmulator::Server : public QTcpServer {
  public:
    const TestIdentity* identity = nullptr;  // TLS when set

  protected:
    void incomingConnection(qintptr descriptor) override {
        if (!identity) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(identity->certificate);
        socket->setPrivateKey(identity->key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // Queued before the handshake is done. serve() waits for readyRead, which a QSslSocket
        // emits for decrypted bytes, so it needs no handling of its own for TLS.
        addPendingConnection(socket);
        socket->startServerEncryption();
    }
};

struct HttpPrinterEmulator::Session {
    // Turns null when the socket is deleted, which a timer that fires later has to check.
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool answered = false;
};

HttpPrinterEmulator::HttpPrinterEmulator()
    : _server(std::make_unique<Server>()), _context(std::make_unique<QObject>()) {}

HttpPrinterEmulator::~HttpPrinterEmulator() {
    // Goes first, which disconnects the handlers and cancels the timers, so that none of them runs
    // while the sessions are being cut.
    _context.reset();
    for (auto& session : _sessions)
        if (session->socket) {
            session->socket->disconnect();
            session->socket->abort();
        }
}

bool HttpPrinterEmulator::start() {
    QObject::connect(_server.get(), &QTcpServer::newConnection, _context.get(), [this] {
        while (QTcpSocket* socket = _server->nextPendingConnection()) serve(socket);
    });
    if (!_server->listen(QHostAddress::LocalHost, 0)) return false;
    _port = _server->serverPort();
    return true;
}

bool HttpPrinterEmulator::startTls(const TestIdentity& identity) {
    _tls = true;
    // The identity is borrowed, not copied: it must live as long as connections are accepted with
    // it. It is set before listening, so that the first connection already finds it.
    _server->identity = &identity;
    return start();
}

bool HttpPrinterEmulator::alsoListenOn(const QHostAddress& address) {
    // Needs the port from start(), as both addresses share it, and works once: a second call is
    // refused.
    if (_port == 0 || _otherServer) return false;
    _otherServer = std::make_unique<Server>();
    _otherServer->identity = _server->identity;
    QObject::connect(_otherServer.get(), &QTcpServer::newConnection, _context.get(), [this] {
        while (QTcpSocket* socket = _otherServer->nextPendingConnection()) serve(socket);
    });
    return _otherServer->listen(address, _port);
}

void HttpPrinterEmulator::useIdentity(const TestIdentity& identity) {
    // Takes effect for connections accepted from now on; those already open keep their
    // certificate.
    _server->identity = &identity;
    if (_otherServer) _otherServer->identity = &identity;
}

std::string HttpPrinterEmulator::url(const std::string& target) const {
    return std::string(_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(_port) + target;
}

namespace {

// The declared body length of a request head, 0 when none is given.
qsizetype contentLength(const QByteArray& head) {
    // Splitting at the line feed leaves a carriage return, which trimmed() removes. A value that
    // is no number gives 0 as well.
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            return line.mid(colon + 1).trimmed().toLongLong();
    }
    return 0;
}

}  // namespace

void HttpPrinterEmulator::serve(QTcpSocket* socket) {
    ++_connections;
    auto session = std::make_shared<Session>();
    session->socket = socket;
    _sessions.push_back(session);
    QObject::connect(socket, &QIODevice::readyRead, _context.get(), [this, session] {
        // Whatever comes after the first whole request is ignored, since a connection gets one
        // answer.
        if (!session->socket || session->answered) return;
        session->buffer += session->socket->readAll();
        const qsizetype headEnd = session->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        // With the blank line at 80 and a declared length of 20, the request is whole at 80 + 4 +
        // 20 = 104 bytes.
        const qsizetype total = headEnd + 4 + contentLength(session->buffer.left(headEnd));
        if (session->buffer.size() < total) return;
        session->answered = true;
        _requests.push_back(session->buffer.left(total));
        // Counts up here and down in the timers of answer(), so the maximum shows how many
        // requests were waiting at the same time.
        _mostUnanswered = std::max(_mostUnanswered, ++_unanswered);
        answer(session);
    });
}

void HttpPrinterEmulator::answer(const std::shared_ptr<Session>& session) {
    // answerFor is called even when a scripted answer then replaces its result, so it sees each
    // request.
    HttpAnswer a = answerFor ? answerFor(_requests.back()) : defaultAnswer;
    if (!_script.empty()) {
        a = std::move(_script.front());
        _script.pop_front();
    }
    // The connection stays open and the request stays counted as unanswered.
    if (a.hang) return;
    QTimer::singleShot(a.delayMs, _context.get(), [this, session, a] {
        QTcpSocket* socket = session->socket;
        // These two cases end here, so they count down now; otherwise the body's timer does it,
        // once for each request.
        if (!socket || a.closeWithoutAnswer) --_unanswered;
        if (!socket) return;
        if (a.closeWithoutAnswer) {
            socket->disconnectFromHost();
            return;
        }
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(a.status) + " " + QByteArray::fromStdString(a.reason) + "\r\n";
        for (const auto& [name, value] : a.headers)
            head += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
        QByteArray body = a.body;
        if (a.chunked) {
            head += "Transfer-Encoding: chunked\r\n";
            // Two chunks, so that the reader joins them.
            const QByteArray first = body.left(body.size() / 2);
            const QByteArray second = body.mid(body.size() / 2);
            body.clear();
            // "hello" becomes "2;x=y", "he", "3;x=y", "llo", then the closing 0 and a trailer;
            // sizes are in hexadecimal. An empty half is skipped, because a chunk of size 0 would
            // end the body early.
            for (const QByteArray& part : {first, second})
                if (!part.isEmpty()) body += QByteArray::number(part.size(), 16) + ";x=y\r\n" + part + "\r\n";
            body += "0\r\nX-Trailer: 1\r\n\r\n";
        } else if (!a.noLength) {
            head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        }
        head += "\r\n";
        socket->write(head);
        // The body has a timer of its own, so a reader can be left with the head alone for a
        // while. With noLength, the close after the body is what marks its end.
        QTimer::singleShot(a.bodyDelayMs, _context.get(), [this, session, body] {
            --_unanswered;
            if (!session->socket) return;
            session->socket->write(body);
            // Closes after the pending bytes are written, where abort() would drop them.
            session->socket->disconnectFromHost();
        });
    });
}

}  // namespace km::test
