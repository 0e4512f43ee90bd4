#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>
#include <boost/json/value.hpp>

#include "completer.h"
#include "foundation/json.h"
#include "json_rpc_parameters.h"
#include "web_socket_channel.h"

namespace km {

// One JSON-RPC 2.0 conversation over the text messages of a WebSocket, both ways: requests with
// numeric ids and named or positional parameters go out, and the other side's requests are
// answered by the methods registered here. A notification (a request without id) is never
// answered; an unknown method is answered -32601, a missing or mistyped parameter -32602.
//
// Frames written while the channel is still connecting wait and go out once it is connected.
// When the channel ends, every request still waiting fails with JsonRpcStateError: with
// JsonRpcUnansweredError when its frame had been handed to the channel, so that the caller knows
// the other side may have taken it. A request made afterwards fails at once with
// JsonRpcStateError. Requests have no time limit.
// A message is parsed from its UTF-8 bytes as they came. A message of more values than
// maxMessageValues is answered as one that is not JSON, or, while requests wait for their replies
// (it may be one of them), closes the link with 1009 (message too big), so that they fail as
// unanswered instead of waiting for ever; a message larger than the channel takes closes the link
// with 1009 too. Of messages the log gets only the size and the reason of a message refused so,
// never their content: they carry tokens and PINs.
class JsonRpcConnection : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<QCoro::Task<boost::json::value>(JsonRpcParameters)>;
    // Reads the result of a reply where the reply arrives, before the request completes: the tree
    // of a large reply then lives on the thread's arena and ends with the read, so that only what
    // the reader copies out (records) outlives the message. It must not throw, nor keep a
    // reference into the result.
    using ReplyReader = std::function<void(const boost::json::value& result)>;

    // Takes the channel (opened, connecting or connected) and owns it from now on.
    explicit JsonRpcConnection(WebSocketChannel* channel, QObject* parent = nullptr);
    ~JsonRpcConnection() override;

    // Registers or replaces a method the other side may call.
    void registerMethod(const std::string& name, Handler handler);
    // Starts handling the frames that arrive; until then they wait.
    void listen();

    // The result of the request; throws JsonRpcError for an error reply and JsonRpcStateError
    // when the connection is closed or closes before the reply (JsonRpcUnansweredError once the
    // request was handed to the channel). Params is an object, a list or absent. With `read`, the
    // result goes to it and the request completes with null once it has read.
    QCoro::Task<boost::json::value> sendRequest(std::string method,
                                                std::optional<boost::json::value> params = std::nullopt,
                                                ReplyReader read = nullptr);

    // Closes the channel with the close code and completes once the connection has ended (also
    // when the other side never answers the closing handshake).
    QCoro::Task<> close(std::uint16_t code = WebSocketChannel::normalClosure);
    // Completes once the connection has ended, however it ended.
    QCoro::Task<> whenEnded() const;
    bool isClosed() const { return _closed; }

    WebSocketChannel* channel() const { return _channel; }
    int pendingRequestCount() const { return static_cast<int>(_pending.size()); }

    // The most values that one message may hold (every number, text, list and object counts).
    std::size_t maxMessageValues = json::ParseLimits{}.maxValues;

  signals:
    // Emitted once when the channel has ended: normally (a closing handshake of either side, or
    // our close), or after a failure whose text is given.
    void ended(bool withError, const QString& error);

  private:
    void _onMessage(const std::string& message);
    // `scratch`: the message lives on the thread's arena, and what is handed on is copied off it.
    void _handleMessage(boost::json::value& message, bool scratch);
    void _handleResponse(boost::json::object& message, bool scratch);
    void _handleRequest(boost::json::object& message);
    // Writes a frame, or keeps it until the channel is connected; `request` names the request
    // whose frame it is.
    void _write(std::string frame, std::optional<std::int64_t> request = std::nullopt);
    void _sendNow(std::string frame, std::optional<std::int64_t> request);
    void _flushQueue();
    void _failPending();
    void _finish();
    void _answerError(const boost::json::value& id, std::int64_t code, const std::string& message);

    static QCoro::Task<> _runHandler(QPointer<JsonRpcConnection> self, Handler handler,
                                     JsonRpcParameters params, std::optional<boost::json::value> id);

    WebSocketChannel* _channel;
    std::unordered_map<std::string, Handler> _methods;
    struct Pending {
        Completer<boost::json::value> reply;
        ReplyReader read;
    };
    std::map<std::int64_t, Pending> _pending;
    // The waiting requests whose frames the channel has been handed.
    std::set<std::int64_t> _written;
    // Frames written before the channel connected, with the request of each.
    std::vector<std::pair<std::optional<std::int64_t>, std::string>> _queued;
    std::vector<std::string> _unhandled;  // messages that arrived before listen()
    std::int64_t _nextId = 0;
    bool _listening = false;
    bool _closing = false;
    bool _closed = false;
    Completer<Done> _ended;
};

}  // namespace km
