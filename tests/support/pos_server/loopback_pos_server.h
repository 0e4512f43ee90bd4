#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

class QUdpSocket;
class QWebSocket;
class QWebSocketServer;

namespace km::test {

// How the loopback server answers one request.
struct PosAnswer {
    enum class Kind { Result, Error, Silent };
    Kind kind = Kind::Result;
    boost::json::value result;
    std::int64_t code = 0;
    std::string message;

    static PosAnswer withResult(boost::json::value v) { return {Kind::Result, std::move(v), 0, {}}; }
    static PosAnswer withError(std::int64_t code, std::string message) {
        return {Kind::Error, nullptr, code, std::move(message)};
    }
    // No answer at all.
    static PosAnswer silent() { return {Kind::Silent, nullptr, 0, {}}; }
};

// One frame the server received, with the index of the client connection it came on.
struct PosFrame {
    int connection = 0;
    std::string text;
    boost::json::value json;  // null when the text is not JSON

    // The frame of a text as it came.
    static PosFrame read(int connection, const QString& text);

    // The request's method, or empty for a reply.
    std::string method() const;
    const boost::json::value& params() const;
};

// A point-of-sale server on 127.0.0.1 for tests and demonstrations: it accepts WebSockets on
// "/ws", answers "hello" and "login" (and any method given a script) with scripted replies,
// calls "ping" and "notify" on the client, and records every frame it receives.
class LoopbackPosServer : public QObject {
    Q_OBJECT
  public:
    // Scripted answer to a request; params is the request's "params" (null without).
    using Script = std::function<PosAnswer(const boost::json::value& params)>;

    explicit LoopbackPosServer(QObject* parent = nullptr);
    ~LoopbackPosServer() override;

    // Listens on 127.0.0.1 (or another loopback address), on a free port unless one is given;
    // false when it cannot.
    bool listen(quint16 port = 0, const QString& address = QStringLiteral("127.0.0.1"));
    quint16 port() const;

    // The answer to a method; without one "hello" and "login" get their defaults and any other
    // method the JSON-RPC error -32601.
    void script(const std::string& method, Script script);
    void answer(const std::string& method, PosAnswer answer);
    // The defaults: "hello" answers the text of {"host": host, "jwt": helloToken}, "login"
    // answers {"jwt": loginToken}.
    std::string host = "pos-loopback";
    std::string helloToken = "hello-token";
    std::string loginToken = "login-token";
    // The data behind the other methods' defaults: "getConfig" answers the configuration,
    // "registerTerminalWithCloning" a terminal with the serial and type it was sent, "getOperators",
    // "getRooms" and "getTables" their lists, "getKitchenOrders" the list of the printer named (an
    // empty list for any other), "addOrder" the order information, "indirectJobPrinted" and
    // "pingBackStart" true.
    boost::json::value configuration = boost::json::object{{"shop", boost::json::object{}}};
    boost::json::value operators = boost::json::array{};
    boost::json::value rooms = boost::json::array{};
    boost::json::value tables = boost::json::array{};
    std::map<std::string, boost::json::value> kitchenOrders;
    boost::json::value orderInformation = boost::json::object{{"information", boost::json::object{}}};

    // Calls on every open client connection, as a point-of-sale server pushes to every monitor;
    // each returns the request id, the same on every connection (reply() gives the first answer).
    std::int64_t sendPing(std::int64_t counter);
    // Calls "ping" on every open client connection every interval, with a counter that goes up by
    // one at each call, as a point-of-sale server keeps its monitors' silence detectors fed (none or
    // 0: stops). Off until asked for.
    void pingEvery(int intervalMs);
    // The counter of the last periodic "ping"; 0 before the first.
    std::int64_t pingCounter() const { return _pingCounter; }
    std::int64_t sendNotify(const boost::json::value& envelope);
    std::int64_t call(const std::string& method, boost::json::value params);
    // A notification (no id) to every open client connection.
    void notifyClient(const std::string& method, boost::json::value params);
    // A frame as it stands to every open client connection.
    void sendText(const std::string& text);

