#include "tcp_link.h"

#include <QDeadlineTimer>
#include <QList>
#include <QSslError>
#include <QSslSocket>
#include <QString>
#include <QTcpSocket>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include "certificate_policy.h"
#include "wait_queue.h"

namespace km {

using Kind = LinkError::Kind;

struct TcpLink::State {
    std::unique_ptr<QTcpSocket> socket;
    QSslSocket* tls = nullptr;  // the same socket when the link is encrypted
    std::string host;
    std::uint16_t port = 0;
    QByteArray received;
    // Bytes handed to the socket, and those it reports written to the system.
    qint64 queued = 0;
    qint64 written = 0;
    bool connected = false;
    bool peerClosed = false;
    bool writeShut = false;
    bool closedHere = false;
    std::optional<LinkError> failure;
    std::shared_ptr<CertificatePolicy> policy;
    bool policyAsked = false;
    bool certificateRefused = false;
    std::function<void(const QByteArray&)> observer;
    WaitQueue changed;

    ~State() {
        if (!socket) return;
        // No handler may run while the socket goes.
        QObject::disconnect(socket.get(), nullptr, nullptr, nullptr);
        socket->abort();
    }

    std::string peer() const { return host + ":" + std::to_string(port); }

    void fail(Kind kind, const std::string& message) {
        if (!failure) failure.emplace(kind, message);
    }

    void abortSocket() {
        if (socket) socket->abort();
        changed.wakeAll();
    }

    void takeFromSocket() {
        if (!socket || !socket->isOpen()) return;
        QByteArray chunk = socket->readAll();
        if (chunk.isEmpty()) return;
        if (observer) observer(chunk);
        received += chunk;
    }

    qint64 pendingBytes() const {
        if (!socket) return 0;
        return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
    }

    // Qt drops what it still holds when the peer closes or resets: these bytes never left.
    qint64 unsentBytes() const { return queued - written; }

    void onError(QAbstractSocket::SocketError error) {
        if (certificateRefused) {
            fail(Kind::Tls, "Certificato di " + peer() + " rifiutato");
            return;
        }
        const std::string detail = socket ? socket->errorString().toStdString() : std::string();
        switch (error) {
            case QAbstractSocket::RemoteHostClosedError:
                if (connected) {
                    peerClosed = true;
                } else if (tls) {
                    fail(Kind::Tls, "Connessione sicura con " + peer() + " non riuscita: " + detail);
                } else {
                    fail(Kind::Closed, peer() + " ha chiuso la connessione");
                }
                return;
            case QAbstractSocket::ConnectionRefusedError:
                fail(Kind::Refused, "Connessione a " + peer() + " rifiutata");
                return;
            case QAbstractSocket::HostNotFoundError:
                fail(Kind::HostNotFound, "Indirizzo " + host + " non trovato");
                return;
            case QAbstractSocket::SslHandshakeFailedError:
            case QAbstractSocket::SslInternalError:
            case QAbstractSocket::SslInvalidUserDataError:
                fail(Kind::Tls, "Connessione sicura con " + peer() + " non riuscita: " + detail);
                return;
            default:
                fail(Kind::Failed, "Errore di rete con " + peer() + ": " + detail);
                return;
        }
    }

    void onDisconnected() {
        takeFromSocket();
        if (!failure && connected) peerClosed = true;
        if (!failure && !connected) fail(Kind::Closed, peer() + " ha chiuso la connessione");
    }

    bool policyAccepts(const QList<QSslError>& errors) {
        policyAsked = true;
        const bool accepted = policy && policy->accepts(peer(), tls->peerCertificateChain(), errors);
        if (!accepted) certificateRefused = true;
        return accepted;
    }

