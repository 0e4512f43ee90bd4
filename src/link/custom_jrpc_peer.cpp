/*
 * Keeps a JSON-RPC link to the server alive over a WebSocket. connect opens a channel, starts
 * listening and sends "hello"; a good reply marks the link connected, while a failed greeting or
 * an unexpected end runs _resetSession, which schedules the next connect. The server's pings feed
 * a timer that closes a connection gone silent, and its end leads to the same reset. Each reset
 * raises _session, so requests begun before it no longer touch the counters. Coroutines that use
 * the peer after a wait test a QPointer first, since it may have been deleted meanwhile.
 */
#include "custom_jrpc_peer.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>

#include <boost/json/object.hpp>

#include "foundation/json.h"
#include "foundation/logger.h"
#include "jrpc_client.h"
#include "json_rpc_error.h"
#include "link_helpers.h"

namespace km {

namespace {

std::string quoted(const std::string& method) {
    return "\"" + method + "\"";
}

}  // namespace

CustomJRPCPeer::CustomJRPCPeer(std::optional<QHostAddress> address, JRPCClient* jrpcClient, quint16 port,
                               QObject* parent)
    : QObject(parent), _jrpcClient(jrpcClient) {
    _uri.setScheme(QStringLiteral("ws"));
    _uri.setHost(address ? address->toString() : QStringLiteral("localhost"));
    _uri.setPort(port);
    _uri.setPath(QStringLiteral("/ws"));
}

// The signals are cut first, so the connection cannot report its end to a peer that is already
// half destroyed.
CustomJRPCPeer::~CustomJRPCPeer() {
    // The connection goes with its parent; its waiting requests fail on the way.
    if (_peer) _peer->disconnect(this);
}

// The channel is returned without a parent and already opening; connect passes it on to a
// JsonRpcConnection.
WebSocketChannel* CustomJRPCPeer::createWebSocketChannel(const QUrl& uri) {
    auto* channel = new WebSocketChannel();
    channel->open(uri);
    return channel;
}

int CustomJRPCPeer::reconnectDelayMs(int attempt) const {
    // Reckoned in long long, so a large attempt number cannot overflow int before the cap applies.
    // With a base of 1000, a step of 500 and a maximum of 3000, attempt 2 waits 2000 ms and
    // attempt 10 waits 3000.
    const long long extra = static_cast<long long>(reconnectStepMs) * std::max(attempt, 0);
    return reconnectBaseDelayMs +
           static_cast<int>(std::min<long long>(extra, reconnectMaxDelayMs - reconnectBaseDelayMs));
}

// None when no reconnect is waiting. The value is the whole delay as scheduled, not the time left.
std::optional<int> CustomJRPCPeer::pendingReconnectDelayMs() const {
    if (!_reconnectTimer) return std::nullopt;
    return _reconnectTimer->interval();
}

void CustomJRPCPeer::_retire(JsonRpcConnection* connection) {
    if (!connection) return;
    // Nothing that the old connection emits before the event loop deletes it may reach this peer,
    // or its end would reset the new session.
    connection->disconnect(this);
    connection->deleteLater();
}

// Gives null when the peer was deleted during the wait. Otherwise it returns without waiting for
// the greeting, so success shows in connectionStatus and not in the result.
QCoro::Task<CustomJRPCPeer*> CustomJRPCPeer::connect() {
    QPointer<CustomJRPCPeer> self(this);
    if (!_firstConnect && _peer && !_peer->isClosed()) {
        // Tells _onEnded that this end is wanted, so that it schedules no retry beside the connect
        // under way.
        _isClosing = true;
        try {
            QCoro::Task<> closing = _peer->close();
            co_await closing;
        } catch (...) {
            if (self) linkLogger().e("Error closing peer: " + describeError(std::current_exception()));
        }
        if (!self) co_return nullptr;
        _isClosing = false;
        // The wanted end ran no reset, so the time that the old connection lasted is judged here.
        _settleSchedule();
    }
    // goAway may have been called before this attempt or during the wait above.
    if (_goingAway) co_return this;
    linkLogger().i("Client WebSocket connect");
    _firstConnect = false;

    WebSocketChannel* channel = nullptr;
    try {
        channel = channelFactory(_uri);
    } catch (...) {
        const std::string error = describeError(std::current_exception());
        linkLogger().e("WebSocket connect() failed synchronously: " + error);
        // A factory that throws is treated as a lost link: the next attempt is scheduled and the
        // caller sees no exception.
        _resetSession(error);
        co_return this;
    }
    // A negative limit becomes 0; cast as it is, it would turn into a huge one.
    channel->maxMessageBytes = std::uint64_t(std::max<qint64>(maxMessageBytes, 0));
    _retire(_peer);
    auto* connection = new JsonRpcConnection(channel, this);
    connection->maxMessageValues = maxMessageValues;
    // Set before registerMethod and _hello, which both work on _peer.
    _peer = connection;
    linkLogger().i("WebSocket connected");

    // Registered before listen, so that the first ping already finds its handler. Each new
    // connection needs it again.
    registerMethod("ping", [this](JsonRpcParameters params) { return readyResult(_onPing(params)); });
    linkLogger().i("Set client in listen mode");
    connection->listen();
    QObject::connect(connection, &JsonRpcConnection::ended, this, &CustomJRPCPeer::_onEnded);

    ++_pendingHellos;
    // Not waited for: the coroutine goes on by itself and ends in _onHelloReply or
    // _onHelloFailure.
    _hello(connection);
    co_return this;
}

QCoro::Task<> CustomJRPCPeer::goAway() {
    if (_goingAway) co_return;
    // Set before anything else and never cleared here: connect and _scheduleReconnect both test
    // it, so no new connection follows.
    _goingAway = true;
    if (_reconnectTimer) {
        _reconnectTimer->stop();
        _reconnectTimer->deleteLater();
        _reconnectTimer = nullptr;
    }
    if (_detector) _detector->stop();
    if (!_peer || _peer->isClosed()) co_return;
    linkLogger().i("The monitor quits: closing the link with the server");
    // The end of the connection runs no reset: nothing is retried.
    _isClosing = true;
    QCoro::Task<> closing = _peer->close(WebSocketChannel::goingAway);
    // No member is used after this wait, so the peer may be gone when it ends.
    co_await closing;
}

// Handlers belong to the current connection and are not carried over to the next; without a
// connection the call does nothing.
void CustomJRPCPeer::registerMethod(const std::string& name, JsonRpcConnection::Handler handler) {
    if (_peer) _peer->registerMethod(name, std::move(handler));
}

QCoro::Task<> CustomJRPCPeer::_hello(JsonRpcConnection* connection) {
    QPointer<CustomJRPCPeer> self(this);
    // Watched apart from _peer, which may already point to a newer connection when the reply
    // comes.
    QPointer<JsonRpcConnection> greeted(connection);
    // A server that takes the WebSocket but never answers "hello" must not leave the peer
    // connecting for ever: after helloTimeoutMs the greeting counts as failed. Whichever of the
    // reply and the time-out comes first settles it; the other is ignored.
    auto settled = std::make_shared<bool>(false);
    // With this as context the time-out is dropped when the peer is deleted. The shared flag
    // outlives whichever side finishes first.
    QTimer::singleShot(helloTimeoutMs, this, [this, settled] {
        if (*settled) return;
        *settled = true;
        _onHelloFailure("no answer to hello within " + std::to_string(helloTimeoutMs) + " ms");
    });

    std::optional<boost::json::value> reply;
    std::string failure;
    try {
        QCoro::Task<std::optional<boost::json::value>> request = sendRequest("hello");
        reply = co_await request;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    // A reply that comes after the time-out ends here, since the failure has already been handled.
    if (!self || *settled) co_return;
    *settled = true;
    // A request cut by the end of its connection gives no result either: say what happened.
    if (failure.empty() && !reply && (!greeted || greeted->isClosed()))
        failure = "the link closed while the greeting was awaited";
    if (failure.empty()) {
        try {
            // Throws on a malformed reply, which then counts as a failed greeting like a missing
            // one.
            _onHelloReply(reply);
            co_return;
        } catch (...) {
            failure = describeError(std::current_exception());
        }
    }
    _onHelloFailure(failure);
}

void CustomJRPCPeer::_onHelloReply(const std::optional<boost::json::value>& reply) {
    if (!reply || !reply->is_string()) throw std::runtime_error("the hello reply is not a text");
    // The reply is a JSON text inside a JSON string, so it is parsed a second time here.
    const boost::json::value decoded = json::parse(std::string_view(reply->get_string()));
    if (!decoded.is_object()) throw std::runtime_error("the hello reply is not a JSON object");
    const boost::json::object& hello = decoded.get_object();

    std::string host;
    if (const auto* h = hello.if_contains("host")) host = json::textForm(*h);
    linkLogger().i("Server connected => hello message from: " + logExcerpt(host) + " - Reconnect count is " +
                   std::to_string(_reconnectCount));
    if (const auto* jwt = hello.if_contains("jwt"); jwt && jwt->is_string() && !jwt->get_string().empty()) {
        // A token that the client already has is kept; the one from the greeting only fills a gap.
        if (_jrpcClient && !_jrpcClient->accessToken())
            _jrpcClient->setAccessToken(std::string(jwt->get_string()));
    }
    ++_reconnectCount;
    _isConnected = true;
    // One good greeting settles those still on their way. If one of them fails later,
    // _onHelloFailure finds 0 and resets the session.
    _pendingHellos = 0;
    _lastPacketReceived = clock();
    // The schedule goes on counting until this connection has lasted: a greeting alone does not
    // show that the server can keep it.
    _greetedAt = _lastPacketReceived;
    emit connectionStatus(true);
}

void CustomJRPCPeer::_onHelloFailure(const std::string& error) {
    linkLogger().w("Hello request gone bad. Retry connect");
    // The last greeting on its way resets the session. A count already at 0 or below (a greeting
    // that failed after another one succeeded) counts as the last one too, so the link can
    // never wait for a greeting that is not coming.
    if (_pendingHellos <= 1) {
        _pendingHellos = 0;
        _resetSession(error);
    } else {
        // With two greetings pending, the first failure lowers the count to 1 and leaves the reset
        // to the second.
        --_pendingHellos;
    }
}

void CustomJRPCPeer::_onEnded(bool withError, const QString& error) {
    if (!withError) {
        // The end was asked for by connect or goAway, and they decide what follows.
        if (_isClosing) {
            linkLogger().i("Socket closed normally. No retry of session");
            return;
        }
        linkLogger().i("Retry connection due to closed socket");
        _resetSession();
        return;
    }
    linkLogger().e("Socket closed with error: " + error.toStdString());
    // An error during a wanted close is only logged.
    if (!_isClosing) _resetSession(error.toStdString());
}

void CustomJRPCPeer::connectionLasted(const JsonRpcConnection* connection) {
    // A report about an earlier connection, or one not yet greeted, must not shorten the delays of
    // the present one.
    if (!connection || connection != _peer.data() || connection->isClosed() || !_isConnected) return;
    // Cleared so that _settleSchedule does not judge this connection again when it ends.
    _greetedAt.reset();
    _reconnectAttempt = 0;
}

void CustomJRPCPeer::_settleSchedule() {
    // A connection that lasted long enough starts the delays afresh. A shorter one keeps the
    // count, so a server that greets and then drops the link meets growing delays.
    if (_greetedAt && clock() - *_greetedAt >= std::chrono::milliseconds(lastingConnectionMs))
        _reconnectAttempt = 0;
    _greetedAt.reset();
}

void CustomJRPCPeer::_resetSession(std::optional<std::string> error) {
    // Must precede _scheduleReconnect, which computes the delay from the count that may be set to
    // 0 here.
    _settleSchedule();
    _isConnected = false;
    _requestsInProgress = 0;
    _longOperationInProgress = false;
    // Goes together with zeroing the counter: a request of the old session that ends later sees
    // another number and does not push the new count below 0.
    ++_session;
    emit connectionStatus(false);
    // The silence belonged to the lost connection; listeners are told only if it had been
    // reported.
    _setSilent(false);
    linkLogger().w("Server not connected => retry connection");
    if (error) linkLogger().w("Error is " + *error);
    _scheduleReconnect();
}

void CustomJRPCPeer::_scheduleReconnect() {
    if (_goingAway) return;
    // One outage can arrive here twice, as a failed greeting and as an ended connection, but gets
    // a single attempt.
    if (_reconnectTimer) {
        linkLogger().i("Reconnect already scheduled; skipping new schedule");
        return;
    }
    const int delay = reconnectDelayMs(_reconnectAttempt);
    linkLogger().i("Scheduling reconnect attempt #" + std::to_string(_reconnectAttempt + 1) + " in " +
                   std::to_string(delay) + "ms");
    _reconnectTimer = new QTimer(this);
    _reconnectTimer->setSingleShot(true);
    _reconnectTimer->setInterval(delay);
    QObject::connect(_reconnectTimer, &QTimer::timeout, this, [this] {
        _reconnectTimer->deleteLater();
        // Cleared before _reconnect; otherwise a failure within it would find a timer still set
        // and schedule nothing.
        _reconnectTimer = nullptr;
        _reconnect();
    });
    _reconnectTimer->start();
    // Counted when scheduled, so the next failure waits longer. The log line above shows the
    // number from 1, while the delay reckons from 0.
    ++_reconnectAttempt;
}

QCoro::Task<> CustomJRPCPeer::_reconnect() {
    QPointer<CustomJRPCPeer> self(this);
    std::string failure;
    try {
        QCoro::Task<CustomJRPCPeer*> connecting = connect();
        co_await connecting;
        co_return;
    } catch (...) {
        // connect deals with a throwing channel factory itself; this catches whatever else it lets
        // through, so that the retries go on.
        failure = describeError(std::current_exception());
    }
    if (!self) co_return;
    linkLogger().e("Reconnect attempt failed synchronously: " + failure);
    _resetSession(failure);
}

// A call that fails is logged and gives none. Only a connection already closed at the start
// throws, so callers must be ready for both.
QCoro::Task<std::optional<boost::json::value>> CustomJRPCPeer::sendRequest(
    std::string method, std::optional<boost::json::value> params, JsonRpcConnection::ReplyReader read) {
    QPointer<CustomJRPCPeer> self(this);
    ++_requestsInProgress;
    linkLogger().i(">>> Starting operation " + quoted(method) + " - " + std::to_string(_requestsInProgress) +
                   " requests in progress");
    // The session number is copied at the start, so after a reset the count is left alone.
    const auto ending = [this, &method, session = _session] {
        if (session != _session) return;
        --_requestsInProgress;
        linkLogger().i("<<< Ending operation " + quoted(method) + " - " +
                       std::to_string(_requestsInProgress) + " requests in progress");
    };
    if (!_peer || _peer->isClosed()) {
        ending();
        throw JsonRpcStateError("The connection is closed.");
    }
    std::optional<boost::json::value> result;
    try {
        QCoro::Task<boost::json::value> call = _peer->sendRequest(method, std::move(params), std::move(read));
        result = co_await call;
    } catch (...) {
        result.reset();
        if (self)
            linkLogger().e(
                "Error in operation " + quoted(method) + " - " + describeError(std::current_exception()),
                std::current_exception());
    }
    // The peer is gone, and ending would touch its members.
    if (!self) co_return result;
    ending();
    co_return result;
}

// Unlike sendRequest it passes the call's failure on to the caller.
QCoro::Task<boost::json::value> CustomJRPCPeer::sendLongRequest(std::string method,
                                                                boost::json::value params) {
    QPointer<CustomJRPCPeer> self(this);
    ++_requestsInProgress;
    // Of overlapping long operations only the first takes the mark, and only that one clears it;
    // the others just count as requests.
    const bool tookMark = !_longOperationInProgress;
    if (tookMark) {
        linkLogger().i(">>> Starting long operation " + quoted(method) + " - " +
                       std::to_string(_requestsInProgress) + " requests in progress");
        _longOperationInProgress = true;
    }
    const auto ending = [this, tookMark, &method, session = _session] {
        if (session != _session) return;
        --_requestsInProgress;
        if (tookMark && _longOperationInProgress) {
            linkLogger().i("<<< Ending long operation " + quoted(method) + " - " +
                           std::to_string(_requestsInProgress) + " requests in progress");
            _longOperationInProgress = false;
        }
    };
    if (!_peer || _peer->isClosed()) {
        ending();
        throw JsonRpcStateError("The connection is closed.");
    }
    // Kept aside so that the counters are put right before the failure goes on to the caller.
    std::exception_ptr failure;
    boost::json::value result;
    try {
        QCoro::Task<boost::json::value> call = _peer->sendRequest(method, std::move(params));
        result = co_await call;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) ending();
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

boost::json::value CustomJRPCPeer::_onPing(const JsonRpcParameters& params) {
    const std::int64_t counter = params.integer("c");
    linkLogger().d("Received ping " + std::to_string(counter) + " => send back pong");
    // The silence check starts with the first ping, so a server that has never sent one is not
    // judged by it. The timer is made once and serves later connections too.
    if (!_disconnectDetectorStarted) {
        _disconnectDetectorStarted = true;
        linkLogger().i("Starting client disconnect detector");
        _detector = new QTimer(this);
        QObject::connect(_detector, &QTimer::timeout, this, &CustomJRPCPeer::pingCheck);
        _detector->start(disconnectCheckIntervalMs);
    }
    // After 7 only 8 passes; 9 or a second 7 is logged as loss. The test against INT64_MAX keeps
    // the addition from overflowing, and the first ping has nothing to compare with.
    if (_lastPingCounter && !(*_lastPingCounter < INT64_MAX && counter == *_lastPingCounter + 1)) {
        linkLogger().w("... packet loss with server (" + std::to_string(*_lastPingCounter) + "/" +
                       std::to_string(counter) + ") !!");
    }
    _lastPingCounter = counter;
    _heard();
    return "pong";
}

CustomJRPCPeer::Clock::time_point CustomJRPCPeer::updateLastPacketReceived() {
    _heard();
    // Has a value here, because _heard has just set it.
    return *_lastPacketReceived;
}

void CustomJRPCPeer::_heard() {
    _lastPacketReceived = clock();
    if (!_serverSilent) return;
    linkLogger().i("The server is heard again");
    _setSilent(false);
}

void CustomJRPCPeer::_setSilent(bool silent) {
    // Only a change is logged and emitted, so the repeated checks of pingCheck do not repeat the
    // signal.
    if (silent == _serverSilent) return;
    _serverSilent = silent;
    if (silent) linkLogger().w("The server has been silent past the limit");
    emit serverSilent(silent);
}

void CustomJRPCPeer::pingCheck() {
    const int inProgress = _requestsInProgress;
    if (!_isConnected || !_lastPacketReceived) return;
    // Fractions are cut off: with a limit of 10 seconds, 10.9 still counts as 10 and passes, and
    // the limit is exceeded from 11 on.
    const auto silence =
        std::chrono::duration_cast<std::chrono::seconds>(clock() - *_lastPacketReceived).count();
    if (silence <= disconnectTimeoutSeconds) return;
    // Told at once, whatever is pending: the screen must not wait for the connection to close.
    _setSilent(true);
    // A long operation may keep the server busy, so it gets the longer limit. Nothing is closed
    // now, and the next tick of the timer looks again.
    if (inProgress > 0 && _longOperationInProgress && silence <= longOperationTimeoutSeconds) {
        linkLogger().i("Detected client disconnect. But request in progress. Skip reset for now.");
        return;
    }
    linkLogger().w("Detected client disconnect. Handle reconnect.");
    if (_peer) _peer->close();  // not waited for: the end of the connection runs the reset
}

}  // namespace km