    // The envelope of "notify": {"f": "n", "c": command, "m": payload, "ct": now}.
    static boost::json::value envelope(const std::string& command, boost::json::value payload);

    // The frames received, oldest first. Past `frameCap` of them the older half is dropped, so that a
    // server that runs for days keeps a bounded record.
    const std::vector<PosFrame>& frames() const { return _frames; }
    std::size_t frameCap = 100000;
    // The requests of one method, in order.
    std::vector<PosFrame> requests(const std::string& method) const;
    // The reply to one of the server's requests, once it has come.
    std::optional<PosFrame> reply(std::int64_t id) const;
    int connectionCount() const { return _connectionCount; }
    int openConnections() const;
    const QString& lastPath() const { return _lastPath; }
    // The close code of each client connection that has ended, in order (1006 for one cut).
    const std::vector<int>& closeCodes() const { return _closeCodes; }

    // Closes every client connection (normally, or with the close code given) or cuts them.
    void closeClients(quint16 code = 1000);
    void abortClients();
    // Goes down as a server that is stopped does: takes no more connections, pings no more,
    // closes every client connection with 1001 ("going away") and waits for them to end, each at
    // its client's answer, at most limitMs; it then cuts those still open.
    void goDown(int limitMs);
    // Calls "ping" on every open client connection and closes it with 1001 ("going away") at once,
    // the close written behind the ping so that both leave together, as a server that shuts down
    // or restarts right after its ping does. Returns the ping's id.
    std::int64_t pingAndGoAway(std::int64_t counter);
    // An outage: the connections are cut and no new one is taken until up() listens again on the
    // same port.
    void down();
    bool up();
    // The server as a process that is stopped: its connections stay open and what they bring
    // waits, a new connection waits in the listen queue, and no ping or push goes out. resume()
    // then handles what waited, in the order it came (answering on the connections still open),
    // sends what waited to go out, and goes on as before.
    void freeze();
    void resume();
    bool frozen() const { return _frozen; }
    // The frames that came while frozen and wait to be handled: all of them, or the requests of one
    // method (a client's answer to a call that left just before the freeze waits among them too).
    std::size_t waitingFrames() const { return _waiting.size(); }
    std::size_t waitingRequests(const std::string& method) const;

  signals:
    void frameReceived();
    void clientConnected();
    void clientDisconnected();

  private:
    void _onConnection();
    void _onText(int connection, QPointer<QWebSocket> socket, const QString& text);
    void _send(const boost::json::value& message);
    PosAnswer _defaultAnswer(const std::string& method, const boost::json::value& params) const;

    QWebSocketServer* _server;
    std::vector<QWebSocket*> _clients;
    std::map<std::string, Script> _scripts;
    std::vector<PosFrame> _frames;
    std::int64_t _nextId = 1000;
    QTimer _pingTimer;
    int _pingIntervalMs = 0;
    std::int64_t _pingCounter = 0;
    bool _frozen = false;
    // What came while frozen, and what was to go out meanwhile.
    struct Waiting {
        int connection;
        QPointer<QWebSocket> socket;
        QString text;
    };
    std::vector<Waiting> _waiting;
    std::vector<std::string> _waitingOut;
    int _connectionCount = 0;
    std::vector<int> _closeCodes;
    QString _lastPath;
    quint16 _port = 0;
    QString _address;
};

// Sends discovery announcements to a multicast group on the loopback interface (multicast loop
// on, TTL 1), so that a test hears them on the same machine.
class MulticastAnnouncer {
  public:
    // Sends from the loopback address given (any address of 127.0.0.0/8 works on loopback).
    explicit MulticastAnnouncer(const std::string& source = "127.0.0.1");
    ~MulticastAnnouncer();

    // False when the datagram could not be sent.
    bool send(const std::string& group, quint16 port, const std::string& text);
    // An "announceServer" message with the payload.
    bool announce(const std::string& group, quint16 port, boost::json::value payload);

  private:
    std::unique_ptr<QUdpSocket> _socket;
};

}  // namespace km::test