    void wire() {
        QTcpSocket* s = socket.get();
        QObject::connect(s, &QAbstractSocket::connected, s, [this] {
            // A TLS link is usable once the handshake has been accepted.
            if (!tls) connected = true;
            changed.wakeAll();
        });
        QObject::connect(s, &QIODevice::readyRead, s, [this] {
            takeFromSocket();
            changed.wakeAll();
        });
        QObject::connect(s, &QIODevice::bytesWritten, s, [this](qint64 count) {
            written += count;
            changed.wakeAll();
        });
        QObject::connect(s, &QAbstractSocket::errorOccurred, s, [this](QAbstractSocket::SocketError error) {
            onError(error);
            changed.wakeAll();
        });
        QObject::connect(s, &QAbstractSocket::disconnected, s, [this] {
            onDisconnected();
            changed.wakeAll();
        });
        if (!tls) return;
        QObject::connect(tls, &QSslSocket::sslErrors, tls, [this](const QList<QSslError>& errors) {
            // Refused: the handshake then fails with the errors, and onError reports the refusal.
            if (policyAccepts(errors)) tls->ignoreSslErrors();
        });
        QObject::connect(tls, &QSslSocket::encrypted, tls, [this] {
            if (!policyAsked && !policyAccepts({})) {
                fail(Kind::Tls, "Certificato di " + peer() + " rifiutato");
                abortSocket();
                return;
            }
            connected = true;
            changed.wakeAll();
        });
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, tls, [this] { changed.wakeAll(); });
    }
};

namespace {

enum class Until { Settled, Readable, Flushed, PeerClosed };

bool holds(const TcpLink::State& s, Until until) {
    if (s.failure) return true;
    switch (until) {
        case Until::Settled:
            return s.connected;
        case Until::Readable:
            return !s.received.isEmpty() || s.peerClosed;
        case Until::Flushed:
            return s.pendingBytes() == 0 || s.peerClosed;
        case Until::PeerClosed:
            return s.peerClosed;
    }
    return true;
}

enum class Measure { Whole, SinceProgress };

// Waits until the condition holds or the link fails, only a change of the link being able to bring
// either; false when the limit passes first. A limit without progress starts again whenever bytes
// leave. The caller keeps the state alive. (Callers pass plain values only: g++ 12 destroys a
// closure made inside a co_await expression twice.)
QCoro::Task<bool> waitUntil(TcpLink::State* s, Until until, std::chrono::milliseconds limit,
                            Measure measure = Measure::Whole) {
    QDeadlineTimer deadline(limit);
    qint64 written = s->written;
    while (!holds(*s, until)) {
        if (measure == Measure::SinceProgress && s->written != written) {
            written = s->written;
            deadline.setRemainingTime(limit);
        }
        if (deadline.hasExpired()) co_return false;
        WaitQueue::Wait wait = s->changed.wait(std::chrono::milliseconds(deadline.remainingTime()));
        co_await wait;
    }
    co_return true;
}

std::string milliseconds(std::chrono::milliseconds limit) {
    return std::to_string(limit.count()) + " ms";
}

void requireOpened(const TcpLink::State& s) {
    if (!s.socket || s.closedHere) throw LinkError(Kind::NotConnected, "Nessuna connessione aperta");
}

bool shutWriteSide(qintptr descriptor) {
#ifdef _WIN32
    return ::shutdown(static_cast<SOCKET>(descriptor), SD_SEND) == 0;
#else
    return ::shutdown(static_cast<int>(descriptor), SHUT_WR) == 0;
#endif
}

}  // namespace

TcpLink::TcpLink() : _state(std::make_shared<State>()) {}

TcpLink::~TcpLink() {
    close();
}

QCoro::Task<void> TcpLink::connect(std::string host, std::uint16_t port, Limit limit) {
    auto s = _state;
    if (s->socket) throw std::logic_error("TcpLink connects once");
    s->host = std::move(host);
    s->port = port;
    s->socket = std::make_unique<QTcpSocket>();
    s->wire();
    s->socket->connectToHost(QString::fromStdString(s->host), port);
    const bool settled = co_await waitUntil(s.get(), Until::Settled, limit);
    if (!settled) {
        s->fail(Kind::ConnectTimeout, "Nessuna connessione a " + s->peer() + " entro " + milliseconds(limit));
        s->abortSocket();
    }
    if (s->failure) throw *s->failure;
}

QCoro::Task<void> TcpLink::connectTls(std::string host, std::uint16_t port, Limit limit,
                                      std::shared_ptr<CertificatePolicy> policy) {
    auto s = _state;
    if (s->socket) throw std::logic_error("TcpLink connects once");
    s->host = std::move(host);
    s->port = port;
    s->policy = std::move(policy);
    auto socket = std::make_unique<QSslSocket>();
    s->tls = socket.get();
    s->socket = std::move(socket);
    s->wire();
    s->tls->connectToHostEncrypted(QString::fromStdString(s->host), port);
    const bool settled = co_await waitUntil(s.get(), Until::Settled, limit);
    if (!settled) {
        s->fail(Kind::ConnectTimeout,
                "Nessuna connessione sicura a " + s->peer() + " entro " + milliseconds(limit));
        s->abortSocket();
    }
    if (s->failure) throw *s->failure;
}

