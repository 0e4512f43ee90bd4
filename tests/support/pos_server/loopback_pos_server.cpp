/*
 * Runs a WebSocket server that plays the point-of-sale side of a JSON-RPC 2.0 conversation. An
 * incoming frame is recorded, and if it is a request it is answered by the script set for its
 * method or else by a default built from the public fields. Messages the server starts itself go
 * to the connected clients, and their replies land among the recorded frames, where they are found
 * by id. Freezing holds traffic in both directions in two bounded queues that resuming drains,
 * while the other shutdown paths close or abort the connections. A separate announcer sends the
 * same kind of envelope as multicast datagrams.
 */
#include "loopback_pos_server.h"

#include <algorithm>
#include <utility>

#include <QEventLoop>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include "foundation/date_time.h"
#include "foundation/json.h"
#include "foundation/json_error.h"

namespace km::test {

// Text that is not valid JSON keeps a null json, so the frame is still recorded but method() is
// empty and it gets no answer.
PosFrame PosFrame::read(int connection, const QString& text) {
    PosFrame frame{connection, text.toStdString(), nullptr};
    try {
        frame.json = json::parse(frame.text);
    } catch (const JsonError&) {
    }
    return frame;
}

// Empty when the frame is no object or has no string "method". _onText and reply() rely on this to
// tell requests from the clients' replies.
std::string PosFrame::method() const {
    if (!json.is_object()) return {};
    const auto* m = json.get_object().if_contains("method");
    return m && m->is_string() ? std::string(m->get_string()) : std::string();
}

// Returns a reference into the frame, which must outlive its use; the static null stands in when
// there are no parameters, so callers need no check.
const boost::json::value& PosFrame::params() const {
    static const boost::json::value none;
    if (!json.is_object()) return none;
    const auto* p = json.get_object().if_contains("params");
    return p ? *p : none;
}

LoopbackPosServer::LoopbackPosServer(QObject* parent)
    : QObject(parent),
      _server(new QWebSocketServer(QStringLiteral("pos-loopback"), QWebSocketServer::NonSecureMode, this)) {
    connect(_server, &QWebSocketServer::newConnection, this, &LoopbackPosServer::_onConnection);
    connect(&_pingTimer, &QTimer::timeout, this, [this] { sendPing(++_pingCounter); });
}

LoopbackPosServer::~LoopbackPosServer() {
    for (QWebSocket* client : _clients) {
        // Disconnected first because abort can emit disconnected, whose handler would erase from
        // _clients during this loop and emit a signal from an object being destroyed.
        client->disconnect(this);
        client->abort();
    }
}

bool LoopbackPosServer::listen(quint16 port, const QString& address) {
    if (!_server->listen(QHostAddress(address), port)) return false;
    // Port 0 lets the system choose, so the real port is read back. It is kept with the address so
    // that up() can return to the same place.
    _port = _server->serverPort();
    _address = address;
    return true;
}

// Closing the server just stops it from listening; connections already open have to be aborted
// separately.
void LoopbackPosServer::down() {
    _server->close();
    abortClients();
}

bool LoopbackPosServer::up() {
    return _server->isListening() || listen(_port, _address);
}

// The clients stay connected but get no answers, like those of a process that hangs. The ping
// interval is kept, so resume() can start the timer again.
void LoopbackPosServer::freeze() {
    if (_frozen) return;
    _frozen = true;
    _server->pauseAccepting();
    _pingTimer.stop();
}

void LoopbackPosServer::resume() {
    if (!_frozen) return;
    // Cleared before the queues are drained, or _onText and sendText would put everything back
    // into them.
    _frozen = false;
    // What came first is handled first, as a process that runs again reads its sockets.
    for (Waiting& w : std::exchange(_waiting, {})) _onText(w.connection, w.socket, w.text);
    // Comes after the waiting requests, so what their scripts push goes out ahead of the messages
    // held here. The exchange empties the queue first, so a new freeze during the loop fills a
    // fresh one.
    for (const std::string& text : std::exchange(_waitingOut, {})) sendText(text);
    _server->resumeAccepting();
    if (_pingIntervalMs > 0) _pingTimer.start(_pingIntervalMs);
}

// Counts what is queued during a freeze, notifications included; after resume() these frames are
// found through requests() instead.
std::size_t LoopbackPosServer::waitingRequests(const std::string& method) const {
    std::size_t count = 0;
    for (const Waiting& w : _waiting)
        if (PosFrame::read(w.connection, w.text).method() == method) ++count;
    return count;
}

quint16 LoopbackPosServer::port() const {
    return _port;
}

// Replaces an earlier script of the same method and takes precedence over the default answer.
void LoopbackPosServer::script(const std::string& method, Script script) {
    _scripts[method] = std::move(script);
}

void LoopbackPosServer::answer(const std::string& method, PosAnswer answer) {
    _scripts[method] = [answer](const boost::json::value&) { return answer; };
}

int LoopbackPosServer::openConnections() const {
    int open = 0;
    // The list may still hold sockets that are closing, so the state is checked rather than the
    // size taken.
    for (QWebSocket* client : _clients)
        if (client->state() == QAbstractSocket::ConnectedState) ++open;
    return open;
}

void LoopbackPosServer::_onConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QWebSocket* socket = _server->nextPendingConnection()) {
        // Indexes are not reused, so the frames of a client that reconnects can be told from those
        // of its earlier connection.
        const int index = _connectionCount++;
        _lastPath = socket->requestUrl().path();
        socket->setParent(this);
        _clients.push_back(socket);
        connect(socket, &QWebSocket::textMessageReceived, this, [this, index, socket](const QString& text) {
            _onText(index, QPointer<QWebSocket>(socket), text);
        });
        // A closed connection is let go, so that a client that reconnects for days leaves nothing.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            _closeCodes.push_back(int(socket->closeCode()));
            // Removed before clientDisconnected is emitted, because goDown checks on that signal
            // whether the list is empty.
            std::erase(_clients, socket);
            // The socket is still emitting its own signal here, so deleting it directly would pull
            // it from under the running code.
            socket->deleteLater();
            emit clientDisconnected();
        });
        emit clientConnected();
    }
}

