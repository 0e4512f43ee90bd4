/*
 * Relays each accepted connection to the target over a second socket and records what the client
 * sends. Client bytes go straight to the server and are then parsed into a request and frames,
 * while server bytes and the server's FIN wait in the link until _pass() lets them through, which
 * holdServer() can block. _settle() runs after the socket events and closes sockets whose two
 * directions have ended.
 */
#include "recording_relay.h"

#include <utility>

#include <QHostAddress>

namespace km::test {

namespace {

// Long enough for a reset that the last bytes written call for to come back on loopback.
constexpr int kLingerMs = 50;

}  // namespace

struct RecordingRelay::Link {
    std::size_t record = 0;
    QPointer<RawSocket> client;
    QPointer<RawSocket> server;
    QByteArray in;           // what the client sent, not yet read as frames
    bool requested = false;  // the upgrade request has come whole
    QByteArray held;         // what the server sent while held
    bool serverFinHeld = false;
};

RecordingRelay::RecordingRelay(QObject* parent) : QObject(parent), _server(new DescriptorServer(this)) {
    _server->accepted = [this](int descriptor) { _onConnection(descriptor); };
}

RecordingRelay::~RecordingRelay() {
    for (const auto& link : _links) {
        // The sockets' callbacks hold references to the links, so the sockets must go while _links
        // still exists.
        delete link->client.data();
        delete link->server.data();
    }
}

bool RecordingRelay::listen(const QString& address, quint16 port, const QString& to, quint16 toPort) {
    _to = to;
    _toPort = toPort;
    return _server->listen(QHostAddress(address), port);
}

const std::vector<RecordingRelay::Connection>& RecordingRelay::connections() {
    for (const auto& link : _links) {
        Connection& r = _records[link->record];
        if (link->client) r.clientEnd = link->client->peerEnd();
        r.ended = !(link->client && link->client->isOpen()) && !(link->server && link->server->isOpen());
    }
    return _records;
}

void RecordingRelay::holdServer(bool held) {
    _held = held;
    if (held) return;
    for (const auto& link : _links) _pass(*link);
}

void RecordingRelay::_onConnection(int descriptor) {
    auto* client = new RawSocket(descriptor, this);
    RawSocket* server = RawSocket::connectTo(_to, _toPort, this);
    _records.push_back({});
    if (!server) {
        client->close();
        return;
    }
    client->setLowDelay();
    server->setLowDelay();
    _links.push_back(std::make_unique<Link>());
    Link& link = *_links.back();
    // An index and not a pointer, because _records may move its elements when it grows.
    link.record = _records.size() - 1;
    link.client = client;
    link.server = server;
    // The captured reference stays valid as _links grows: the vector moves the unique_ptrs, not
    // the links they own.
    client->onData = [this, &link](const QByteArray& bytes) { _onClientData(link, bytes); };
    server->onData = [this, &link](const QByteArray& bytes) {
        link.held += bytes;
        _pass(link);
    };
    client->onFin = [this, &link] {
        if (link.server) link.server->shutdownSending();
        _settle(link);
    };
    server->onFin = [this, &link] {
        // The FIN takes the same path as the bytes, so it can't overtake held ones.
        link.serverFinHeld = true;
        _pass(link);
    };
    // A reset is handed on as a cut.
    client->onReset = [this, &link] {
        if (link.server) link.server->close();
        _settle(link);
    };
    server->onReset = [this, &link] {
        if (link.client) link.client->close();
        _settle(link);
    };
    client->onWritten = server->onWritten = [this, &link] { _settle(link); };
}

void RecordingRelay::_onClientData(Link& link, const QByteArray& bytes) {
    if (link.server) link.server->write(bytes);
    Connection& r = _records[link.record];
    link.in += bytes;
    if (!link.requested) {
        const qsizetype end = link.in.indexOf("\r\n\r\n");
        if (end < 0) return;
        // The request may come in pieces, so nothing is cut before the blank line is there. With
        // the blank line found at 120, the request is the first 124 bytes and the frames start
        // after it.
        r.request = link.in.left(end + 4);
        link.in.remove(0, end + 4);
        link.requested = true;
    }
    while (std::optional<RawFrame> f = RawWebSocketServer::takeFrame(link.in)) r.frames.push_back(*f);
}

void RecordingRelay::_pass(Link& link) {
    if (_held || !link.client) return;
    // Emptied in the same step as it is written, so that a later pass doesn't send the same bytes
    // again.
    if (!link.held.isEmpty()) link.client->write(std::exchange(link.held, {}));
    if (link.serverFinHeld) link.client->shutdownSending();
    _settle(link);
}

void RecordingRelay::_settle(Link& link) {
    // A socket closes once both of its sides have: a little later, for a reset that may follow.
    for (RawSocket* socket : {link.client.data(), link.server.data()})
        if (socket && socket->isOpen() && socket->sentFin() && socket->peerFin()) socket->close(kLingerMs);
}

}  // namespace km::test
