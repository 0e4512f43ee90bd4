#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "date_time.h"

class QUdpSocket;

namespace km {

// RFC 3164 severities; the logger sends Error and Debug.
enum class Severity {
    Emergency = 0,
    Alert = 1,
    Critical = 2,
    Error = 3,
    Warning = 4,
    Notice = 5,
    Informational = 6,
    Debug = 7,
};

// The fixed parts of every message, set once when the sender is made.
struct SyslogTags {
    std::string host;            // the shop code
    std::string applicationTag;  // may hold blanks and dashes; sent unchanged
    std::string processId;       // decimal
};

// Sends each message as one UDP datagram in the RFC 3164 layout. The socket is bound on the first
// message and kept for the rest of the run; a failed bind or send loses that one message only.
class SyslogUdpClient {
  public:
    // The address must be numeric (IPv4 or IPv6); see isNumericAddress. Opens nothing.
    SyslogUdpClient(std::string serverAddress, SyslogTags tags);
    ~SyslogUdpClient();
    SyslogUdpClient(const SyslogUdpClient&) = delete;
    SyslogUdpClient& operator=(const SyslogUdpClient&) = delete;

    static bool isNumericAddress(std::string_view address);
    // A numeric address that names one host: not the broadcast address, the broadcast address of a
    // network of this PC, a multicast group or the unspecified address (IPv4 or IPv6).
    static bool isSingleHost(std::string_view address);

    // Hands the whole message (never cut) to the socket as one datagram. The write does not block,
    // so nothing waits for the peer.
    void send(Severity severity, std::string_view message);
    // Makes sure the socket exists; false when binding failed (the next message tries again).
    bool init();

    // "<priority>MMM d HH:mm:ss host tag[pid]: message", the time taken in UTC.
    std::string buildMessage(Severity severity, std::string_view message, const DateTime& now) const;
    // "MMM d HH:mm:ss" in UTC with English month names and the day unpadded.
    static std::string formatTimestamp(const DateTime& time);

    const std::string& serverAddress() const { return _serverAddress; }
    const SyslogTags& tags() const { return _tags; }

    std::uint16_t port = 514;

  private:
    std::string _serverAddress;
    SyslogTags _tags;
    std::unique_ptr<QUdpSocket> _socket;
};

}  // namespace km