void LoopbackPosServer::_onText(int connection, QPointer<QWebSocket> socket, const QString& text) {
    if (_frozen) {
        // Bounded as the frames received are.
        if (_waiting.size() < frameCap) _waiting.push_back({connection, std::move(socket), text});
        return;
    }
    PosFrame frame = PosFrame::read(connection, text);
    // Drops the older half in one go instead of one frame per arrival: with 10 frames and a cap of
    // 10, 6 go and 4 stay. Requests and replies dropped here are no longer found by requests() and
    // reply().
    if (_frames.size() >= frameCap)
        _frames.erase(_frames.begin(), _frames.begin() + static_cast<std::ptrdiff_t>(_frames.size() / 2 + 1));
    _frames.push_back(frame);
    // Emitted after the frame is stored and before it is answered, so a listener finds it in
    // requests() while the reply is still to come.
    emit frameReceived();

    const std::string method = frame.method();
    // Replies to the server's own calls stop here; they are already recorded for reply(). Past
    // this point the frame is known to be an object, which the get_object below needs.
    if (method.empty()) return;
    const auto* id = frame.json.get_object().if_contains("id");
    if (!id) return;  // a notification

    PosAnswer answer;
    if (const auto s = _scripts.find(method); s != _scripts.end())
        answer = s->second(frame.params());
    else
        answer = _defaultAnswer(method, frame.params());
    // Silent leaves the client waiting, though the script has run and its effects stay.
    if (answer.kind == PosAnswer::Kind::Silent) return;
    boost::json::object reply{{"jsonrpc", "2.0"}};
    if (answer.kind == PosAnswer::Kind::Result)
        reply["result"] = answer.result;
    else
        reply["error"] = boost::json::object{{"code", answer.code}, {"message", answer.message}};
    // Copied back as it came, whether number or string, since the client matches the reply by it.
    reply["id"] = *id;
    // A connection that closed meanwhile gets no answer; what the request did stays done.
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->sendTextMessage(QString::fromStdString(json::serialize(reply)));
}

