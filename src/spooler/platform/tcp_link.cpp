#include "tcp_link.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QList>
#include <QSocketNotifier>
#include <QSslError>
#include <QSslSocket>
#include <QString>
#include <QTcpSocket>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif
#ifdef __linux__
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "certificate_policy.h"
#include "foundation/logger.h"
#include "wait_queue.h"

namespace km {

using Kind = LinkError::Kind;

namespace {

// The most bytes any link has kept unread at once.
qsizetype gMostKept = 0;

// How a peer ended a connection, as the system tells it.
struct PeerEnd {
    bool broken = false;  // reset, or failed
    qint64 untaken = 0;   // bytes sent that the peer never acknowledged
};

// The system keeps the socket's state after the peer has ended, on a descriptor of the socket that
// is still open. finSent: this side has shut its sending side.
PeerEnd peerEndOf([[maybe_unused]] int descriptor, [[maybe_unused]] bool finSent) {
    PeerEnd end;
#ifdef __linux__
    if (descriptor < 0) return end;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) end.broken = true;
    // Qt has taken the pending error when it read the reset. An orderly end keeps the connection
    // half open (CLOSE_WAIT) until this side closes too: closed before this side has sent its
    // end, it was reset.
    tcp_info info{};
    length = sizeof info;
    if (!finSent && ::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
        info.tcpi_state == TCP_CLOSE)
        end.broken = true;
    // The send queue holds what the peer has not acknowledged, and the end of sending itself.
    int queued = 0;
    if (!end.broken && ::ioctl(descriptor, SIOCOUTQ, &queued) == 0)
        end.untaken = std::max(0, queued - (finSent ? 1 : 0));
#endif
    return end;
}

// A descriptor of the same socket, or -1 where the system cannot tell a peer's end by it.
int ownDescriptorOf([[maybe_unused]] qintptr descriptor) {
#ifdef __linux__
    if (descriptor >= 0) return ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
#endif
    return -1;
}

void closeDescriptor([[maybe_unused]] int& descriptor) {
#ifdef __linux__
    if (descriptor >= 0) ::close(descriptor);
#endif
    descriptor = -1;
}

}  // namespace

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
    // How the peer ended: reset (or failed), and with how many bytes it had not acknowledged.
    bool peerBroke = false;
    qint64 untaken = 0;
    // The link's own descriptor of a plain socket (where the system tells a peer's end by it): it
    // outlives Qt's, which Qt closes as soon as the peer ends, and carries the end of a half-close
    // once Qt has let go of the socket.
    int own = -1;
    std::unique_ptr<QSocketNotifier> ownReader;
    // What arrives is dropped, or kept up to a limit.
    bool dropping = false;
    std::optional<qsizetype> keepLimit;
    qsizetype mostKept = 0;
    std::optional<LinkError> failure;
    std::shared_ptr<CertificatePolicy> policy;
    bool policyAsked = false;
    bool certificateRefused = false;
    std::function<void(const QByteArray&)> observer;
    WaitQueue changed;

    ~State() {
        ownReader.reset();
        closeDescriptor(own);
        if (!socket) return;
        // No handler may run while the socket goes.
        QObject::disconnect(socket.get(), nullptr, nullptr, nullptr);
        socket->abort();
    }

    // The peer as the certificate policy knows it.
    std::string peer() const { return host + ":" + std::to_string(port); }
    // The peer as messages name it: the host comes from the configuration a server sends.
    std::string shownPeer() const { return logExcerpt(host) + ":" + std::to_string(port); }

    void fail(Kind kind, const std::string& message) {
        if (!failure) failure.emplace(kind, message);
    }

    void abortSocket() {
        ownReader.reset();
        closeDescriptor(own);
        if (socket) socket->abort();
        changed.wakeAll();
    }

    void takeFromSocket() {
        if (!socket || !socket->isOpen()) return;
        QByteArray chunk = socket->readAll();
        if (chunk.isEmpty() || dropping) return;
        if (observer) observer(chunk);
        if (keepLimit && received.size() + chunk.size() > *keepLimit) {
            fail(Kind::TooLarge, shownPeer() + " ha inviato più di " + std::to_string(*keepLimit) +
                                     " byte senza che fossero letti");
            received = QByteArray();
            abortSocket();
            return;
        }
        received += chunk;
        mostKept = std::max(mostKept, received.size());
        gMostKept = std::max(gMostKept, received.size());
    }

    // Qt reads no more than this at a time, so that what it holds before the link takes it is
    // bounded too.
    static constexpr qsizetype kReadChunk = 64 * 1024;
    void boundReading() {
        if (socket) socket->setReadBufferSize(kReadChunk);
    }

    // The peer has ended the connection: how, from the socket itself.
    void notePeerEnd() {
        if (peerClosed) return;
        peerClosed = true;
        const PeerEnd end = peerEndOf(own, writeShut);
        peerBroke = end.broken;
        untaken = end.untaken;
    }

    // Qt lets go of the socket; from here the link reads on its own descriptor, so that the end of
    // the connection, a reset too, reaches it and nobody else. What arrives is dropped. False
    // where the link has no descriptor of its own.
    bool handOver() {
        if (own < 0 || !socket) return false;
        QObject::disconnect(socket.get(), nullptr, nullptr, nullptr);
        socket->abort();
        ownReader = std::make_unique<QSocketNotifier>(qintptr(own), QSocketNotifier::Read);
        QObject::connect(ownReader.get(), &QSocketNotifier::activated, ownReader.get(),
                         [this] { readOwn(); });
        return true;
    }

    void readOwn() {
#ifdef __linux__
        char dropped[16 * 1024];
        for (;;) {
            const ssize_t n = ::recv(own, dropped, sizeof dropped, MSG_DONTWAIT);
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            ownReader->setEnabled(false);
            if (n == 0) {
                notePeerEnd();
            } else {
                peerClosed = true;
                peerBroke = true;
            }
            changed.wakeAll();
            return;
        }
#endif
    }

    qint64 pendingBytes() const {
        if (!socket) return 0;
        return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
    }

    // Qt drops what it still holds when the peer closes or resets: these bytes never left.
    qint64 unsentBytes() const {
        return queued - written;
    }

    // The bytes the system still holds for the peer (not sent yet, or sent and not acknowledged),
    // on the link's own descriptor; none where the system does not tell.
    std::optional<qint64> heldBySystem() const {
#ifdef __linux__
        int held = 0;
        if (own >= 0 && ::ioctl(own, SIOCOUTQ, &held) == 0) return qint64(held);
#endif
        return std::nullopt;
    }

    void onError(QAbstractSocket::SocketError error) {
        if (certificateRefused) {
            fail(Kind::Tls, "Certificato di " + shownPeer() + " rifiutato");
            return;
        }
        const std::string detail = socket ? socket->errorString().toStdString() : std::string();
        switch (error) {
            case QAbstractSocket::RemoteHostClosedError:
                if (connected) {
                    notePeerEnd();
                } else if (tls) {
                    fail(Kind::Tls, "Connessione sicura con " + shownPeer() + " non riuscita: " + detail);
                } else {
                    fail(Kind::Closed, shownPeer() + " ha chiuso la connessione");
                }
                return;
            case QAbstractSocket::ConnectionRefusedError:
                fail(Kind::Refused, "Connessione a " + shownPeer() + " rifiutata");
                return;
            case QAbstractSocket::HostNotFoundError:
                fail(Kind::HostNotFound, "Indirizzo " + logExcerpt(host) + " non trovato");
                return;
            case QAbstractSocket::SslHandshakeFailedError:
            case QAbstractSocket::SslInternalError:
            case QAbstractSocket::SslInvalidUserDataError:
                fail(Kind::Tls, "Connessione sicura con " + shownPeer() + " non riuscita: " + detail);
                return;
            default:
                fail(Kind::Failed, "Errore di rete con " + shownPeer() + ": " + detail);
                return;
        }
    }

    void onDisconnected() {
        takeFromSocket();
        if (!failure && connected) notePeerEnd();
        if (!failure && !connected) fail(Kind::Closed, shownPeer() + " ha chiuso la connessione");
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
            if (!tls) {
                connected = true;
                own = ownDescriptorOf(socket->socketDescriptor());
            }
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
                fail(Kind::Tls, "Certificato di " + shownPeer() + " rifiutato");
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

// Whole: the limit counts from the start. SinceProgress: it starts again whenever bytes leave the
// program, and whenever the peer acknowledges bytes that the system held for it, which the system
// tells only when asked, so it is asked every so often.
enum class Measure { Whole, SinceProgress };

// How often the system is asked what the peer has acknowledged: a small part of the limit.
std::chrono::milliseconds acknowledgementPoll(std::chrono::milliseconds limit) {
    return std::clamp(limit / 8, std::chrono::milliseconds(1), std::chrono::milliseconds(50));
}

// Waits until the condition holds or the link fails, only a change of the link being able to bring
// either; false when the limit passes first. The caller keeps the state alive. (Callers pass plain
// values only: g++ 12 destroys a closure made inside a co_await expression twice.)
QCoro::Task<bool> waitUntil(TcpLink::State* s, Until until, std::chrono::milliseconds limit,
                            Measure measure = Measure::Whole) {
    QDeadlineTimer deadline(limit);
    qint64 written = s->written;
    const bool sinceProgress = measure == Measure::SinceProgress;
    std::optional<qint64> held = sinceProgress ? s->heldBySystem() : std::nullopt;
    while (!holds(*s, until)) {
        if (sinceProgress && s->written != written) {
            written = s->written;
            deadline.setRemainingTime(limit);
        }
        if (sinceProgress) {
            const std::optional<qint64> now = s->heldBySystem();
            if (now && held && *now < *held) deadline.setRemainingTime(limit);
            held = now;
        }
        if (deadline.hasExpired()) co_return false;
        std::chrono::milliseconds next(deadline.remainingTime());
        if (sinceProgress && held) next = std::min(next, acknowledgementPoll(limit));
        WaitQueue::Wait wait = s->changed.wait(next);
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

QCoro::Task<void> TcpLink::connect(std::string host, std::uint16_t port, Limit limit, std::string address) {
    auto s = _state;
    if (s->socket) throw std::logic_error("TcpLink connects once");
    s->host = std::move(host);
    s->port = port;
    s->socket = std::make_unique<QTcpSocket>();
    s->wire();
    s->socket->connectToHost(QString::fromStdString(address.empty() ? s->host : address), port);
    const bool settled = co_await waitUntil(s.get(), Until::Settled, limit);
    if (!settled) {
        s->fail(Kind::ConnectTimeout,
                "Nessuna connessione a " + s->shownPeer() + " entro " + milliseconds(limit));
        s->abortSocket();
    }
    if (s->failure) throw *s->failure;
}

QCoro::Task<void> TcpLink::connectTls(std::string host, std::uint16_t port, Limit limit,
                                      std::shared_ptr<CertificatePolicy> policy, std::string address) {
    auto s = _state;
    if (s->socket) throw std::logic_error("TcpLink connects once");
    s->host = std::move(host);
    s->port = port;
    s->policy = std::move(policy);
    auto socket = std::make_unique<QSslSocket>();
    s->tls = socket.get();
    s->socket = std::move(socket);
    s->wire();
    const QString name = QString::fromStdString(s->host);
    if (address.empty())
        s->tls->connectToHostEncrypted(name, port);
    else
        s->tls->connectToHostEncrypted(QString::fromStdString(address), port, name);
    const bool settled = co_await waitUntil(s.get(), Until::Settled, limit);
    if (!settled) {
        s->fail(Kind::ConnectTimeout,
                "Nessuna connessione sicura a " + s->shownPeer() + " entro " + milliseconds(limit));
        s->abortSocket();
    }
    if (s->failure) throw *s->failure;
}

void TcpLink::write(const QByteArray& bytes) {
    auto& s = *_state;
    requireOpened(s);
    if (s.failure) throw *s.failure;
    if (!s.connected) throw LinkError(Kind::NotConnected, "Nessuna connessione aperta con " + s.shownPeer());
    if (s.writeShut) throw std::logic_error("TcpLink written after finish");
    if (s.peerClosed) throw LinkError(Kind::Closed, s.shownPeer() + " ha chiuso la connessione");
    if (bytes.isEmpty()) return;
    if (s.socket->write(bytes) != bytes.size())
        throw LinkError(Kind::Failed,
                        "Errore di rete con " + s.shownPeer() + ": " + s.socket->errorString().toStdString());
    s.queued += bytes.size();
}

QCoro::Task<void> TcpLink::flush(Limit limit) {
    auto s = _state;
    requireOpened(*s);
    // Bytes wait in the program while the system's queue is full: the peer taking what the system
    // holds for it is progress too.
    const bool settled = co_await waitUntil(s.get(), Until::Flushed, limit, Measure::SinceProgress);
    if (s->failure) throw *s->failure;
    const qint64 unsent = s->unsentBytes();
    if (s->peerClosed && unsent > 0)
        throw LinkError(Kind::Closed, s->shownPeer() + " ha chiuso la connessione con " +
                                          std::to_string(unsent) + " byte ancora da inviare");
    if (s->pendingBytes() == 0) co_return;
    if (s->peerClosed) throw LinkError(Kind::Closed, s->shownPeer() + " ha chiuso la connessione");
    if (!settled)
        throw LinkError(Kind::Timeout, "Invio a " + s->shownPeer() + " fermo da " + milliseconds(limit));
}

QCoro::Task<std::optional<QByteArray>> TcpLink::read(Limit limit) {
    auto s = _state;
    requireOpened(*s);
    co_await waitUntil(s.get(), Until::Readable, limit);
    if (!s->received.isEmpty()) co_return std::exchange(s->received, QByteArray());
    if (s->failure) throw *s->failure;
    if (s->peerClosed) throw LinkError(Kind::Closed, s->shownPeer() + " ha chiuso la connessione");
    co_return std::nullopt;
}

void TcpLink::dropReceived() {
    auto& s = *_state;
    requireOpened(s);
    s.dropping = true;
    s.received = QByteArray();
    s.boundReading();
}

void TcpLink::keepAtMost(qsizetype bytes) {
    auto& s = *_state;
    requireOpened(s);
    s.keepLimit = bytes;
    s.boundReading();
}

qsizetype TcpLink::mostKept() const {
    return _state->mostKept;
}

qsizetype TcpLink::mostKeptByAnyLink() {
    return gMostKept;
}

void TcpLink::resetMostKeptByAnyLinkForTests() {
    gMostKept = 0;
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
        const qintptr descriptor = s->handOver() ? s->own : s->socket->socketDescriptor();
        if (!shutWriteSide(descriptor))
            s->fail(Kind::Failed,
                    "Errore di rete con " + s->shownPeer() + ": chiusura dell'invio non riuscita");
    }
    // The last byte has left the program: the peer has the limit to take what the system still
    // holds for it and close, the limit starting again whenever it acknowledges bytes.
    const bool settled = co_await waitUntil(s.get(), Until::PeerClosed, limit, Measure::SinceProgress);
    if (s->failure) throw *s->failure;
    if (!settled)
        throw LinkError(Kind::Timeout,
                        s->shownPeer() + " non ha chiuso la connessione entro " + milliseconds(limit));
    if (s->peerBroke) throw LinkError(Kind::Closed, s->shownPeer() + " ha interrotto la connessione");
    if (s->untaken > 0)
        throw LinkError(Kind::Closed, s->shownPeer() + " ha chiuso la connessione con " +
                                          std::to_string(s->untaken) + " byte non ricevuti");
}

void TcpLink::close() {
    auto& s = *_state;
    if (!s.socket || s.closedHere) return;
    s.closedHere = true;
    s.fail(Kind::NotConnected, "Connessione con " + s.shownPeer() + " chiusa");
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
