/*
 * Plays a TCP device on loopback, at a port that the kernel picks, whose way of accepting,
 * reading, answering and closing is set through a mode and byte limits. start() opens the
 * listener, and accept() gives each connection an index that serves in the per-connection vectors.
 * Ordinary connections run on QTcpSocket signals; silent, slow and chattering ones run on a
 * duplicated descriptor with notifiers or a timer. These handlers hang on _context and need a
 * running event loop. In answer mode the bytes go on to onBytes(), where the two emulators at the
 * end match requests and reply through send().
 */
#include "tcp_emulator.h"

#include <cerrno>
#include <utility>
#include <vector>

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "event_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace km::test {

namespace {

constexpr qsizetype kChatterPiece = 64 * 1024;

// Closes so that the peer gets a reset instead of an orderly end.
void resetAndClose(int fd) {
    const linger abortive{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(fd);
}

}  // namespace

TcpEmulator::TcpEmulator() : _context(std::make_unique<QObject>()) {}

TcpEmulator::~TcpEmulator() {
    _context.reset();  // no handler runs from here on
    // The notifiers on these descriptors went with _context, so none is left watching a number
    // that is closed here.
    for (int fd : _takenDescriptors)
        if (fd >= 0) ::close(fd);
    if (_queueFiller >= 0) ::close(_queueFiller);
    if (_fullListener >= 0) ::close(_fullListener);
    // accept() took the sockets from their server, so they are deleted here. Entries are empty for
    // connections that were taken over or reset.
    for (auto& socket : _sockets)
        if (socket) {
            socket->disconnect();
            socket->abort();
            delete socket.data();
        }
}

bool TcpEmulator::start(Mode mode) {
    _mode = mode;
    if (mode == Mode::NotListening) {
        // A bound socket that does not listen keeps the port ours, and connecting to it is refused.
        _portHolder = std::make_unique<QTcpSocket>();
        if (!_portHolder->bind(QHostAddress::LocalHost, 0)) return false;
        _port = _portHolder->localPort();
        return true;
    }
    if (mode == Mode::NeverAccept) {
        // A listening socket whose queue holds one connection that is never accepted: the kernel
        // drops further connection requests, so they are never answered.
        _fullListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (_fullListener < 0 || ::bind(_fullListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(_fullListener, 0) != 0 ||
            ::getsockname(_fullListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        _port = ntohs(address.sin_port);
        // The kernel completes this handshake without accept(), so the blocking connect returns
        // and the one place in the queue is taken.
        _queueFiller = ::socket(AF_INET, SOCK_STREAM, 0);
        return _queueFiller >= 0 &&
               ::connect(_queueFiller, reinterpret_cast<sockaddr*>(&address), length) == 0;
    }
    _server = std::make_unique<QTcpServer>();
    QObject::connect(_server.get(), &QTcpServer::newConnection, _context.get(), [this] { accept(*_server); });
    if (!_server->listen(QHostAddress::LocalHost, 0)) return false;
    _port = _server->serverPort();
    if (slowReading && slowReading->receiveBuffer) {
        // Accepted connections inherit the small buffer, and their window is small from the start.
        const int size = *slowReading->receiveBuffer;
        ::setsockopt(int(_server->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    return true;
}

bool TcpEmulator::alsoListenOn(const QHostAddress& address) {
    // False before start() and in the NotListening and NeverAccept modes, which have no
    // QTcpServer. One extra address is the limit.
    if (!_server || _otherServer) return false;
    _otherServer = std::make_unique<QTcpServer>();
    QObject::connect(_otherServer.get(), &QTcpServer::newConnection, _context.get(),
                     [this] { accept(*_otherServer); });
    if (!_otherServer->listen(address, _port)) return false;
    if (slowReading && slowReading->receiveBuffer) {
        const int size = *slowReading->receiveBuffer;
        ::setsockopt(int(_otherServer->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    return true;
}

// _chunks numbers the arrivals over all connections from 1, which leaves 0 to mean that nothing
// arrived. Chunks from A, B, A give A the span 1 to 3 and B the span 2 to 2.
void TcpEmulator::noteChunk(std::size_t index) {
    Connection& c = _connections[index];
    c.lastChunk = ++_chunks;
    if (c.firstChunk == 0) c.firstChunk = c.lastChunk;
}

// Finds how many spans from first to last chunk overlap. The overlap can only rise where a span
// begins, so trying each first chunk finds the maximum. Spans 1 to 3 and 2 to 2 give 2; spans 1 to
// 1 and 2 to 2 give 1.
std::size_t TcpEmulator::mostTalkingAtOnce() const {
    std::size_t most = 0;
    for (const Connection& one : _connections) {
        if (one.firstChunk == 0) continue;
        std::size_t now = 0;
        for (const Connection& other : _connections)
            if (other.firstChunk != 0 && other.firstChunk <= one.firstChunk &&
                one.firstChunk <= other.lastChunk)
                ++now;
        most = std::max(most, now);
    }
    return most;
}

// The first case that fits decides how a connection is served, so slow reading goes before
// chatter. Both options have to be set before the client connects.
void TcpEmulator::accept(QTcpServer& server) {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        // The server would otherwise delete the socket along with itself; from here on the
        // emulator owns it.
        socket->setParent(nullptr);
        const std::size_t index = _connections.size();
        _connections.push_back({});
        _sockets.emplace_back(socket);
        if (_mode == Mode::CloseAtOnce) {
            _connections[index].closed = true;
            socket->disconnectFromHost();
            continue;
        }
        if (_mode == Mode::Silent) {
            keepSilently(index, socket);
            continue;
        }
        if (slowReading) {
            readSlowly(index, socket);
            continue;
        }
        if (chatterBytes > 0) {
            chatter(index, socket);
            continue;
        }
        QObject::connect(socket, &QTcpSocket::readyRead, _context.get(), [this, index, socket] {
            const QByteArray chunk = socket->readAll();
            _connections[index].received += chunk;
            if (!chunk.isEmpty()) noteChunk(index);
            // The hook comes before the limits, so a reply written here still goes out when
            // closeAfterBytes is reached; a reset drops what is unsent.
            if (_mode == Mode::Answer) onBytes(index, chunk);
            const std::size_t count = std::size_t(_connections[index].received.size());
            if (resetAfterBytes && count >= *resetAfterBytes) {
                _connections[index].closed = true;
                // With the entry empty, send(), closeConnection() and the destructor pass this
                // connection by.
                _sockets[index] = nullptr;
                socket->disconnect();
                const linger abortive{1, 0};
                ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive,
                             sizeof abortive);
                socket->abort();
                // The socket's own signal is still running this handler, so deletion waits for the
                // event loop.
                socket->deleteLater();
                return;
            }
            if (closeAfterBytes && count >= *closeAfterBytes) closeConnection(index);
        });
        QObject::connect(socket, &QTcpSocket::readChannelFinished, _context.get(), [this, index] {
            _connections[index].clientFinished = true;
            // A device closes its side once the client has said all it had to say.
            if (_mode != Mode::Silent && _connections[index].chatterLeft == 0) closeConnection(index);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, _context.get(), [this, index] {
            _connections[index].clientFinished = true;
            _connections[index].closed = true;
        });
        if (_mode == Mode::Answer) onAccepted(index);
    }
}

void TcpEmulator::chatter(std::size_t index, QTcpSocket* socket) {
    // Qt would close the connection at the client's end of sending, before the talk is over.
    const int fd = takeOver(index, socket);
    if (fd < 0) return;
    _connections[index].chatterLeft = chatterBytes;
    auto* reader = new QSocketNotifier(fd, QSocketNotifier::Read, _context.get());
    auto* writer = new QSocketNotifier(fd, QSocketNotifier::Write, _context.get());
    // Sending and the client's end can finish in either order; both handlers call this, and the
    // later one closes. The notifiers go off first, as they must not watch a closed descriptor.
    const auto closeWhenDone = [this, index, reader, writer] {
        if (_connections[index].chatterLeft > 0 || !_connections[index].clientFinished) return;
        reader->setEnabled(false);
        writer->setEnabled(false);
        closeTaken(index, After::Close);
    };
    QObject::connect(reader, &QSocketNotifier::activated, _context.get(),
                     [this, index, fd, reader, closeWhenDone] {
                         char buffer[16 * 1024];
                         ssize_t n;
                         while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                             _connections[index].received.append(buffer, n);
                             noteChunk(index);
                         }
                         if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                             _connections[index].clientFinished = true;
                             reader->setEnabled(false);
                             closeWhenDone();
                         }
                     });
    QObject::connect(
        writer, &QSocketNotifier::activated, _context.get(), [this, index, fd, writer, closeWhenDone] {
            static const QByteArray piece(qsizetype(kChatterPiece), 'z');
            // A reference for this call alone: accept() can grow the vector later, which is why
            // the lambdas hold the index.
            std::size_t& left = _connections[index].chatterLeft;
            while (left > 0) {
                // With 100000 bytes left the first call offers 65536 and, if all were taken, the
                // next 34464. MSG_NOSIGNAL makes a write to a client that has gone an error
                // instead of a SIGPIPE, which would end the process.
                const ssize_t n =
                    ::send(fd, piece.constData(), std::min<std::size_t>(left, piece.size()), MSG_NOSIGNAL);
                if (n <= 0) {
                    // Full for now, or the client has gone.
                    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) left = 0;
                    break;
                }
                left -= std::size_t(n);
            }
            if (left > 0) return;
            writer->setEnabled(false);
            closeWhenDone();
        });
}

// The smallest of the limits that are set, or none: closeAfterBytes 500 with resetAfterBytes 200
// gives 200.
std::optional<std::size_t> TcpEmulator::goesAfter() const {
    std::optional<std::size_t> first;
    for (const auto& after : {closeAfterBytes, resetAfterBytes, endSendingAfterBytes})
        if (after && (!first || *after < *first)) first = after;
    return first;
}

// Moves the connection from Qt to a descriptor that the emulator closes itself. It has to happen
// at accept, since bytes that Qt had already read into its own buffer would be lost. Returns -1
// when the descriptor could not be duplicated, and callers then leave the connection alone.
int TcpEmulator::takeOver(std::size_t index, QTcpSocket* socket) {
    const int fd = ::dup(int(socket->socketDescriptor()));
    _sockets[index] = nullptr;
    socket->abort();
    delete socket;
    if (_takenDescriptors.size() <= index) _takenDescriptors.resize(index + 1, -1);
    _takenDescriptors[index] = fd;
    // The read and write loops stop on EAGAIN; on a blocking descriptor they would hang the event
    // loop.
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Records the bytes and says what the total now calls for. When several limits are reached
// together, reset wins over close, and close over ending to send. A count of 0 just tests the
// total again.
TcpEmulator::After TcpEmulator::received(std::size_t index, const char* bytes, std::size_t count) {
    _connections[index].received.append(bytes, qsizetype(count));
    if (count > 0) noteChunk(index);
    const std::size_t total = std::size_t(_connections[index].received.size());
    if (resetAfterBytes && total >= *resetAfterBytes) return After::Reset;
    if (closeAfterBytes && total >= *closeAfterBytes) return After::Close;
    if (endSendingAfterBytes && total >= *endSendingAfterBytes) return After::EndSending;
    return After::More;
}

void TcpEmulator::closeTaken(std::size_t index, After how) {
    if (how == After::EndSending) {
        // The descriptor stays open, with what it did not read, until the emulator goes.
        if (_takenDescriptors[index] >= 0) ::shutdown(_takenDescriptors[index], SHUT_WR);
        _connections[index].closed = true;
        return;
    }
    // Taking the number out makes a second call do nothing and keeps the destructor from closing
    // it again.
    const int fd = std::exchange(_takenDescriptors[index], -1);
    if (fd < 0) return;
    if (how == After::Reset)
        resetAndClose(fd);
    else
        ::close(fd);
    _connections[index].closed = true;
}

void TcpEmulator::keepSilently(std::size_t index, QTcpSocket* socket) {
    // A silent device keeps the connection open also after the client has shut its sending side.
    const int fd = takeOver(index, socket);
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, _context.get());
    QObject::connect(notifier, &QSocketNotifier::activated, _context.get(), [this, index, fd, notifier] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                const After after = received(index, buffer, std::size_t(n));
                if (after == After::More) continue;
                notifier->setEnabled(false);
                closeTaken(index, after);
                return;
            }
            // After the client's end the descriptor stays readable, so the notifier would keep
            // firing. The connection itself stays open and is not marked closed.
            if (n == 0) {
                _connections[index].clientFinished = true;
                notifier->setEnabled(false);
            }
            return;
        }
    });
}

// Each tick takes at most bytesPerTick bytes from the kernel, so unread data fills the receive
// buffer and TCP makes the client wait.
void TcpEmulator::readSlowly(std::size_t index, QTcpSocket* socket) {
    const int fd = takeOver(index, socket);
    if (fd < 0) return;
    if (slowReading->receiveBuffer) {
        const int size = *slowReading->receiveBuffer;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    auto* timer = new QTimer(_context.get());
    QObject::connect(timer, &QTimer::timeout, _context.get(), [this, index, fd, timer] {
        std::size_t room = slowReading->bytesPerTick;
        const std::size_t got = std::size_t(_connections[index].received.size());
        // Not a byte beyond the point where the device goes, or stops: the rest stays unread.
        if (const auto last = goesAfter()) room = std::min(room, *last - std::min(*last, got));
        // With bytesPerTick 100, stopsAfterBytes 250 and 200 bytes received, room becomes 50; from
        // the next tick on it is 0 and nothing is read. The inner min keeps the unsigned
        // subtraction from wrapping.
        if (const auto stops = slowReading->stopsAfterBytes) {
            room = std::min(room, *stops - std::min(*stops, got));
            if (room == 0) return;
        }
        std::vector<char> buffer(room);
        std::size_t taken = 0;
        bool finished = false;
        while (taken < buffer.size()) {
            const ssize_t n = ::recv(fd, buffer.data() + taken, buffer.size() - taken, 0);
            if (n > 0) {
                taken += std::size_t(n);
                continue;
            }
            // Nothing more for now, or the client has finished (or gone).
            finished = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        // Called also with 0 bytes: a limit of 0 leaves no room, and this call reports it as
        // reached on the first tick.
        const After after = received(index, buffer.data(), taken);
        if (after == After::More && !finished) return;
        if (finished) _connections[index].clientFinished = true;
        // The device has everything, or gives up: it closes.
        timer->stop();
        closeTaken(index, after == After::More ? After::Close : after);
    });
    timer->start(slowReading->tickMs);
}

void TcpEmulator::send(std::size_t index, const QByteArray& bytes) {
    if (index < _sockets.size() && _sockets[index] && !bytes.isEmpty()) _sockets[index]->write(bytes);
}

// Marks the connection closed at once, while disconnectFromHost() first lets Qt write out what is
// still buffered.
void TcpEmulator::closeConnection(std::size_t index) {
    if (index >= _sockets.size() || !_sockets[index]) return;
    _connections[index].closed = true;
    _sockets[index]->disconnectFromHost();
}

void TcpEmulator::later(int ms, std::function<void()> action) {
    QTimer::singleShot(ms, _context.get(), std::move(action));
}

QByteArray TcpEmulator::allReceived() const {
    QByteArray all;
    for (const auto& c : _connections) all += c.received;
    return all;
}

bool TcpEmulator::waitForClosedConnections(std::size_t count, int limitMs) const {
    return spinUntil(
        [&] {
            std::size_t closed = 0;
            for (const auto& c : _connections) closed += c.closed ? 1 : 0;
            return closed >= count;
        },
        std::chrono::milliseconds(limitMs));
}

// The request has to hold at least one byte, since onBytes() moves on by removing what it matched.
void RawPrinterEmulator::setReply(const QByteArray& request, const QByteArray& reply) {
    _replies.emplace_back(request, reply);
}

void RawPrinterEmulator::onBytes(std::size_t index, const QByteArray& chunk) {
    if (_unmatched.size() <= index) _unmatched.resize(index + 1);
    QByteArray& pending = _unmatched[index];
    pending += chunk;
    // Answers the requests in the order they stand in the received bytes.
    for (;;) {
        qsizetype best = -1;
        const std::pair<QByteArray, QByteArray>* found = nullptr;
        for (const auto& r : _replies) {
            const qsizetype at = pending.indexOf(r.first);
            // The earliest match wins, and at the same place the rule set first. With rules for
            // "AB" and "C", the bytes "xCAB" match "C" at 1; after "xC" is removed, "AB" matches
            // at 0.
            if (at >= 0 && (best < 0 || at < best)) {
                best = at;
                found = &r;
            }
        }
        if (!found) break;
        send(index, found->second);
        pending.remove(0, best + found->first.size());
    }
}

void DitronLineEmulator::reply(const QByteArray& prefix, std::vector<QByteArray> replies, int lateMs) {
    _rules.push_back({prefix, std::move(replies), lateMs});
}

// The first rule whose prefix fits decides, so a longer prefix has to be added before a shorter
// one that it starts with. A rule without replies keeps silent, since queueReply() drops empty
// bytes.
DitronLineEmulator::Answer DitronLineEmulator::answerFor(const QByteArray& line) {
    for (auto& rule : _rules) {
        if (!line.startsWith(rule.prefix)) continue;
        if (rule.replies.empty()) return {};
        // The last reply repeats: with two replies, used 0, 1 and 2 give the turns 0, 1 and 1.
        const std::size_t turn = std::min(rule.used, rule.replies.size() - 1);
        ++rule.used;
        return {rule.replies[turn], rule.lateMs};
    }
    return {defaultReply};
}

void DitronLineEmulator::onAccepted(std::size_t index) {
    send(index, greeting);
}

void DitronLineEmulator::onBytes(std::size_t index, const QByteArray& chunk) {
    if (_partial.size() <= index) _partial.resize(index + 1);
    QByteArray& partial = _partial[index];
    partial += chunk;
    qsizetype end;
    while ((end = partial.indexOf('\n')) >= 0) {
        const QByteArray line = partial.left(end + 1);
        partial.remove(0, end + 1);
        _lines.push_back(line);
        QByteArray command = line;
        while (command.endsWith('\n') || command.endsWith('\r')) command.chop(1);
        const auto [answer, lateMs] = answerFor(command);
        // With splitRepliesAfter 4, a reply of 10 bytes goes as 4 bytes after lateMs and 6 more
        // after splitPauseMs; a reply of 4 bytes goes whole.
        if (splitRepliesAfter && std::size_t(answer.size()) > *splitRepliesAfter) {
            queueReply(index, answer.left(qsizetype(*splitRepliesAfter)), lateMs);
            queueReply(index, answer.mid(qsizetype(*splitRepliesAfter)), splitPauseMs);
        } else {
            queueReply(index, answer, lateMs);
        }
    }
}

void DitronLineEmulator::queueReply(std::size_t index, const QByteArray& bytes, int pauseMs) {
    if (bytes.isEmpty()) return;
    if (_outbox.size() <= index) {
        _outbox.resize(index + 1);
        _pumping.resize(index + 1, false);
    }
    _outbox[index].push_back({bytes, pauseMs});
    // While a pause runs, its timer will carry on with the queue; pumping now would send ahead of
    // time.
    if (!_pumping[index]) pump(index);
}

// Sends the queue in order, each pause counted from the piece before it: pauses of 50 and 20 ms
// put the pieces at about 50 and 70 ms.
void DitronLineEmulator::pump(std::size_t index) {
    auto& box = _outbox[index];
    while (!box.empty()) {
        Outgoing next = box.front();
        if (next.pauseMs > 0) {
            // The piece stays at the front with its pause spent, so the timer's call sends it.
            box.front().pauseMs = 0;
            _pumping[index] = true;
            later(next.pauseMs, [this, index] { pump(index); });
            return;
        }
        box.erase(box.begin());
        send(index, next.bytes);
    }
    _pumping[index] = false;
}

}  // namespace km::test
