#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QByteArray>

#include <qcoro/qcorotask.h>

namespace km {

class CertificatePolicy;

// Why a link failed. The message names the peer and never carries data that went over the link.
class LinkError : public std::runtime_error {
  public:
    enum class Kind {
        NotConnected,    // used before a connection was made, or after it was closed here
        Refused,         // nothing listens at the peer's port
        HostNotFound,    // the peer's name does not resolve
        ConnectTimeout,  // no connection within the limit
        Timeout,         // a flush or a half-close did not end within its limit
        Closed,          // the peer closed the connection (or reset it)
        TooLarge,        // the peer sent more than the link keeps unread
        Tls,             // the TLS handshake failed or the peer's certificate was refused
        Failed,          // any other socket error
    };
    LinkError(Kind kind, const std::string& message) : std::runtime_error(message), _kind(kind) {}
    Kind kind() const { return _kind; }

  private:
    Kind _kind;
};

// One TCP connection, plain or TLS, for a coroutine that talks to a device: connect with a
// time-out, write, read with a time-out, and half-close. Every received byte is kept until it is
// read, unless the owner drops what arrives or bounds what is kept. When the socket fails or is
// closed, every coroutine that waits on the link notices at once. Every wait has a limit.
class TcpLink {
  public:
    struct State;  // internal; shared with the coroutines that wait on the link
    using Limit = std::chrono::milliseconds;

    TcpLink();
    // Aborts the connection; waiting coroutines end with LinkError::Kind::NotConnected.
    ~TcpLink();
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    // Opens the connection: to the numeric address when one is given (a look-up of the host made
    // before), else to the host, which the socket then looks up. The host names the peer in
    // messages either way. Throws LinkError (Refused, HostNotFound, ConnectTimeout, Failed). A link
    // connects once.
    QCoro::Task<void> connect(std::string host, std::uint16_t port, Limit limit, std::string address = {});
    // Opens a TLS connection, to the address as above; the host is the server's name that the
    // handshake sends and the certificate is checked against, and names the peer to the policy,
    // which decides on the peer's certificate. The limit covers the handshake. Throws LinkError,
    // with Kind::Tls for a failed handshake or a refused certificate.
    QCoro::Task<void> connectTls(std::string host, std::uint16_t port, Limit limit,
                                 std::shared_ptr<CertificatePolicy> policy, std::string address = {});

    // Queues the bytes for sending. Throws LinkError when the link is not open for writing.
    void write(const QByteArray& bytes);
    // Waits until every queued byte has left. The limit is the longest time without progress (a
    // byte leaving the program, or the peer acknowledging bytes that the system holds for it), so
    // a slow peer that keeps reading is not cut off. Throws LinkError: Timeout when the limit
    // passes, Closed when the peer closes or resets while queued bytes have not left.
    QCoro::Task<void> flush(Limit limit);
    // The received bytes not read yet, at least one; none when the limit passes first. Throws
    // LinkError when nothing is left to read and the link has failed or the peer has closed it.
    QCoro::Task<std::optional<QByteArray>> read(Limit limit);
    // The received bytes not read yet, possibly none, without waiting.
    QByteArray takeReceived();
    // Half-close of a plain link: flushes, shuts the sending side and waits until the peer closes;
    // what it sends meanwhile is dropped. It succeeds only when the peer took every byte and ended
    // in order: throws LinkError as flush does, Closed when the peer reset the connection or closed
    // it with bytes it had not acknowledged (also before the call), and Timeout when the peer
    // keeps the connection open for the limit after the last byte has left the program and the
    // last byte the system held for it was acknowledged: a slow peer that still reads what is on
    // its way is not cut off.
    QCoro::Task<void> finish(Limit limit);
    // From now on what the peer sends is dropped, not kept (a device whose chatter is of no use).
    void dropReceived();
    // Keeps at most so many received bytes unread: more fails the link with TooLarge, dropping
    // them.
    void keepAtMost(qsizetype bytes);
    // The most received bytes this link, and any link of the process, has kept unread at once.
    qsizetype mostKept() const;
    static qsizetype mostKeptByAnyLink();
    static void resetMostKeptByAnyLinkForTests();
    // Keeps at most about so many sent bytes in the system's buffer of an open link, so that what
    // counts as sent is close to what the peer has taken.
    void limitSendBuffer(int bytes);
    // Drops the connection at once.
    void close();

    bool isConnected() const;
    bool peerHasClosed() const;
    // "host:port" of the peer.
    std::string peer() const;

    // Called with every chunk as it arrives (before it is kept for reading). It must not destroy
    // the link.
    void setChunkObserver(std::function<void(const QByteArray&)> observer);

  private:
    std::shared_ptr<State> _state;
};

}  // namespace km
