#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "spooler/transports/fiscal_transport.h"

namespace km {

class CertificatePolicy;
class FingerprintStore;

// RCH fiscal printers: Service documents posted to "/service.cgi" on the printer's web server.
// Redirects are followed by hand, at most five requests, and only to the printer's own host;
// after a redirect to https the certificate must be vouched for by the system's authorities or
// match the fingerprint pinned for that peer (on first use, or set by the caller), so a changed
// key is refused. An answer counts only with a 2xx status. Every wait has a limit: the device
// lock, the connection and the answer.
class RCHWebserverTransport : public FiscalTransport {
  public:
    PrinterAddress printerAddress() const override { return {_address, _port}; }
    static constexpr char kPath[] = "/service.cgi";
    static constexpr int kMaxRequests = 5;

    static std::shared_ptr<RCHWebserverTransport> createRCHWebserverTransport(std::string address,
                                                                              std::uint16_t port);

    // Never none: a query that fails holds 2.
    QCoro::Task<std::optional<PrinterStatus>> getDeviceStatus(Driver& driver) override;
    // Host and port: every transport of one printer shares its lock.
    std::optional<std::string> deviceKey() const override;

    // The answer time-out of an exchange for the document text.
    std::chrono::milliseconds responseTimeoutFor(std::string_view text, bool isC45) const;
    // A document with a line that begins with "<cmd>=C45".
    static bool isC45Document(std::string_view text);

    const std::string& address() const { return _address; }
    std::uint16_t port() const { return _port; }
    // The printer's answer to the last delivered document.
    const std::optional<std::string>& lastReply() const { return _lastReply; }

    // The configuration's "printConnectionTimeout" and "printBillWaitTimeout" at each exchange
    // unless set.
    std::optional<std::chrono::milliseconds> connectionTimeout;
    std::optional<std::chrono::milliseconds> billWaitTimeout;
    // Decides on the printer's certificate after a redirect to https: the process's policy
    // (system authorities, else pinned on first use) unless set, for instance to a configured pin.
    std::shared_ptr<CertificatePolicy> certificatePolicy;

    // The fingerprints of the printers' self-signed certificates, kept in the work directory so
    // that a pin holds across restarts.
    static std::shared_ptr<FingerprintStore> pinnedCertificates();
    // Trusts what the system's authorities vouch for; otherwise pins the certificate a peer first
    // shows. A peer with a pin is held to it.
    static std::shared_ptr<CertificatePolicy> defaultCertificatePolicy(
        std::shared_ptr<FingerprintStore> store);

  private:
    RCHWebserverTransport(std::string address, std::uint16_t port);
    // Asks the state first (resetting the printer when it is idle in a state that needs it),
    // brackets a C45 document with the key-position commands, and prints the duplicate of a
    // receipt paid on credit when the printer's flag asks for it. Printed once the printer has
    // answered the document.
    QCoro::Task<FiscalOutcome> _deliverDocument(PrintJob& job, const BeforeSending& beforeSending) override;
    // One exchange under the device lock: the answer's text, none when it is to be ignored.
    // Throws when the lock, the connection or the answer does not come in time, or on any other
    // failure of the exchange.
    QCoro::Task<std::optional<std::string>> _sendPayload(std::string text, bool ignoreResponse = false);
    std::chrono::milliseconds _connection() const;
    std::chrono::milliseconds _billWait() const;

    std::string _address;
    std::uint16_t _port;
    std::optional<std::string> _lastReply;
};

}  // namespace km
