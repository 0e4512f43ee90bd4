// The requests that the monitor sends to the server, grouped by the server's services:
// configuration and terminals, operators, rooms, tables and orders.

#include <functional>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "custom_jrpc_peer.h"
#include "foundation/json_error.h"
#include "foundation/logger.h"
#include "jrpc_client.h"
#include "json_rpc_error.h"
#include "link_helpers.h"
#include "model/catalogue/sell_departments.h"
#include "model/config/configuration.h"
#include "model/shop/deserialize_list.h"
#include "reply_error.h"

namespace km {

namespace {

// Runs the reader of a reply; a reading failure becomes the request's ReplyError.
template <class F>
auto readReply(const std::string& method, F&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const JsonError& e) {
        throw ReplyError(method, e.what());
    }
}

// The reply a request cannot do without.
const boost::json::value& requiredReply(const std::string& method, const boost::json::value& reply) {
    if (reply.is_null()) throw ReplyError(method, "no reply");
    return reply;
}
const boost::json::value& requiredReply(const std::string& method,
                                        const std::optional<boost::json::value>& reply) {
    if (!reply) throw ReplyError(method, "no reply");
    return requiredReply(method, *reply);
}

const boost::json::object& replyObject(const boost::json::value& reply) {
    if (!reply.is_object()) throw JsonError::wrongType("object", reply.kind());
    return reply.get_object();
}

// A list of records, each read by its own reader; a failure names the element's index.
template <class T>
std::vector<T> readList(const boost::json::value& list) {
    if (!list.is_array()) throw JsonError::wrongType("list", list.kind());
    std::vector<T> records;
    records.reserve(list.get_array().size());
    for (std::size_t i = 0; i < list.get_array().size(); ++i) {
        try {
            records.push_back(T::fromJson(list.get_array()[i]));
        } catch (JsonError& e) {
            e.prefixIndex(i);
            throw;
        }
    }
    return records;
}

// The kitchen orders of a "getKitchenOrders" reply. One kitchen order that does not read hides
// none of the others: it is logged by its key path.
std::vector<KitchenOrder> readKitchenOrders(const boost::json::value& reply) {
    return readReply("getKitchenOrders", [&] {
        return KitchenOrder::listFromJson(requiredReply("getKitchenOrders", reply), [](const JsonError& e) {
            linkLogger().e(std::string("Record left out of the reply to \"getKitchenOrders\": ") + e.what());
        });
    });
}

boost::json::value textOrNull(const std::optional<std::string>& text) {
    return text ? boost::json::value(*text) : boost::json::value(nullptr);
}

}  // namespace

CustomJRPCPeer& JRPCClient::_requirePeer() const {
    if (!_peer) throw JsonRpcStateError("The link to the server is not set up.");
    return *_peer;
}

TableStatusStream* JRPCClient::tableStatusStream(const std::string& tableId) const {
    const auto it = _tableStatusStreams.find(tableId);
    return it == _tableStatusStreams.end() ? nullptr : it->second.data();
}

QCoro::Task<Configuration*> JRPCClient::getConfig(std::string version) {
    CustomJRPCPeer& peer = _requirePeer();
    QCoro::Task<std::optional<boost::json::value>> request =
        peer.sendRequest("getConfig", boost::json::object{{"version", std::move(version)}});
    const std::optional<boost::json::value> reply = co_await request;
    if (!reply || reply->is_null()) co_return nullptr;
    // The whole document is read before it replaces the settings in force.
    Configuration& configuration = readReply("getConfig", [&]() -> Configuration& {
        replyObject(*reply);
        return Configuration::fromJson(*reply);
    });
    SellDepartments::instance().load();
    co_return &configuration;
}

QCoro::Task<bool> JRPCClient::registerTerminalWithCloning(Terminal terminal) {
    CustomJRPCPeer& peer = _requirePeer();
    boost::json::object params;
    params["sn"] = textOrNull(terminal.sn);
    params["type"] = terminal.type ? boost::json::value(std::string(terminalTypeName(*terminal.type)))
                                   : boost::json::value(nullptr);
    QCoro::Task<std::optional<boost::json::value>> request =
        peer.sendRequest("registerTerminalWithCloning", std::move(params));
    const std::optional<boost::json::value> reply = co_await request;
    if (!reply || reply->is_null()) co_return false;
    Terminal registered = readReply("registerTerminalWithCloning", [&] {
        replyObject(*reply);
        return Terminal::fromJson(*reply);
    });
    Terminal::setMe(std::move(registered));
    co_return true;
}

QCoro::Task<std::vector<Operator>> JRPCClient::getOperators() {
    CustomJRPCPeer& peer = _requirePeer();
    QCoro::Task<std::optional<boost::json::value>> request = peer.sendRequest("getOperators");
    const std::optional<boost::json::value> reply = co_await request;
    co_return readReply("getOperators",
                        [&] { return readList<Operator>(requiredReply("getOperators", reply)); });
}

