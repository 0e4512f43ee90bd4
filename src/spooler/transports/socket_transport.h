#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "spooler/transports/transport.h"

namespace km {

class TcpLink;

// Sends a job's bytes unchanged to a network printer over raw TCP (port 9100 by default) and
// reads its status with the driver's status commands. Each delivery and each status query opens
// its own connection and forgets it at the end, whatever happened; every wait has a limit, so a
// device that hangs gives the lock back to the next caller. A job counts as printed only when the
// printer took every byte and closed the connection in order; what it sends meanwhile is dropped.
class SocketTransport : public Transport {
  public:
    static std::shared_ptr<SocketTransport> createSocketTransport(std::string address, std::uint16_t port);

    QCoro::Task<bool> deliver(PrintJob job) override;
    // Never none: an unreachable printer gives {2}, a silent one {0}.
    QCoro::Task<std::optional<PrinterStatus>> getDeviceStatus(Driver& driver) override;

    const std::string& address() const { return _address; }
    std::uint16_t port() const { return _port; }
    bool hasConnection() const { return _connection != nullptr; }

    // Time-outs; none takes the configuration's at each call ("printConnectionTimeout" to
    // connect, "printBillWaitTimeout" for the printer to take a job and close). The wait for the
    // printer to take a job counts time without progress (bytes leaving, or the printer
    // acknowledging those on their way): a slow printer that keeps reading a job gets all the time
    // it needs.
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> answerTimeout;
    // The system's buffer for a job's bytes: small, so that a printer that resets or closes with
    // part of the job unread fails the job instead of leaving the bytes unseen in the buffer.
    static constexpr int kSendBufferBytes = 64 * 1024;
    // The wait for the reply to one status command.
    std::chrono::milliseconds statusTimeout{10000};
    // A status reply is a few bytes: more unread than this makes the status unknown.
    static constexpr int kStatusReplyBytes = 4096;

  private:
    SocketTransport(std::string address, std::uint16_t port);
    // Opens and keeps a connection; throws LinkError when it cannot.
    QCoro::Task<std::shared_ptr<TcpLink>> _connect();
    std::chrono::milliseconds _answerTimeout() const;

    std::string _address;
    std::uint16_t _port;
    std::shared_ptr<TcpLink> _connection;
};

}  // namespace km