void TcpLink::write(const QByteArray& bytes) {
    auto& s = *_state;
    requireOpened(s);
    if (s.failure) throw *s.failure;
    if (!s.connected) throw LinkError(Kind::NotConnected, "Nessuna connessione aperta con " + s.peer());
    if (s.writeShut) throw std::logic_error("TcpLink written after finish");
    if (s.peerClosed) throw LinkError(Kind::Closed, s.peer() + " ha chiuso la connessione");
    if (bytes.isEmpty()) return;
    if (s.socket->write(bytes) != bytes.size())
        throw LinkError(Kind::Failed,
                        "Errore di rete con " + s.peer() + ": " + s.socket->errorString().toStdString());
    s.queued += bytes.size();
}

QCoro::Task<void> TcpLink::flush(Limit limit) {
    auto s = _state;
    requireOpened(*s);
    const bool settled = co_await waitUntil(s.get(), Until::Flushed, limit, Measure::SinceProgress);
    if (s->failure) throw *s->failure;
    const qint64 unsent = s->unsentBytes();
    if (s->peerClosed && unsent > 0)
        throw LinkError(Kind::Closed, s->peer() + " ha chiuso la connessione con " + std::to_string(unsent) +
                                          " byte ancora da inviare");
    if (s->pendingBytes() == 0) co_return;
    if (s->peerClosed) throw LinkError(Kind::Closed, s->peer() + " ha chiuso la connessione");
    if (!settled) throw LinkError(Kind::Timeout, "Invio a " + s->peer() + " fermo da " + milliseconds(limit));
}

QCoro::Task<std::optional<QByteArray>> TcpLink::read(Limit limit) {
    auto s = _state;
    requireOpened(*s);
    co_await waitUntil(s.get(), Until::Readable, limit);
    if (!s->received.isEmpty()) co_return std::exchange(s->received, QByteArray());
    if (s->failure) throw *s->failure;
    if (s->peerClosed) throw LinkError(Kind::Closed, s->peer() + " ha chiuso la connessione");
    co_return std::nullopt;
}

void TcpLink::limitSendBuffer(int bytes) {
    auto& s = *_state;
    requireOpened(s);
    s.socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, bytes);
}

QByteArray TcpLink::takeReceived() {
    return std::exchange(_state->received, QByteArray());
}

QCoro::Task<void> TcpLink::finish(Limit limit) {
    auto s = _state;
    requireOpened(*s);
    if (s->tls) throw std::logic_error("TcpLink half-closes plain links only");
    co_await flush(limit);
    if (!s->peerClosed && !s->writeShut) {
        s->writeShut = true;
        if (!shutWriteSide(s->socket->socketDescriptor()))
            s->fail(Kind::Failed, "Errore di rete con " + s->peer() + ": chiusura dell'invio non riuscita");
    }
    // The last byte has left: from here the peer has the limit to take what is on its way and close.
    const bool settled = co_await waitUntil(s.get(), Until::PeerClosed, limit);
    if (s->failure) throw *s->failure;
    if (!settled)
        throw LinkError(Kind::Timeout,
                        s->peer() + " non ha chiuso la connessione entro " + milliseconds(limit));
}

void TcpLink::close() {
    auto& s = *_state;
    if (!s.socket || s.closedHere) return;
    s.closedHere = true;
    s.fail(Kind::NotConnected, "Connessione con " + s.peer() + " chiusa");
    s.abortSocket();
}

bool TcpLink::isConnected() const {
    return _state->connected && !_state->failure && !_state->peerClosed;
}

bool TcpLink::peerHasClosed() const {
    return _state->peerClosed;
}

std::string TcpLink::peer() const {
    return _state->peer();
}

void TcpLink::setChunkObserver(std::function<void(const QByteArray&)> observer) {
    _state->observer = std::move(observer);
}

}  // namespace km
