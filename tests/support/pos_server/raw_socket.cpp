/*
 * Moves bytes between a non-blocking TCP descriptor and callbacks on the Qt event loop, keeping a
 * peer's FIN apart from its reset. Incoming data is drained by the read notifier's handler;
 * outgoing data collects in `_out`, which `_flush` sends at once as far as the kernel takes it and
 * finishes when the write notifier fires. A wanted FIN goes out only when `_out` is empty. Closing
 * ends in `_closeNow`, which also asks the kernel for a last pending error.
 */
#include "raw_socket.h"

#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>

namespace km::test {

RawSocket::RawSocket(int descriptor, QObject* parent) : QObject(parent), _fd(descriptor) {
    ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) | O_NONBLOCK);
    _reader = new QSocketNotifier(qintptr(_fd), QSocketNotifier::Read, this);
    connect(_reader, &QSocketNotifier::activated, this, [this] { _onReadable(); });
    _writer = new QSocketNotifier(qintptr(_fd), QSocketNotifier::Write, this);
    // An idle socket is usually writable, so this notifier would keep firing; `_flush` turns it on
    // only while the kernel refuses bytes.
    _writer->setEnabled(false);
    connect(_writer, &QSocketNotifier::activated, this, [this] { _flush(); });
    _linger.setSingleShot(true);
    connect(&_linger, &QTimer::timeout, this, [this] { _closeNow(); });
}

RawSocket* RawSocket::connectTo(const QString& address, quint16 port, QObject* parent) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(QHostAddress(address).toIPv4Address());
    // The descriptor is still blocking here, so the call returns with the outcome; the constructor
    // makes it non-blocking afterwards.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return nullptr;
    }
    return new RawSocket(fd, parent);
}

RawSocket::~RawSocket() {
    onData = nullptr;
    onFin = onReset = onWritten = nullptr;
    _closeNow();
}

void RawSocket::write(const QByteArray& bytes) {
    if (!canWrite()) return;
    _out += bytes;
    _flush();
}

void RawSocket::setLowDelay() {
    const int on = 1;
    if (_fd >= 0) ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void RawSocket::shutdownSending() {
    if (_fd < 0 || _shutWanted) return;
    _shutWanted = true;
    _flush();
}

void RawSocket::close(std::optional<int> lingerMs) {
    if (_fd < 0) return;
    if (lingerMs) {
        if (_linger.isActive()) return;
        // Both notifiers stop, yet the descriptor stays open so that the kernel can still record a
        // reset on it for `_closeNow` to collect.
        _reader->setEnabled(false);
        _writer->setEnabled(false);
        _linger.start(*lingerMs);
    } else {
        _closeNow();
    }
}

void RawSocket::_onReadable() {
    char buffer[1 << 16];
    QByteArray got;
    bool fin = false;
    for (;;) {
        const ssize_t n = ::recv(_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            got.append(buffer, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n == 0) {
            _peerFin = fin = true;
        } else {
            _noteError(errno);
        }
        // After a FIN the descriptor stays readable, which would call this handler again and
        // again.
        _reader->setEnabled(false);
        break;
    }
    // The callbacks may close or delete this socket.
    QPointer<RawSocket> self(this);
    const bool reset = _reset;
    if (!got.isEmpty() && onData) onData(got);
    if (!self) return;
    if (reset) {
        _closeNow();
        if (onReset) onReset();
    } else if (fin && onFin) {
        // Runs even when `onData` has just closed the socket, so a handler must check `isOpen()`
        // itself.
        onFin();
    }
}

void RawSocket::_flush() {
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
        // The peer has reset the connection: nothing more goes out.
        _noteError(errno);
        _closeNow();
        if (onReset) onReset();
        return;
    }
    _writer->setEnabled(false);
    if (_shutWanted && !_sentFin) {
        ::shutdown(_fd, SHUT_WR);
        _sentFin = true;
    }
    // Comes after the FIN, so a handler sees `sentFin()` already true; it may run inside `write()`
    // or `shutdownSending()`.
    if (onWritten) onWritten();
}

void RawSocket::_noteError(int error) {
    if (error == ECONNRESET || error == EPIPE) _reset = true;
}

void RawSocket::_closeNow() {
    _linger.stop();
    if (_fd < 0) return;
    int error = 0;
    socklen_t size = sizeof error;
    // Must come before the descriptor is closed: a reset that arrived after the peer's FIN shows
    // only as this pending error.
    if (::getsockopt(_fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0) _noteError(error);
    for (QSocketNotifier* n : {_reader, _writer}) {
        n->setEnabled(false);
        // This can run inside a notifier's own signal, so the deletion waits for the event loop.
        n->deleteLater();
    }
    _reader = _writer = nullptr;
    ::close(_fd);
    _fd = -1;
    _out.clear();
}

void DescriptorServer::incomingConnection(qintptr descriptor) {
    if (accepted)
        accepted(int(descriptor));
    else
        ::close(int(descriptor));
}

}  // namespace km::test
