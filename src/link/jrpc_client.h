#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "attached_networks.h"
#include "completer.h"
#include "foundation/date_time.h"
#include "jrpc_context.h"
#include "json_rpc_parameters.h"
#include "messages/has_mqtt_message_dispatchers.h"
#include "messages/jrpc_print_progress_notification_message.h"
#include "messages/sync_progress.h"
#include "model/orders/kitchen_order.h"
#include "model/orders/order.h"
#include "model/orders/order_information.h"
#include "model/orders/order_progress_message.h"
#include "model/printing/printer_status.h"
#include "model/shop/operator.h"
#include "model/shop/room.h"
#include "model/shop/synthetic_table_state.h"
#include "model/shop/table.h"
#include "model/shop/terminal.h"
#include "print_relay.h"

class QNetworkDatagram;
class QTimer;
class QUdpSocket;

namespace km {

class Configuration;
class CustomJRPCPeer;
struct JRPCMessage;

// The live states pushed for one table ("tableStatusUpdate"): one stream per table id, made anew
// by every "getTables".
class TableStatusStream : public QObject {
    Q_OBJECT
  signals:
    // The whole list of states whose first element names this table.
    void states(const std::vector<km::SyntheticTableState>& states);
};

// Who this terminal is when it logs in: its serial and whether it is the server terminal.
struct LoginIdentity {
    std::optional<std::string> serial;
    bool isServer = false;
};

// The monitor's side of the server link. It finds the server by UDP multicast on the work
// area's group (or takes a given address), creates the one JSON-RPC peer, logs in after every
// successful greeting, registers the methods the server calls, owns the access token and turns
// the pushed notifications into the broadcast streams below (Qt signals).
//
// Discovery accepts an announcement only from an address on a network attached to this PC, and
// the first server taken, or the given address, stays the server for the rest of the run.
class JRPCClient : public QObject, public JRPCContext, public HasMqttMessageDispatchers {
    Q_OBJECT
  public:
    explicit JRPCClient(std::int64_t workArea, QObject* parent = nullptr);
    ~JRPCClient() override;

    // Completes once the first "login" has been sent; without a server it waits for ever.
    // Throws std::invalid_argument, with a message for people, for a work area outside 0 to 215
    // and for a server address that is not a numeric IP address.
    QCoro::Task<> init(std::optional<std::string> serverAddress = std::nullopt);

    // Opens the log file of this run under the work directory, with the application tag made of
    // the last part of the application's name, " - " and the current terminal's serial; syslog
    // only when asked and the configuration names a logging server. Throws LogFileError when the
    // file cannot be opened.
    QCoro::Task<> openLogFile(bool enableSyslog = true);
    // Whether openLogFile has run in this process.
    static bool logFileOpened();
    static void resetLogFileOpenedForTests();

    // The server's access token, from "hello", "login" and "jwtRefreshed".
    const std::optional<std::string>& accessToken() const { return _accessToken; }
    // The one way the token changes: it also becomes the process-wide token (Apis) that the
    // notification printers send; emits accessTokenChanged.
    void setAccessToken(std::string token);

    const std::optional<QHostAddress>& serverAddress() const { return _serverAddress; }
    CustomJRPCPeer* peer() const { return _peer; }
    // Whether the current connection has had its "login" answered, or has waited loginTimeout
    // for it: the application's requests go out only then, never between "hello" and "login".
    bool isSessionReady() const { return _sessionReady; }
    QUdpSocket* discoverySocket() const { return _socket.get(); }
    bool pingBackStartSent() const { return _pingBackStartSent; }
    // Completed by the first "serverReady".
    const Completer<SyncProgressState>& serverReadyState() const { return _serverReadyState; }
    // The print relay with its transport cache.
    PrintRelay& printRelay() { return _printRelay; }
    // The stream of a table's live states, or none; valid until the next "getTables".
    TableStatusStream* tableStatusStream(const std::string& tableId) const;
    std::size_t tableStatusStreamCount() const { return _tableStatusStreams.size(); }

    // ---- Requests to the server ----------------------------------------------------------------
    // Each fails at once with JsonRpcStateError while the link is not set up or its connection is
    // closed. A reply that cannot be read fails with ReplyError, which names the method and the
    // key path, never a value.

    // "getConfig": fills the process-wide configuration and reloads the sell departments; none
    // (nullptr) when the server gives no reply.
    QCoro::Task<Configuration*> getConfig(std::string version);
    // "registerTerminalWithCloning" with the terminal's serial and type name: the registered
    // terminal becomes the current terminal (true); false when the server gives no reply.
    QCoro::Task<bool> registerTerminalWithCloning(Terminal terminal);
    // "getOperators": the operators in reply order. No reply fails the call.
    QCoro::Task<std::vector<Operator>> getOperators();
    // "getRooms": the rooms, which also replace the stored rooms. No reply fails the call.
    QCoro::Task<std::vector<std::shared_ptr<const Room>>> getRooms();
    // "getTables" (long): the tables, which replace the stored tables; every per-table stream is
    // dropped and one new stream is made per table. A table without id fails the call.
    QCoro::Task<std::vector<std::shared_ptr<const Table>>> getTables();
    // "addOrder" (long) with the order, the print flag, the six false flags and the terminal, in
    // this order: the reply, its table orders in their default sub-table context. Every failure
    // reaches the caller.
    QCoro::Task<OrderInformation> addOrder(const Terminal& terminal, const Order& order, bool print);
    // "getKitchenOrders" with the printer's name: the kitchen orders the server holds for that
    // printer, in reply order. No reply fails the call.
    QCoro::Task<std::vector<KitchenOrder>> getKitchenOrders(std::string printer);