PosAnswer LoopbackPosServer::_defaultAnswer(const std::string& method,
                                            const boost::json::value& params) const {
    const auto named = [&params](const char* key) -> boost::json::value {
        const auto* v = params.is_object() ? params.get_object().if_contains(key) : nullptr;
        return v ? *v : boost::json::value(nullptr);
    };
    if (method == "hello") {
        boost::json::object hello{{"host", host}, {"jwt", helloToken}};
        // The result is a string that holds serialized JSON, not an object, so the client has to
        // parse it a second time.
        return PosAnswer::withResult(boost::json::string(json::serialize(hello)));
    }
    if (method == "login") return PosAnswer::withResult(boost::json::object{{"jwt", loginToken}});
    if (method == "getConfig") return PosAnswer::withResult(configuration);
    // Echoes the serial and type sent; a missing one comes back as null.
    if (method == "registerTerminalWithCloning")
        return PosAnswer::withResult(boost::json::object{{"sn", named("sn")}, {"type", named("type")}});
    if (method == "getOperators") return PosAnswer::withResult(operators);
    if (method == "getRooms") return PosAnswer::withResult(rooms);
    if (method == "getTables") return PosAnswer::withResult(tables);
    if (method == "getKitchenOrders") {
        const boost::json::value printer = named("printer");
        const auto it =
            printer.is_string() ? kitchenOrders.find(std::string(printer.get_string())) : kitchenOrders.end();
        // An unknown or missing printer gets an empty list, not an error.
        return PosAnswer::withResult(it == kitchenOrders.end() ? boost::json::array{} : it->second);
    }
    if (method == "addOrder") return PosAnswer::withResult(orderInformation);
    if (method == "indirectJobPrinted" || method == "pingBackStart") return PosAnswer::withResult(true);
    // -32601 is the JSON-RPC code for a method not found.
    return PosAnswer::withError(-32601, "Unknown method \"" + method + "\".");
}

void LoopbackPosServer::_send(const boost::json::value& message) {
    sendText(json::serialize(message));
}

