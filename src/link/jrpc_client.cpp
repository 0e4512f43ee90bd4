/*
 * Finds the server on the local network, opens one JSON-RPC peer to it and turns the server's
 * notifications into Qt signals. The init call binds the discovery socket, then connects to a
 * given address or to the sender of the first acceptable announce that says it is ready; from then
 * on datagrams are only counted. Each greeting reported by the peer starts a login, and its answer
 * or a timeout marks the session ready. Notifications arrive through "notify" and are dispatched
 * by command name, and the answer to the server waits until the handling has ended. Waits can
 * outlast the client, so the coroutines that touch it afterwards check a QPointer first.
 */
#include "jrpc_client.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>

#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "custom_jrpc_peer.h"
#include "foundation/device_serial.h"
#include "foundation/json.h"
#include "foundation/json_error.h"
#include "foundation/logger.h"
#include "foundation/memory_storage.h"
#include "foundation/shared_preferences_helper.h"
#include "foundation/syslog.h"
#include "foundation/work_directory.h"
#include "json_rpc_error.h"
#include "link_helpers.h"
#include "messages/corvane_mqtt_message.h"
#include "messages/jrpc_message.h"
#include "model/config/apis.h"
#include "model/config/configuration.h"
#include "model/shop/terminal.h"

namespace km {

namespace {

// Nothing is waited for here; it is a coroutine only so that it fits the deviceInfo hook, which
// init awaits.
QCoro::Task<std::optional<std::string>> platformDeviceInfo() {
    co_return DeviceSerial::getDeviceInfo();
}

std::string addressText(const QHostAddress& address) {
    return address.toString().toStdString();
}

// The payload as a JSON object of its own, as the records of the streams are read from it.
boost::json::object copiedPayload(const JRPCMessage& message) {
    if (!message.m.is_object()) throw JsonError::wrongType("object", message.m.kind()).prefixKey("m");
    return message.m.get_object();
}

// The payload of "updateFavoriteCustomers": a list of texts.
std::vector<std::string> favoriteCustomerIds(const JRPCMessage& message) {
    // One entry that is not a text refuses the whole list. The error's path is built from the
    // inside out: a number at position 2 gets index 2 first, then "m" in front of it.
    if (!message.m.is_array()) throw JsonError::wrongType("list", message.m.kind()).prefixKey("m");
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < message.m.get_array().size(); ++i) {
        const boost::json::value& id = message.m.get_array()[i];
        if (!id.is_string()) throw JsonError::wrongType("text", id.kind()).prefixIndex(i).prefixKey("m");
        ids.emplace_back(id.get_string());
    }
    return ids;
}

std::string payloadText(const JRPCMessage& message) {
    if (!message.m.is_string()) throw JsonError::wrongType("text", message.m.kind()).prefixKey("m");
    return std::string(message.m.get_string());
}

}  // namespace

JRPCClient::JRPCClient(std::int64_t workArea, QObject* parent)
    : QObject(parent), JRPCContext(workArea), deviceInfo(&platformDeviceInfo) {
    // The kept serial is global to the process. Clearing it makes init ask deviceInfo again
    // instead of reusing what an earlier client left.
    DeviceSerial::clear();
    // Evaluated at each call and not stored, so a login after a reconnect sends the terminal's
    // identity as it is at that moment.
    currentTerminal = [] {
        const std::shared_ptr<const Terminal> me = Terminal::me();
        return LoginIdentity{me->sn, me->isServer};
    };
}

JRPCClient::~JRPCClient() = default;

void JRPCClient::setAccessToken(std::string token) {
    _accessToken = std::move(token);
    // The token that the rest of the system reads (the notification printers) is the same value.
    Apis::setToken(_accessToken);
    // Emitted last, so that a slot already finds the new token both here and in Apis.
    emit accessTokenChanged(QString::fromStdString(*_accessToken));
}