    // Where the link learns what it needs of the rest of the application.
    // The current terminal's serial and server mark, read at every log-in (by default from
    // Terminal::me(), whose fresh terminal carries the kept device serial). Constructing a client
    // forgets the kept serial; init asks deviceInfo for it again when none is kept.
    std::function<LoginIdentity()> currentTerminal;
    // The device serial, asked by init when none is kept (by default from the device identifier).
    std::function<QCoro::Task<std::optional<std::string>>()> deviceInfo;
    // The networks from which an announcement is taken.
    std::function<AttachedNetworks()> announcerNetworks = &attachedNetworks;
    // Runs on the peer right after it is made, before it connects (tests shorten its timings).
    std::function<void(CustomJRPCPeer&)> peerSetup;
    quint16 serverPort = 4321;
    // How long a new connection waits for the "login" reply before its session counts as ready.
    std::chrono::milliseconds loginTimeout{10000};
    // The folder under which the log file opens (by default the work directory that the
    // configuration chooses).
    std::function<std::string()> workDirectory;
    // Once the server's address is known, the datagrams on the discovery port are counted, not
    // logged one by one: one line per sender and interval, for at most so many senders (the rest
    // are counted together).
    std::chrono::milliseconds discoverySummaryInterval{60000};
    std::size_t maxDiscoverySenders = 64;

  signals:
    void accessTokenChanged(const QString& token);
    // A new connection's "login" has ended (isSessionReady is now true).
    void sessionReady();

    // The broadcast streams of the pushed notifications.
    void printerStatusStream(const km::PrinterStatus& status);
    void syncProgressStream(const km::SyncProgress& progress);
    // A take-away or delivery order ("tadOrderRequestReceived").
    void tadOrderStream(const km::Order& order);
    void dailyReservationsSyncStream(const km::DateTime& arrival);
    // A totem order ("totemOrderReceived").
    void totemOrderStream(const km::Order& order);
    void printProgressStream(const km::JRPCPrintProgressNotificationMessage& progress);
    void phoneCallStream(const std::string& call);
    // A kitchen order read from the payload of "kitchenOrderReceived"; a payload that is not a
    // kitchen order is logged by its key path and dropped.
    void kitchenOrderStream(const km::KitchenOrder& kitchenOrder);
    void orderProgressStream(const km::OrderProgressMessage& progress);
    void roomTablesJoinedStream(const std::string& tables);

  private:
    void _setupServerChannel(std::optional<QHostAddress> serverAddress);
    bool _bindDiscovery(const QHostAddress& group);
    void _onDatagrams();
    void _onDatagram(const QNetworkDatagram& datagram);
    void _countDiscoveryDatagram(const QHostAddress& sender);
    void _logDiscoverySummary();
    void _setupServerConnection(const QHostAddress& address);
    void _setupWSChannel(const QHostAddress& address);
    void _onConnectionStatus(bool connected);
    QCoro::Task<> _login(std::uint64_t session);
    void _endLogin(std::uint64_t session);
    QCoro::Task<boost::json::value> _notify(JsonRpcParameters params);
    QCoro::Task<> _newClientNotify(boost::json::object msg);
    QCoro::Task<> _printIndirectJob(JRPCMessage message);
    QCoro::Task<> _sendIndirectJobPrinted(boost::json::object params);
    QCoro::Task<boost::json::value> _printerIndirectStatus(JsonRpcParameters params);
    QCoro::Task<OrderInformation> _addOrder(boost::json::object params);
    CustomJRPCPeer& _requirePeer() const;
    void _serverReady(const JRPCMessage& message);
    void _notifyAboutStatus(const JRPCMessage& message);
    QCoro::Task<> _reloadRoomsAndTables();
    void _applyJWTRefreshed(const boost::json::object& values);
    QCoro::Task<> _sendPingBackStart();

    std::optional<std::string> _accessToken;
    bool _pingBackStartSent = false;
    std::optional<QHostAddress> _serverAddress;
    CustomJRPCPeer* _peer = nullptr;
    Completer<SyncProgressState> _serverReadyState;
    PrintRelay _printRelay;
    Completer<Done> _firstLogin;
    // Each change of the connection's status starts a session; its "login" makes it ready.
    std::uint64_t _session = 0;
    bool _sessionReady = false;
    std::optional<QHostAddress> _group;
    std::unique_ptr<QUdpSocket> _socket;
    std::map<std::string, std::uint64_t> _discoveryCounts;
    std::uint64_t _discoveryCountOfOthers = 0;
    QTimer* _discoverySummary = nullptr;
    std::map<std::string, QPointer<TableStatusStream>> _tableStatusStreams;
};

}  // namespace km