QCoro::Task<std::vector<KitchenOrder>> JRPCClient::getKitchenOrders(std::string printer) {
    CustomJRPCPeer& peer = _requirePeer();
    const QPointer<CustomJRPCPeer> sentBy(&peer);
    const QPointer<JsonRpcConnection> sentOn(peer.connection());
    // The list is read where the reply arrives, while its tree is at hand (a reply of some hundred
    // orders is some megabytes): only the records outlive the message.
    struct Read {
        bool done = false;
        std::vector<KitchenOrder> orders;
        std::exception_ptr failure;
    };
    const auto read = std::make_shared<Read>();
    QCoro::Task<std::optional<boost::json::value>> request =
        peer.sendRequest("getKitchenOrders", boost::json::object{{"printer", std::move(printer)}},
                         [read](const boost::json::value& result) {
                             read->done = true;
                             try {
                                 read->orders = readKitchenOrders(result);
                             } catch (...) {
                                 read->failure = std::current_exception();
                             }
                         });
    const std::optional<boost::json::value> reply = co_await request;
    // A request ends with its answer or with its connection: ended on a connection still up, it
    // was answered, whatever the answer, and that connection has lasted.
    if (sentBy) sentBy->connectionLasted(sentOn);
    if (read->failure) std::rethrow_exception(read->failure);
    if (!read->done) requiredReply("getKitchenOrders", reply);
    co_return std::move(read->orders);
}

QCoro::Task<std::vector<std::shared_ptr<const Room>>> JRPCClient::getRooms() {
    CustomJRPCPeer& peer = _requirePeer();
    QCoro::Task<std::optional<boost::json::value>> request = peer.sendRequest("getRooms");
    const std::optional<boost::json::value> reply = co_await request;
    co_return readReply("getRooms",
                        [&] { return deserializeList<Room>("rooms", requiredReply("getRooms", reply)); });
}

QCoro::Task<std::vector<std::shared_ptr<const Table>>> JRPCClient::getTables() {
    CustomJRPCPeer& peer = _requirePeer();
    // The streams of the earlier tables end here, before the request: their listeners hear
    // nothing more.
    for (auto& [id, stream] : std::exchange(_tableStatusStreams, {}))
        if (stream) stream->deleteLater();
    QPointer<JRPCClient> self(this);
    QCoro::Task<boost::json::value> request = peer.sendLongRequest("getTables", boost::json::object{});
    const boost::json::value reply = co_await request;
    std::vector<std::shared_ptr<const Table>> tables = readReply("getTables", [&] {
        const boost::json::value& list = requiredReply("getTables", reply);
        // Every table must have its id before the store is touched.
        if (list.is_array())
            for (std::size_t i = 0; i < list.get_array().size(); ++i) {
                const boost::json::value& table = list.get_array()[i];
                const boost::json::value* id =
                    table.is_object() ? table.get_object().if_contains("_id") : nullptr;
                if (table.is_object() && (!id || id->is_null()))
                    throw JsonError::missing().prefixKey("_id").prefixIndex(i);
            }
        return deserializeList<Table>("tables", list);
    });
    if (!self) co_return tables;
    for (const auto& table : tables) {
        auto* stream = new TableStatusStream();
        stream->setParent(this);
        _tableStatusStreams[*table->id] = stream;
    }
    co_return tables;
}

QCoro::Task<OrderInformation> JRPCClient::addOrder(const Terminal& terminal, const Order& order, bool print) {
    // The parameters in the order the server reads them; the records are copied into their JSON
    // forms now, so the caller's objects are not needed afterwards.
    boost::json::object params;
    params["order"] = order.toJson();
    params["print"] = print;
    for (const char* flag : {"park", "fromMqtt", "checkLimitedOrderableProducts", "autoAllocateBlock",
                             "markAsPrinted", "scheduleOrder"})
        params[flag] = false;
    params["fromTerminal"] = terminal.toJson();
    return _addOrder(std::move(params));
}

QCoro::Task<OrderInformation> JRPCClient::_addOrder(boost::json::object params) {
    CustomJRPCPeer& peer = _requirePeer();
    QCoro::Task<boost::json::value> request = peer.sendLongRequest("addOrder", std::move(params));
    const boost::json::value reply = co_await request;
    OrderInformation information = readReply("addOrder", [&] {
        replyObject(reply);
        return OrderInformation::fromJson(reply);
    });
    if (information.tableOrders)
        tableOrdersOf(*information.tableOrders).currentSubTableContext =
            std::string(TableOrders::kDefaultContext);
    co_return information;
}

}  // namespace km