// Both the work area and the address are checked before anything is changed, so a refused call
// opens no socket and keeps no state. The exceptions reach whoever awaits the task. Without an
// address the wait lasts until a ready server announces itself and greets this client.
QCoro::Task<> JRPCClient::init(std::optional<std::string> serverAddress) {
    const std::optional<QHostAddress> group = getMulticastAddress();
    if (!group)
        throw std::invalid_argument("Area di lavoro non valida: indicare un numero da 0 a " +
                                    std::to_string(kMaxWorkArea) + ".");
    std::optional<QHostAddress> address;
    if (serverAddress) {
        // No name look-up and no short or octal forms: only the address as people write it.
        if (!SyslogUdpClient::isNumericAddress(*serverAddress))
            throw std::invalid_argument(
                "Indirizzo del server non valido: indicare un indirizzo IP numerico.");
        address = QHostAddress(QString::fromStdString(*serverAddress));
    }
    // The coroutine's frame can outlive the client. After each wait this pointer tells whether the
    // members may still be touched.
    QPointer<JRPCClient> self(this);
    if (!DeviceSerial::kept()) {
        QCoro::Task<std::optional<std::string>> info = deviceInfo();
        std::optional<std::string> serial = co_await info;
        if (!self) co_return;
        DeviceSerial::setKept(std::move(serial));
    }
    _group = group;
    // Made anew and its future taken before the channel is set up: with a known address
    // _setupServerChannel already starts connecting, and the completion has to find this wait in
    // place.
    _firstLogin = Completer<Done>();
    // Only the client holds the completer: when it goes away, this wait fails instead of
    // lasting for ever.
    QCoro::Task<Done> loggedIn = _firstLogin.future();
    _setupServerChannel(address);
    co_await loggedIn;
    if (!self) co_return;
    if (Configuration::instance().enableLogging && !logFileOpened()) {
        try {
            QCoro::Task<> opening = openLogFile();
            co_await opening;
        } catch (const std::exception& e) {
            // The link goes on without a log file.
            qWarning("Log file not opened: %s", e.what());
        }
        if (!self) co_return;
    }
    linkLogger().i("Client succesfully connected to server");
}

namespace {
// One flag for the whole process, not for each client: the init of a second JRPCClient finds the
// log file open and does not open it again.
bool gLogFileOpened = false;
}  // namespace

bool JRPCClient::logFileOpened() {
    return gLogFileOpened;
}

void JRPCClient::resetLogFileOpenedForTests() {
    gLogFileOpened = false;
}

// The log tag is the last dotted part of the application name and the terminal's serial:
// "com.example.monitor" with serial "A12" gives "monitor - A12", and a missing serial leaves
// "monitor - ". Syslog is used only when the caller allows it and the configuration names a
// logging server that is not empty.
QCoro::Task<> JRPCClient::openLogFile(bool enableSyslog) {
    const std::string directory =
        workDirectory ? workDirectory()
                      : WorkDirectory::baseDirectory(Configuration::instance().windowsWorkDirectory);
    std::string name = QCoreApplication::applicationName().toStdString();
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
    const std::optional<std::string>& server = Configuration::instance().loggingServer;
    const bool syslog = enableSyslog && server && !server->empty();
    const std::string tag = name + " - " + currentTerminal().serial.value_or("");
    Logging::logger().openFile(directory, tag, syslog);
    // Set only after openFile has returned. If it throws, the flag stays false, init logs the
    // failure and goes on, and a later init tries again.
    gLogFileOpened = true;
    co_return;
}

bool JRPCClient::_bindDiscovery(const QHostAddress& group) {
    _socket = std::make_unique<QUdpSocket>();
    // The port is shared so that other programs on this PC, for example a second instance, can
    // listen for the same announces.
    if (!_socket->bind(QHostAddress(QHostAddress::AnyIPv4), discoveryPort,
                       QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        linkLogger().e("Network down ? Cannot bind multicastClientEnpoint: " +
                       _socket->errorString().toStdString());
        return false;
    }
    // The group is joined on every interface that is up, loopback included, so that a server on
    // any network of this PC (or on this PC) is heard.
    bool joined = false;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp)) continue;
        // Loopback is accepted even when the system does not flag it as able to multicast. An
        // interface that refuses the group is passed over, since one successful join is enough.
        if (!(flags & (QNetworkInterface::CanMulticast | QNetworkInterface::IsLoopBack))) continue;
        if (_socket->joinMulticastGroup(group, iface)) joined = true;
    }
    if (!joined) {
        linkLogger().e("Network down ? Cannot bind multicastClientEnpoint: " +
                       _socket->errorString().toStdString());
        return false;
    }
    return true;
}

