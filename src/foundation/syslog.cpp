#include "syslog.h"

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QString>
#include <QUdpSocket>

#include <array>
#include <cstdio>

namespace km {

namespace {

QHostAddress toHostAddress(std::string_view text) {
    QHostAddress address;
    address.setAddress(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return address;
}

}  // namespace

SyslogUdpClient::SyslogUdpClient(std::string serverAddress, SyslogTags tags)
    : _serverAddress(std::move(serverAddress)), _tags(std::move(tags)) {}

SyslogUdpClient::~SyslogUdpClient() = default;

bool SyslogUdpClient::isNumericAddress(std::string_view address) {
    if (address.empty()) return false;
    for (char c : address)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return false;
    const QHostAddress parsed = toHostAddress(address);
    if (parsed.isNull()) return false;
    // The parser also takes the short, octal and hexadecimal IPv4 forms ("127.1", "010.0.0.1" read
    // as 8.0.0.1); only the dotted-decimal form with four parts and no leading zeros counts, so a
    // zero-padded address is refused rather than sent to another host.
    if (parsed.protocol() == QAbstractSocket::IPv4Protocol) return parsed.toString().toStdString() == address;
    return true;
}

bool SyslogUdpClient::isSingleHost(std::string_view address) {
    QHostAddress parsed = toHostAddress(address);
    bool mapped = false;
    if (const quint32 v4 = parsed.toIPv4Address(&mapped); mapped) parsed = QHostAddress(v4);
    if (parsed.isNull() || parsed.isBroadcast() || parsed.isMulticast() ||
        parsed == QHostAddress(QHostAddress::AnyIPv4) || parsed == QHostAddress(QHostAddress::AnyIPv6))
        return false;
    if (parsed.protocol() != QAbstractSocket::IPv4Protocol) return true;
    // The broadcast address of a network of this PC, whether or not its interface broadcasts.
    const quint32 v4 = parsed.toIPv4Address();
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const int prefix = entry.prefixLength();
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || prefix < 0 || prefix > 30) continue;
            const quint32 hostBits = prefix == 0 ? ~quint32(0) : (quint32(1) << (32 - prefix)) - 1;
            if ((entry.ip().toIPv4Address() | hostBits) == v4) return false;
        }
    }
    return true;
}

std::string SyslogUdpClient::formatTimestamp(const DateTime& time) {
    static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const DateTime::Fields f = time.toUtc().fields();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s %d %02d:%02d:%02d", months[(f.month - 1) % 12], f.day, f.hour,
                  f.minute, f.second);
    return buf;
}

std::string SyslogUdpClient::buildMessage(Severity severity, std::string_view message,
                                          const DateTime& now) const {
    std::string text;
    text.reserve(message.size() + _tags.host.size() + _tags.applicationTag.size() + 48);
    text += '<';
    text += std::to_string(8 + static_cast<int>(severity));
    text += '>';
    text += formatTimestamp(now);
    text += ' ';
    text += _tags.host;
    text += ' ';
    text += _tags.applicationTag;
    text += '[';
    text += _tags.processId;
    text += "]: ";
    text += message;
    return text;
}

bool SyslogUdpClient::init() {
    if (_socket) return true;
    // Binding is synchronous on the one event loop, so concurrent first messages cannot bind twice.
    // The wildcard follows the server's protocol so that an IPv6 server is reachable too.
    const QHostAddress server = toHostAddress(_serverAddress);
    const QHostAddress wildcard = server.protocol() == QAbstractSocket::IPv6Protocol
                                      ? QHostAddress(QHostAddress::AnyIPv6)
                                      : QHostAddress(QHostAddress::AnyIPv4);
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(wildcard, 0)) return false;
    _socket = std::move(socket);
    return true;
}

void SyslogUdpClient::send(Severity severity, std::string_view message) {
    const std::string text = buildMessage(severity, message, DateTime::nowUtc());
    if (!init()) return;
    const QByteArray datagram(text.data(), static_cast<qsizetype>(text.size()));
    _socket->writeDatagram(datagram, toHostAddress(_serverAddress), port);
}

}  // namespace km
