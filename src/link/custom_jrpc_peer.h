#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>
#include <boost/json/value.hpp>

#include "json_rpc_connection.h"

class QTimer;

namespace km {

class JRPCClient;

// The one supervised JSON-RPC conversation with the point-of-sale server. Every connect opens a
// new WebSocket and a new connection inside this object; it greets the server with "hello",
// answers "ping" with "pong", closes a connection that has gone silent, and reconnects after a
// closed connection or a failed greeting with a growing delay. The delay starts again from its
// shortest only once a connection has lasted (a load of kitchen orders answered on it, or
// lastingConnectionMs since its greeting): a server that greets and drops every connection at
// once is reconnected to ever more slowly, not every 250 ms with a full reload each time.
// Counters, the reconnect schedule and the silence detector belong to the object and last as
// long as it does.
//
// Only method names and request counts reach the log, never parameters, replies or frames.
class CustomJRPCPeer : public QObject {
    Q_OBJECT
  public:
    using Clock = std::chrono::steady_clock;
    using ChannelFactory = std::function<WebSocketChannel*(const QUrl&)>;

    static constexpr quint16 kDefaultPort = 4321;

    // "ws://<address>:<port>/ws"; "localhost" without an address. Nothing is opened.
    CustomJRPCPeer(std::optional<QHostAddress> address, JRPCClient* jrpcClient, quint16 port = kDefaultPort,
                   QObject* parent = nullptr);
    ~CustomJRPCPeer() override;

    // Closes the current connection when this is a reconnect, opens a new one, registers "ping",
    // listens and sends "hello". Completes once "hello" is sent, without waiting for its reply.
    // A channel that cannot be opened runs the reset instead of failing.
    QCoro::Task<CustomJRPCPeer*> connect();

    // The monitor quits: no connection is opened any more, and the current one is closed with
    // 1001 ("going away"). Completes once it has ended: the server answered, or the channel's
    // closeTimeoutMs passed.
    QCoro::Task<> goAway();
    bool goingAway() const { return _goingAway; }

    // Registers a method on the current connection only: after a reconnect it must be
    // registered again.
    void registerMethod(const std::string& name, JsonRpcConnection::Handler handler);

    // An ordinary request: its failure is logged and gives no result. A request that cannot be
    // sent at all (no connection, or a closed one) throws JsonRpcStateError. With `read`, the
    // reply's result goes to it where the reply arrives (JsonRpcConnection::sendRequest) and the
    // request gives null once it has read.
    QCoro::Task<std::optional<boost::json::value>> sendRequest(
        std::string method, std::optional<boost::json::value> params = std::nullopt,
        JsonRpcConnection::ReplyReader read = nullptr);
    // A long request: while it runs the silence limit is longOperationTimeoutSeconds; every
    // failure reaches the caller.
    QCoro::Task<boost::json::value> sendLongRequest(std::string method, boost::json::value params);

    // One check of the silence detector. A server silent past disconnectTimeoutSeconds is told
    // (serverSilent) whatever is pending, also while a long request keeps the connection open.
    void pingCheck();
    // The connection has carried what the application connects for (a load of kitchen orders was
    // answered on it): when it is still the current, greeted and open one, the next reconnect
    // waits the shortest delay again. Any other connection changes nothing.
    void connectionLasted(const JsonRpcConnection* connection);
    // The server has been heard from now.
    Clock::time_point updateLastPacketReceived();

    // The delay before the reconnect that follows the given number of earlier attempts.
    int reconnectDelayMs(int attempt) const;

    // Opens a WebSocket to the address.
    static WebSocketChannel* createWebSocketChannel(const QUrl& uri);