// Sets up discovery in any case, also when the address is already given. If the multicast socket
// cannot be bound or joins no group, a new socket bound to the localhost address takes its place;
// if that fails too it is only logged, and a given address is still connected to.
void JRPCClient::_setupServerChannel(std::optional<QHostAddress> serverAddress) {
    if (!_bindDiscovery(*_group)) {
        _socket = std::make_unique<QUdpSocket>();
        if (!_socket->bind(localhostClientAddress(), discoveryPort,
                           QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
            linkLogger().e("Cannot bind localhostClientEndpoint: " + _socket->errorString().toStdString());
    }
    if (serverAddress) {
        _serverAddress = serverAddress;
        _setupServerConnection(*serverAddress);
    }
    linkLogger().i("Multicast client ok => client talks to address " + addressText(*_group));
    // Connected only here because the socket object may have been replaced above; a connection
    // made earlier would belong to the discarded one.
    QObject::connect(_socket.get(), &QUdpSocket::readyRead, this, &JRPCClient::_onDatagrams);
}

// Drains the socket completely: Qt does not emit readyRead again for a UDP socket while a datagram
// is left unread.
void JRPCClient::_onDatagrams() {
    while (_socket->hasPendingDatagrams()) _onDatagram(_socket->receiveDatagram());
}

void JRPCClient::_onDatagram(const QNetworkDatagram& datagram) {
    // A datagram for another group (of another work area) is not ours.
    const QHostAddress destination = datagram.destinationAddress();
    // A datagram sent directly to this PC, or one whose destination the system does not report,
    // passes this check; only multicast to a different group is dropped.
    if (!destination.isNull() && destination.isMulticast() && destination != *_group) return;
    // Any host may send here, as often as it likes: once the server is known nothing a datagram
    // says changes anything.
    if (_serverAddress) {
        _countDiscoveryDatagram(datagram.senderAddress());
        return;
    }

    JRPCMessage message;
    try {
        // One character per byte, as the server writes it.
        const std::string text = QString::fromLatin1(datagram.data()).toStdString();
        message = JRPCMessage::fromJson(json::parse(text));
    } catch (...) {
        linkLogger().d("Unreadable datagram dropped");
        return;
    }
    // An announce may come without a payload or with an object. Any other kind is dropped before
    // its command is looked at.
    if (!message.m.is_null() && !message.m.is_object()) return;
    linkLogger().d("Packet received with number " + logExcerpt(message.c) + " -  " +
                   std::to_string(datagram.data().size()) + " bytes");
    if (!message.isServerAnnounce()) return;

    const QHostAddress sender = datagram.senderAddress();
    linkLogger().i("Server announce from " + addressText(sender));
    // The address to connect to is the datagram's sender, not something written in the payload,
    // and it must belong to one of the networks that announcerNetworks gives.
    if (!isInNetworks(sender, announcerNetworks())) {
        linkLogger().w("Server announce refused: " + addressText(sender) + " is not on a network of this PC");
        return;
    }
    // Only a real boolean true counts as ready: a missing payload, a missing "ready" or "ready": 1
    // all leave it false. Nothing is remembered from such an announce, so a later one from the
    // same server can still start the connection.
    bool ready = false;
    if (message.m.is_object()) {
        const auto* r = message.m.get_object().if_contains("ready");
        ready = r && r->is_bool() && r->get_bool();
    }
    linkLogger().i("Received server announce. Got server address => " + addressText(sender));
    linkLogger().i(std::string("Server ready: ") + (ready ? "true" : "false"));
    if (ready) _setupServerConnection(sender);
}

// Keeps both memory and log bounded however many senders there are. With room for two senders,
// datagrams from A, B, C and A count A 2, B 1 and others 1: a known sender goes on in its own
// entry, while a new one finding the map full goes into the common count.
void JRPCClient::_countDiscoveryDatagram(const QHostAddress& sender) {
    const std::string who = addressText(sender);
    if (const auto known = _discoveryCounts.find(who); known != _discoveryCounts.end()) {
        ++known->second;
    } else if (_discoveryCounts.size() < maxDiscoverySenders) {
        _discoveryCounts.emplace(who, 1);
    } else {
        ++_discoveryCountOfOthers;
    }
    if (!_discoverySummary) {
        _discoverySummary = new QTimer(this);
        _discoverySummary->setSingleShot(true);
        QObject::connect(_discoverySummary, &QTimer::timeout, this, &JRPCClient::_logDiscoverySummary);
    }
    // The interval starts with the first datagram after a quiet one.
    if (!_discoverySummary->isActive()) _discoverySummary->start(discoverySummaryInterval);
}

void JRPCClient::_logDiscoverySummary() {
    const std::string address = _serverAddress ? addressText(*_serverAddress) : std::string();
    for (const auto& [sender, count] : _discoveryCounts)
        linkLogger().i("Datagrammi sulla porta di ricerca del server da " + sender + " nell'ultimo minuto: " +
                       std::to_string(count) + " (server già noto: " + address + ")");
    if (_discoveryCountOfOthers > 0)
        linkLogger().i("Datagrammi sulla porta di ricerca del server da altri mittenti nell'ultimo minuto: " +
                       std::to_string(_discoveryCountOfOthers) + " (server già noto: " + address + ")");
    // Emptied so that the next summary starts from zero and the senders' places are free again.
    // The timer is not restarted here, so a quiet port logs nothing.
    _discoveryCounts.clear();
    _discoveryCountOfOthers = 0;
}

// Only the first call has an effect. Later reconnects take place inside the peer and do not come
// through here, so they neither change the server address nor replace the in-memory storage set
// below.
void JRPCClient::_setupServerConnection(const QHostAddress& address) {
    if (_peer) return;
    linkLogger().i("Setup server connection to address " + addressText(address));
    _setupWSChannel(address);
    _serverAddress = address;
    MemoryStorage::instance().setBackend(std::make_unique<InMemoryStorageBackend>());
}

void JRPCClient::_setupWSChannel(const QHostAddress& address) {
    _peer = new CustomJRPCPeer(address, this, serverPort, this);
    // The hook runs before connect, so timings, the clock or the channel factory that it changes
    // already hold for the first connection.
    if (peerSetup) peerSetup(*_peer);
    linkLogger().i("Setup server connection");
    // Listening before the first connect: no greeting can be answered before this is in place.
    QObject::connect(_peer, &CustomJRPCPeer::connectionStatus, this, &JRPCClient::_onConnectionStatus);
    // The task is not awaited: its outcome arrives through connectionStatus, and a channel that
    // cannot be opened is handled by the peer's own reset and reconnect.
    _peer->connect();
}

void JRPCClient::_onConnectionStatus(bool connected) {
    // Raised on a drop as well as on a greeting. With greeting 1, drop 2 and greeting 3, a login
    // timer or reply that still carries 1 no longer matches and cannot mark the new connection
    // ready.
    const std::uint64_t session = ++_session;
    _sessionReady = false;
    if (!connected) {
        linkLogger().i("Client is disconnected");
        return;
    }
    _login(session);
    // Completed once the login has been started, not when it is answered, so init can end before
    // an access token has arrived.
    _firstLogin.complete(Done{});
    // Registered at each greeting, because the peer keeps methods for its current connection only;
    // without this the server's notifications would find no handler after a reconnect.
    _peer->registerMethod("notify", [this](JsonRpcParameters params) { return _notify(std::move(params)); });
    _peer->registerMethod("printerIndirectStatus", [this](JsonRpcParameters params) {
        return _printerIndirectStatus(std::move(params));
    });
}

QCoro::Task<> JRPCClient::_login(std::uint64_t session) {
    QPointer<JRPCClient> self(this);
    // A server that never answers the log-in does not hold back the application's requests.
    QTimer::singleShot(loginTimeout, this, [this, session] {
        // The timer is not cancelled when the login is answered. It then finds the session ready,
        // or a newer session number, and does nothing.
        if (session != _session || _sessionReady) return;
        linkLogger().w("Login not answered in time: the requests go out all the same");
        _endLogin(session);
    });
    const LoginIdentity identity = currentTerminal();
    // A terminal is announced as a client unless it is the server or its serial starts with
    // "Local". Serial "A12" that is not the server sends ["A12", true], "Local1" sends ["Local1",
    // false], and a missing serial on a terminal that is not the server sends [null, true].
    const bool isClient =
        !(identity.isServer || (identity.serial && std::string_view(*identity.serial).starts_with("Local")));
    boost::json::array params;
    params.emplace_back(identity.serial ? boost::json::value(*identity.serial) : boost::json::value(nullptr));
    params.emplace_back(isClient);
    std::optional<boost::json::value> reply;
    try {
        QCoro::Task<std::optional<boost::json::value>> request =
            _peer->sendRequest("login", std::move(params));
        reply = co_await request;
    } catch (...) {
        // A log-in that cannot be sent waits for the next greeting; the peer has logged it.
        co_return;
    }
    if (!self) co_return;
    // A failed request gives no reply, and a reply may lack a textual "jwt"; the earlier token
    // then stays and the session is opened all the same. A token that did arrive is set before
    // _endLogin, so listeners of sessionReady already find it.
    if (reply && reply->is_object())
        if (const auto* jwt = reply->get_object().if_contains("jwt"); jwt && jwt->is_string())
            setAccessToken(std::string(jwt->get_string()));
    _endLogin(session);
}

// Reached from the reply and from the timeout, whichever comes first, so sessionReady is emitted
// at most once for each greeting.
void JRPCClient::_endLogin(std::uint64_t session) {
    // A log-in of an earlier connection does not make the current one ready.
    if (session != _session || _sessionReady) return;
    _sessionReady = true;
    emit sessionReady();
}

QCoro::Task<boost::json::value> JRPCClient::_notify(JsonRpcParameters params) {
    // A notification also proves that the server is alive, so it postpones the peer's silence
    // detector even when its content turns out to be invalid.
    if (_peer) _peer->updateLastPacketReceived();
    if (!params.has("msg")) {
        linkLogger().w("Invalid JRPC message notified from server");
        co_return boost::json::value(nullptr);
    }
    // Answered once the whole handling has ended: a relayed job is confirmed before this answer.
    QCoro::Task<> handling = _newClientNotify(params.map("msg"));
    co_await handling;
    co_return boost::json::value(nullptr);
}

// Dispatches one message by its command. The table is static and shared by all clients, so its
// functions receive the client as an argument and must not capture one. A command found neither in
// the table nor in the two awaited branches is logged and ignored. An exception from reading or
// handling is logged here and goes no further, so the server gets its null answer and the next
// message is handled normally.
QCoro::Task<> JRPCClient::_newClientNotify(boost::json::object msg) {
    using Action = void (*)(JRPCClient&, const JRPCMessage&);
    // The commands that end at once; "indirectPrintJob" and "roomChanged" are waited for below.
    static const std::unordered_map<std::string_view, Action> actions{
        {"serverReady", [](JRPCClient& c, const JRPCMessage& m) { c._serverReady(m); }},
        {"syncprogressv2",
         [](JRPCClient& c, const JRPCMessage& m) {
             emit c.syncProgressStream(SyncProgress::fromJson(copiedPayload(m)));
         }},
        {"printProgressNotification",
         [](JRPCClient& c, const JRPCMessage& m) {
             emit c.printProgressStream(JRPCPrintProgressNotificationMessage::fromJson(copiedPayload(m)));
         }},
        {"printerStatusUpdate",
         [](JRPCClient& c, const JRPCMessage& m) {
             const PrinterStatus status = PrinterStatus::fromJson(copiedPayload(m));
             // The status's own fields only, never whatever else the payload carried.
             linkLogger().d(
                 [&status] { return "Printer status change: " + json::serialize(status.toJson()); });
             emit c.printerStatusStream(status);
         }},
        {"tadOrderRequestReceived",
         [](JRPCClient& c, const JRPCMessage& m) {
             emit c.tadOrderStream(Order::fromJson(copiedPayload(m)));
         }},
        {"phoneCallReceived",
         [](JRPCClient& c, const JRPCMessage& m) { emit c.phoneCallStream(payloadText(m)); }},
        {"mqttMessage",
         [](JRPCClient& c, const JRPCMessage& m) {
             c.handleMqttMessage(CorvaneMqttMessage::fromJson(copiedPayload(m)));
         }},
        {"syncDailyReservations",
         [](JRPCClient& c, const JRPCMessage&) { emit c.dailyReservationsSyncStream(DateTime::nowLocal()); }},
        {"totemOrderReceived",
         [](JRPCClient& c, const JRPCMessage& m) {
             emit c.totemOrderStream(Order::fromJson(copiedPayload(m)));
         }},
        {"kitchenOrderReceived",
         [](JRPCClient& c, const JRPCMessage& m) {
             emit c.kitchenOrderStream(KitchenOrder::fromJson(copiedPayload(m)));
         }},
        {"orderProgress",
         [](JRPCClient& c, const JRPCMessage& m) {
             emit c.orderProgressStream(OrderProgressMessage::fromJson(copiedPayload(m)));
         }},
        {"roomTablesJoined",
         [](JRPCClient& c, const JRPCMessage& m) { emit c.roomTablesJoinedStream(payloadText(m)); }},
        {"jwtRefreshed", [](JRPCClient& c, const JRPCMessage& m) { c._applyJWTRefreshed(copiedPayload(m)); }},
        {"tableStatusUpdate", [](JRPCClient& c, const JRPCMessage& m) { c._notifyAboutStatus(m); }},
        {"updateFavoriteCustomers",
         [](JRPCClient&, const JRPCMessage& m) {
             linkLogger().i("Update favorite customers");
             // The list is read completely before the assignment, so an invalid payload leaves the
             // earlier favorites untouched.
             Configuration::instance().favoriteCustomersIds = favoriteCustomerIds(m);
         }},
    };
    try {
        JRPCMessage message = JRPCMessage::fromJson(msg);
        linkLogger().i("Got server message: ==> " + logExcerpt(message.c) + " <==");
        if (message.c == "indirectPrintJob") {
            QCoro::Task<> relaying = _printIndirectJob(std::move(message));
            co_await relaying;
        } else if (message.c == "roomChanged") {
            QCoro::Task<> reloading = _reloadRoomsAndTables();
            co_await reloading;
        } else if (const auto action = actions.find(message.c); action != actions.end()) {
            action->second(*this, message);
        }
    } catch (...) {
        linkLogger().e(
            "Invalid JRPC message notified from server: " + describeError(std::current_exception()),
            std::current_exception());
    }
}

QCoro::Task<> JRPCClient::_printIndirectJob(JRPCMessage message) {
    // An unreadable payload fails here, before anything is sent back.
    IndirectJob job = IndirectJob::fromJson(copiedPayload(message));
    // Copied before the job is moved into the relay, since the confirmation below needs it.
    const std::string jobId = job.job.id;
    QPointer<JRPCClient> self(this);
    QCoro::Task<bool> printing = _printRelay.printIndirectJob(std::move(job));
    const bool ok = co_await printing;
    if (!self) co_return;
    const LoginIdentity identity = currentTerminal();
    boost::json::object params;
    params["sn"] = identity.serial ? boost::json::value(*identity.serial) : boost::json::value(nullptr);
    params["jobId"] = jobId;
    params["ok"] = ok;
    // Sent for every job that could be read; its answer is not waited for.
    _sendIndirectJobPrinted(std::move(params));
}

// A coroutine of its own, so that _printIndirectJob, and with it the answer to "notify", does not
// wait for the server's reply to the confirmation.
QCoro::Task<> JRPCClient::_sendIndirectJobPrinted(boost::json::object params) {
    if (!_peer) co_return;
    try {
        QCoro::Task<std::optional<boost::json::value>> request =
            _peer->sendRequest("indirectJobPrinted", std::move(params));
        co_await request;
    } catch (...) {
        // Not sent: the peer has logged it; the server sends the job again later.
    }
}

QCoro::Task<boost::json::value> JRPCClient::_printerIndirectStatus(JsonRpcParameters params) {
    linkLogger().i("=> Printer indirect status request received");
    const std::string hash = params.text("transportHash");
    const boost::json::object& printerJson = params.map("printer");
    // An optional lets the printer be read inside the try and used outside it. Only an unreadable
    // parameter is thus reported as invalidParams; an error of the relay's query keeps its own
    // kind.
    std::optional<Printer> printer;
    try {
        printer = Printer::fromJson(printerJson);
    } catch (const JsonError& e) {
        throw JsonRpcError(JsonRpcCode::invalidParams,
                           std::string("Parameter \"printer\" for method \"printerIndirectStatus\" is not a "
                                       "printer: ") +
                               e.what());
    }
    // The relay touches nothing of its own after the query's wait.
    QCoro::Task<boost::json::value> reading = _printRelay.printerIndirectStatus(hash, std::move(*printer));
    co_return co_await reading;
}

void JRPCClient::_serverReady(const JRPCMessage& message) {
    // Read first, so that an unreadable payload neither sends "pingBackStart" nor completes the
    // ready state.
    const SyncProgress progress = SyncProgress::fromJson(copiedPayload(message));
    const LoginIdentity identity = currentTerminal();
    // Sent once in the client's life, by a server terminal whose serial does not start with
    // "Local": serial "A12" or none sends it, "Local1" does not. The flag is set before sending,
    // so a request that fails is not repeated at the next "serverReady".
    if (identity.isServer && !_pingBackStartSent) {
        const bool local = identity.serial && std::string_view(*identity.serial).starts_with("Local");
        if (!local) {
            _pingBackStartSent = true;
            _sendPingBackStart();
        }
    }
    // The exception for a repeated "serverReady" is caught and logged by _newClientNotify; it does
    // not reach the server.
    if (!_serverReadyState.complete(progress.s)) throw std::logic_error("the server was already ready");
}

QCoro::Task<> JRPCClient::_sendPingBackStart() {
    try {
        QCoro::Task<std::optional<boost::json::value>> request =
            _peer->sendRequest("pingBackStart", boost::json::array());
        co_await request;
    } catch (...) {
        // Not sent: the peer has logged it, and nothing waits for it.
    }
}

void JRPCClient::_applyJWTRefreshed(const boost::json::object& values) {
    const auto* access = values.if_contains("access");
    // An explicit null is reported like a missing key. Both checks come before setAccessToken, so
    // a malformed refresh leaves the current token in use.
    if (!access || access->is_null()) throw JsonError::missing().prefixKey("access");
    if (!access->is_string()) throw JsonError::wrongType("text", access->kind()).prefixKey("access");
    setAccessToken(std::string(access->get_string()));
    // A server terminal also keeps the token, in protected storage only.
    if (!currentTerminal().isServer) return;
    // The new token is already in use at this point. A failure to store it is logged and does not
    // undo the refresh for the running program.
    try {
        SharedPreferencesHelper::setToken(*_accessToken);
    } catch (const std::exception& e) {
        // The message names the preference, never the token.
        linkLogger().e(std::string("Refreshed token not stored: ") + e.what());
    }
}

void JRPCClient::_notifyAboutStatus(const JRPCMessage& message) {
    linkLogger().i("Notify about status change");
    // The payload itself, not a copy: a list of table states.
    if (!message.m.is_array()) throw JsonError::wrongType("list", message.m.kind()).prefixKey("m");
    const boost::json::array& list = message.m.get_array();
    std::vector<SyntheticTableState> states;
    states.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            if (!list[i].is_object()) throw JsonError::wrongType("object", list[i].kind());
            states.push_back(SyntheticTableState::fromJson(list[i]));
        } catch (JsonError& e) {
            // The error is caught by reference and rethrown with a bare throw, so the path added
            // here reaches the log: a bad entry at position 3 is reported under "m" and index 3.
            // One such entry discards the whole message before any state is emitted.
            e.prefixIndex(i).prefixKey("m");
            throw;
        }
    }
    // The states carry no credentials, but the log names the table and the count only.
    linkLogger().d([&] { return "Received status: " + std::to_string(states.size()) + " states"; });
    if (states.empty()) return;
    // The first state's ti chooses the stream and the whole list goes there, so the states of one
    // message are taken to concern one table. Without a stream for it the message ends here.
    TableStatusStream* stream = tableStatusStream(states.front().ti);
    if (!stream) return;
    linkLogger().d([&] {
        return "Notify client with status: " + std::to_string(states.size()) + " states of table " +
               states.front().ti;
    });
    emit stream->states(states);
}

// The lists returned are not used here. Tables are requested only after the rooms have arrived,
// and a failure with the rooms skips them. Errors are logged and end here, so the server's
// "roomChanged" notification is still answered, after the reload has finished or failed.
QCoro::Task<> JRPCClient::_reloadRoomsAndTables() {
    linkLogger().i("Reload rooms and tables from server to allow delta-compression");
    QPointer<JRPCClient> self(this);
    try {
        QCoro::Task<std::vector<std::shared_ptr<const Room>>> rooms = getRooms();
        co_await rooms;
        if (!self) co_return;
        QCoro::Task<std::vector<std::shared_ptr<const Table>>> tables = getTables();
        co_await tables;
    } catch (...) {
        linkLogger().e("Error reloading rooms and tables: " + describeError(std::current_exception()));
    }
}

}  // namespace km