// The id returned is the one to pass to reply(). The same message goes to all connected clients,
// so several may answer with that id. During a freeze the id is given at once although the message
// waits.
std::int64_t LoopbackPosServer::call(const std::string& method, boost::json::value params) {
    const std::int64_t id = _nextId++;
    _send(boost::json::object{
        {"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}, {"id", id}});
    return id;
}

void LoopbackPosServer::notifyClient(const std::string& method, boost::json::value params) {
    // Carries no id, which in JSON-RPC makes it a notification that gets no reply.
    _send(boost::json::object{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// A point-of-sale server pushes to every monitor connected to it.
void LoopbackPosServer::sendText(const std::string& text) {
    if (_frozen) {
        // Messages beyond the cap are dropped, so the newest are the ones lost in a long freeze.
        if (_waitingOut.size() < frameCap) _waitingOut.push_back(text);
        return;
    }
    const QString frame = QString::fromStdString(text);
    // A send or a close may end a connection at once, which takes it out of the list.
    const std::vector<QWebSocket*> clients = _clients;
    for (QWebSocket* client : clients)
        if (client->state() == QAbstractSocket::ConnectedState) client->sendTextMessage(frame);
}

std::int64_t LoopbackPosServer::sendPing(std::int64_t counter) {
    return call("ping", boost::json::object{{"c", counter}});
}

void LoopbackPosServer::pingEvery(int intervalMs) {
    // Stored even during a freeze, when the timer is left alone, so resume() applies the latest
    // interval. Negative values become 0, which means no pings.
    _pingIntervalMs = std::max(intervalMs, 0);
    if (_frozen) return;
    if (intervalMs <= 0) {
        _pingTimer.stop();
        return;
    }
    _pingTimer.start(intervalMs);
}

// Unlike notifyClient, this sends a request with an id, so the client's acknowledgement can be
// looked up with reply().
std::int64_t LoopbackPosServer::sendNotify(const boost::json::value& envelope) {
    return call("notify", boost::json::object{{"msg", envelope}});
}

boost::json::value LoopbackPosServer::envelope(const std::string& command, boost::json::value payload) {
    return boost::json::object{
        {"f", "n"}, {"c", command}, {"m", std::move(payload)}, {"ct", DateTime::nowUtc().toIso8601()}};
}

// Returns copies, which stay valid when older frames are dropped later.
std::vector<PosFrame> LoopbackPosServer::requests(const std::string& method) const {
    std::vector<PosFrame> out;
    for (const PosFrame& f : _frames)
        if (f.method() == method) out.push_back(f);
    return out;
}

std::optional<PosFrame> LoopbackPosServer::reply(std::int64_t id) const {
    for (const PosFrame& f : _frames) {
        // Skips the clients' own requests, whose ids are numbered independently and could equal
        // the one sought.
        if (!f.json.is_object() || !f.method().empty()) continue;
        const auto* i = f.json.get_object().if_contains("id");
        if (i && i->is_int64() && i->get_int64() == id) return f;
    }
    return std::nullopt;
}

// Starts the closing handshake and returns without waiting for it; a socket leaves _clients when
// its disconnected signal arrives.
void LoopbackPosServer::closeClients(quint16 code) {
    const std::vector<QWebSocket*> clients = _clients;
    for (QWebSocket* client : clients)
        if (client->state() == QAbstractSocket::ConnectedState)
            client->close(QWebSocketProtocol::CloseCode(code));
}

// Stops listening, says goodbye to the clients, then runs a local event loop until the last one
// has left or limitMs has passed, and aborts whatever remains. Other events, such as incoming
// frames, are handled during the wait.
void LoopbackPosServer::goDown(int limitMs) {
    _server->close();
    // Also clears the remembered interval, so a later resume() does not start the pings again.
    pingEvery(0);
    closeClients(QWebSocketProtocol::CloseCodeGoingAway);
    // With no client left no disconnection would come to end the loop, and the wait would last the
    // full limit.
    if (!_clients.empty()) {
        QEventLoop loop;
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        const QMetaObject::Connection ended =
            connect(this, &LoopbackPosServer::clientDisconnected, &loop, [&] {
                if (_clients.empty()) loop.quit();
            });
        loop.exec();
        disconnect(ended);
    }
    abortClients();
}

void LoopbackPosServer::abortClients() {
    // A copy, because abort can run the disconnected handler, which erases from _clients.
    const std::vector<QWebSocket*> clients = _clients;
    for (QWebSocket* client : clients) client->abort();
}

// The ping is sent before the close on each connection, so a client meets a request whose answer
// may no longer get through.
std::int64_t LoopbackPosServer::pingAndGoAway(std::int64_t counter) {
    const std::int64_t id = sendPing(counter);
    const std::vector<QWebSocket*> clients = _clients;
    for (QWebSocket* client : clients)
        if (client->state() == QAbstractSocket::ConnectedState)
            client->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("going away"));
    return id;
}

// ---- announcer ----

MulticastAnnouncer::MulticastAnnouncer(const std::string& source) : _socket(std::make_unique<QUdpSocket>()) {
    _socket->bind(QHostAddress(QString::fromStdString(source)), 0);
    // Picks the first loopback interface, so announcements go out on this machine's own; if none
    // is found the system's choice stays.
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (iface.flags() & QNetworkInterface::IsLoopBack) {
            _socket->setMulticastInterface(iface);
            break;
        }
    }
    _socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    // One hop: routers do not pass the datagram on.
    _socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
}

// Defined here, where QUdpSocket is a complete type, as the unique_ptr needs in order to delete
// it.
MulticastAnnouncer::~MulticastAnnouncer() = default;

bool MulticastAnnouncer::send(const std::string& group, quint16 port, const std::string& text) {
    const QByteArray bytes = QByteArray::fromStdString(text);
    // True means the whole datagram was handed to the system; UDP does not tell whether anyone
    // received it.
    return _socket->writeDatagram(bytes, QHostAddress(QString::fromStdString(group)), port) == bytes.size();
}

bool MulticastAnnouncer::announce(const std::string& group, quint16 port, boost::json::value payload) {
    return send(group, port,
                json::serialize(LoopbackPosServer::envelope("announceServer", std::move(payload))));
}

}  // namespace km::test
