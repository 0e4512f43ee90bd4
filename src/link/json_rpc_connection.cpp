#include "json_rpc_connection.h"

#include <algorithm>

#include <QTimer>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "foundation/json.h"
#include "foundation/json_error.h"
#include "foundation/logger.h"
#include "json_rpc_error.h"
#include "link_helpers.h"

namespace km {

namespace {

boost::json::object envelope() {
    boost::json::object o;
    o["jsonrpc"] = "2.0";
    return o;
}

std::optional<std::int64_t> integerId(const boost::json::value& id) {
    if (id.is_int64()) return id.get_int64();
    if (id.is_uint64() && id.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(id.get_uint64());
    return std::nullopt;
}

std::exception_ptr closedError() {
    return std::make_exception_ptr(JsonRpcStateError("The connection closed before the request was sent."));
}

std::exception_ptr unansweredError() {
    return std::make_exception_ptr(
        JsonRpcUnansweredError("The connection closed after the request was sent, before the reply came."));
}

}  // namespace

JsonRpcConnection::JsonRpcConnection(WebSocketChannel* channel, QObject* parent)
    : QObject(parent), _channel(channel) {
    _channel->setParent(this);
    connect(_channel, &WebSocketChannel::connected, this, &JsonRpcConnection::_flushQueue);
    connect(_channel, &WebSocketChannel::textMessageReceived, this, &JsonRpcConnection::_onMessage);
    connect(_channel, &WebSocketChannel::ended, this, &JsonRpcConnection::_finish);
    // A channel that ended before it was handed over has said so already.
    if (_channel->state() == WebSocketChannel::State::closed)
        QTimer::singleShot(0, this, &JsonRpcConnection::_finish);
}

JsonRpcConnection::~JsonRpcConnection() {
    _channel->disconnect(this);
    if (!_closed) {
        _closed = true;
        _channel->abort();
        _failPending();
        _ended.complete(Done{});
    }
}

void JsonRpcConnection::registerMethod(const std::string& name, Handler handler) {
    _methods[name] = std::move(handler);
}

void JsonRpcConnection::listen() {
    if (_listening) return;
    _listening = true;
    for (const std::string& message : std::exchange(_unhandled, {})) _onMessage(message);
}

QCoro::Task<boost::json::value> JsonRpcConnection::sendRequest(std::string method,
                                                               std::optional<boost::json::value> params,
                                                               ReplyReader read) {
    if (_closed) throw JsonRpcStateError("The connection is closed.");
    const std::int64_t id = _nextId++;
    boost::json::object request = envelope();
    request["method"] = method;
    if (params) request["params"] = std::move(*params);
    request["id"] = id;
    Completer<boost::json::value> reply;
    _pending.emplace(id, Pending{reply, std::move(read)});
    _write(json::serialize(request), id);
    // The connection may be gone by the time the reply or the failure arrives: only the
    // completer is touched from here on.
    co_return co_await reply.future();
}

QCoro::Task<> JsonRpcConnection::close(std::uint16_t code) {
    if (!_closed && !_closing) {
        _closing = true;
        // A channel still connecting is cut; its end follows from the event loop.
        _channel->close(code);
    }
    Completer<Done> ended = _ended;
    co_await ended.future();
}

QCoro::Task<> JsonRpcConnection::whenEnded() const {
    Completer<Done> ended = _ended;
    co_await ended.future();
}

void JsonRpcConnection::_finish() {
    if (_closed) return;
    _closed = true;
    _queued.clear();
    _failPending();
    _ended.complete(Done{});
    // A closing of our own is a normal end whatever the channel reported on the way.
    const bool withError = _channel->failed() && !_closing;
    emit ended(withError, withError ? _channel->errorString() : QString());
}

void JsonRpcConnection::_failPending() {
    // What the other side may have received is told apart from what never left.
    for (auto& [id, pending] : _pending)
        pending.reply.completeError(_written.contains(id) ? unansweredError() : closedError());
    _pending.clear();
    _written.clear();
}

void JsonRpcConnection::_write(std::string frame, std::optional<std::int64_t> request) {
    if (_closed) return;
    if (_channel->isOpen() && _queued.empty()) {
        _sendNow(std::move(frame), request);
        return;
    }
    _queued.emplace_back(request, std::move(frame));
}

void JsonRpcConnection::_sendNow(std::string frame, std::optional<std::int64_t> request) {
    const bool handed = _channel->sendText(std::move(frame));
    if (request && handed && _pending.contains(*request)) _written.insert(*request);
}

void JsonRpcConnection::_flushQueue() {
    for (auto& [request, frame] : std::exchange(_queued, {})) _sendNow(std::move(frame), request);
}

void JsonRpcConnection::_answerError(const boost::json::value& id, std::int64_t code,
                                     const std::string& message) {
    boost::json::object response = envelope();
    response["error"] = JsonRpcError(code, message).toJson();
    response["id"] = id;
    _write(json::serialize(response));
}

void JsonRpcConnection::_onMessage(const std::string& text) {
    if (!_listening) {
        _unhandled.push_back(text);
        return;
    }
    if (_closed) return;
    // While a reply with a reader is awaited, messages are read on the thread's arena: such a
    // reply (a large list) is read where it stands and its tree freed at once, without the count
    // that every value on a shared arena keeps. The parts that other messages hand on are copied
    // off it. Otherwise the tree lives on an arena of its own, which a reply's result handed on
    // keeps for as long as it lives.
    const bool scratch =
        std::any_of(_pending.begin(), _pending.end(), [](const auto& p) { return bool(p.second.read); });
    std::optional<json::ThreadArena> arena;
    if (scratch) arena.emplace();
    // Built in place on the storage it is parsed on: assigned to a value on the heap, the tree
    // would be copied whole onto the heap.
    std::optional<boost::json::value> message;
    try {
        // Parsed from the bytes as they came: the text is held once, by the channel.
        message.emplace(json::parse(text, arena ? arena->storage() : json::arenaOfItsOwn(text.size()),
                                    {.maxValues = maxMessageValues}));
    } catch (const JsonLimitError& e) {
        const std::string refused =
            "Refused a message of " + std::to_string(text.size()) + " bytes: " + e.what();
        linkLogger().w(refused);
        if (!_written.empty()) {
            // It may be the reply that one of them waits for, which would then never come.
            linkLogger().w("Closing the link with " + std::to_string(WebSocketChannel::messageTooBig) + ": " +
                           std::to_string(_written.size()) +
                           " requests wait for replies, and the message refused may be one");
            _channel->close(WebSocketChannel::messageTooBig, e.what());
            return;
        }
        _answerError(nullptr, JsonRpcCode::parseError, "Invalid JSON.");
        return;
    } catch (const JsonError&) {
        _answerError(nullptr, JsonRpcCode::parseError, "Invalid JSON.");
        return;
    }
    _handleMessage(*message, scratch);
}

void JsonRpcConnection::_handleMessage(boost::json::value& message, bool scratch) {
    if (!message.is_object()) {
        // Batches are not spoken here.
        _answerError(nullptr, JsonRpcCode::invalidRequest, "Request must be an object.");
        return;
    }
    boost::json::object& o = message.get_object();
    if (o.contains("method")) {
        _handleRequest(o);
    } else if (o.contains("result") || o.contains("error")) {
        _handleResponse(o, scratch);
    } else {
        const auto id = o.find("id");
        _answerError(id != o.end() ? id->value() : nullptr, JsonRpcCode::invalidRequest,
                     "Request must have a method.");
    }
}

void JsonRpcConnection::_handleResponse(boost::json::object& message, bool scratch) {
    const auto idIt = message.find("id");
    if (idIt == message.end()) return;
    const auto id = integerId(idIt->value());
    if (!id) return;
    const auto pending = _pending.find(*id);
    if (pending == _pending.end()) return;  // not ours, or already failed
    Completer<boost::json::value> reply = pending->second.reply;
    const ReplyReader read = std::move(pending->second.read);
    _pending.erase(pending);
    _written.erase(*id);

    const auto error = message.find("error");
    if (error != message.end() && !error->value().is_null()) {
        std::int64_t code = JsonRpcCode::internalError;
        std::string text = "Error reply without a message.";
        std::optional<boost::json::value> data;
        if (const auto* e = error->value().if_object()) {
            if (const auto c = e->find("code"); c != e->end())
                if (auto n = integerId(c->value())) code = *n;
            if (const auto m = e->find("message"); m != e->end() && m->value().is_string())
                text = std::string(m->value().get_string());
            // On the heap: an error may be kept long after its message.
            if (const auto d = e->find("data"); d != e->end()) data = boost::json::value(d->value(), {});
        }
        reply.completeError(std::make_exception_ptr(JsonRpcError(code, std::move(text), std::move(data))));
        return;
    }
    const auto result = message.find("result");
    if (read) {
        // The result where it stands: a conditional of it and a null made there would hand the
        // reader a copy of the whole result.
        const boost::json::value null;
        const boost::json::value& given = result != message.end() ? result->value() : null;
        try {
            read(given);
        } catch (...) {
            reply.completeError(std::current_exception());
            return;
        }
        reply.complete(nullptr);
        return;
    }
    if (result == message.end()) {
        reply.complete(nullptr);
    } else if (scratch) {
        // Off the thread's arena, which ends with this read; the copy's arena grows from a small
        // first block.
        reply.complete(boost::json::value(result->value(), json::arenaOfItsOwn(0)));
    } else {
        reply.complete(std::move(result->value()));
    }
}

void JsonRpcConnection::_handleRequest(boost::json::object& message) {
    const auto idIt = message.find("id");
    std::optional<boost::json::value> id;
    // On the heap: kept until the answer, the id would keep the message's arena after the handler
    // has let go of the parameters.
    if (idIt != message.end()) id = boost::json::value(idIt->value(), {});
    const boost::json::value answerId = id ? *id : boost::json::value(nullptr);

    const auto version = message.find("jsonrpc");
    if (version == message.end() || !version->value().is_string() || version->value().get_string() != "2.0") {
        if (id) _answerError(answerId, JsonRpcCode::invalidRequest, "Request must speak JSON-RPC 2.0.");
        return;
    }
    const boost::json::value& methodValue = message.at("method");
    if (!methodValue.is_string()) {
        if (id) _answerError(answerId, JsonRpcCode::invalidRequest, "Request method must be a string.");
        return;
    }
    const std::string method(methodValue.get_string());
    boost::json::value params = nullptr;
    if (const auto p = message.find("params"); p != message.end()) {
        if (!p->value().is_object() && !p->value().is_array()) {
            if (id)
                _answerError(answerId, JsonRpcCode::invalidRequest,
                             "Request params must be a list or a map.");
            return;
        }
        // On the heap: a handler may keep them long after the message, which may live on the
        // thread's arena.
        params = boost::json::value(p->value(), boost::json::storage_ptr());
    }
    const auto handler = _methods.find(method);
    if (handler == _methods.end()) {
        if (id) _answerError(answerId, JsonRpcCode::methodNotFound, "Unknown method \"" + method + "\".");
        return;
    }
    _runHandler(QPointer<JsonRpcConnection>(this), handler->second,
                JsonRpcParameters(method, std::move(params)), std::move(id));
}

QCoro::Task<> JsonRpcConnection::_runHandler(QPointer<JsonRpcConnection> self, Handler handler,
                                             JsonRpcParameters params, std::optional<boost::json::value> id) {
    boost::json::object response = envelope();
    try {
        QCoro::Task<boost::json::value> call = handler(std::move(params));
        response["result"] = co_await call;
    } catch (const JsonRpcError& e) {
        response["error"] = e.toJson();
    } catch (const std::exception& e) {
        response["error"] = JsonRpcError(JsonRpcCode::internalError, e.what()).toJson();
    } catch (...) {
        response["error"] = JsonRpcError(JsonRpcCode::internalError, "Internal error.").toJson();
    }
    if (!id || !self || self->_closed) co_return;
    response["id"] = *id;
    self->_write(json::serialize(response));
}

}  // namespace km