    const QUrl& uri() const { return _uri; }
    bool isConnected() const { return _isConnected; }
    // Whether the connected server has been silent past disconnectTimeoutSeconds and not heard since.
    bool isServerSilent() const { return _serverSilent; }
    bool disconnectDetectorStarted() const { return _disconnectDetectorStarted; }
    bool longOperationInProgress() const { return _longOperationInProgress; }
    int requestsInProgress() const { return _requestsInProgress; }
    int reconnectCount() const { return _reconnectCount; }
    // The reconnects scheduled since the last connection that lasted; one that lasted by its
    // time is counted as such when it drops.
    int reconnectAttempt() const { return _reconnectAttempt; }
    int pendingHellos() const { return _pendingHellos; }
    std::optional<std::int64_t> lastPingCounter() const { return _lastPingCounter; }
    std::optional<Clock::time_point> lastPacketReceived() const { return _lastPacketReceived; }
    // The delay of the pending reconnect, or none.
    std::optional<int> pendingReconnectDelayMs() const;
    JsonRpcConnection* connection() const { return _peer; }

    // Timings (tests shorten them) and the hooks that tests replace.
    int disconnectTimeoutSeconds = 10;
    int longOperationTimeoutSeconds = 100;
    int disconnectCheckIntervalMs = 2500;
    int helloTimeoutMs = 10000;
    int reconnectBaseDelayMs = 250;
    int reconnectStepMs = 100;
    int reconnectMaxDelayMs = 1000;
    // A greeted connection up this long (by `clock`) has lasted, loaded or not.
    int lastingConnectionMs = 10000;
    // The largest message, and frame, taken from the server; a larger one closes the connection
    // before it is held whole. Ample for the largest configuration.
    qint64 maxMessageBytes = qint64(64) << 20;
    // The most values that one message may hold; a message of more is answered as one that is not
    // JSON before its values take their memory (about 50 bytes each), and logged with its size.
    std::size_t maxMessageValues = json::ParseLimits{}.maxValues;
    ChannelFactory channelFactory = &CustomJRPCPeer::createWebSocketChannel;
    std::function<Clock::time_point()> clock = &Clock::now;

  signals:
    // True after each successful "hello", false at each reset.
    void connectionStatus(bool connected);
    // True once the connected server has been silent past disconnectTimeoutSeconds, found by the
    // detector while the connection may stay open for a long request; false when the server is
    // heard again or the session is reset (after connectionStatus(false)).
    void serverSilent(bool silent);

  private:
    QCoro::Task<> _hello(JsonRpcConnection* connection);
    void _onHelloReply(const std::optional<boost::json::value>& reply);
    void _onHelloFailure(const std::string& error);
    void _onEnded(bool withError, const QString& error);
    void _resetSession(std::optional<std::string> error = std::nullopt);
    // The current connection is done with: when it lasted its time, the next reconnect waits the
    // shortest delay again.
    void _settleSchedule();
    void _scheduleReconnect();
    QCoro::Task<> _reconnect();
    boost::json::value _onPing(const JsonRpcParameters& params);
    void _heard();
    void _setSilent(bool silent);
    void _retire(JsonRpcConnection* connection);

    QUrl _uri;
    JRPCClient* _jrpcClient;
    QPointer<JsonRpcConnection> _peer;
    bool _isConnected = false;
    bool _serverSilent = false;
    bool _disconnectDetectorStarted = false;
    bool _longOperationInProgress = false;
    std::optional<std::int64_t> _lastPingCounter;
    std::optional<Clock::time_point> _lastPacketReceived;
    bool _firstConnect = true;
    int _pendingHellos = 0;
    int _reconnectCount = 0;
    int _requestsInProgress = 0;
    // Counts the sessions: a request that ends after the session it began in was reset no longer
    // counts among those in progress, nor holds the long operation's mark.
    std::uint64_t _session = 0;
    bool _isClosing = false;
    bool _goingAway = false;
    QTimer* _reconnectTimer = nullptr;
    int _reconnectAttempt = 0;
    // When the current connection was greeted; none before, once it has lasted, and after a reset.
    std::optional<Clock::time_point> _greetedAt;
    QTimer* _detector = nullptr;
};

}  // namespace km
