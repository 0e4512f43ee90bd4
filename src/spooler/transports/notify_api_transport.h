#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "spooler/transports/transport.h"

namespace km {

class CertificatePolicy;

// A printer that is a message: its documents go out through the notification service of the
// point-of-sale system, posted to the configured API address ("apiUrl") plus
// "/v3/notifications/send" with the server's access token as bearer token. The token only ever
// travels over https (plain http only to this machine itself), to a peer whose certificate the
// policy accepts, and never reaches the log. The status always reads online.
class NotifyApiTransport : public Transport {
  public:
    static constexpr char kPath[] = "/v3/notifications/send";

    // True when the service answered 200 with {"ok": true}; a delivery that failed for some of
    // the recipients counts as delivered, with a warning.
    QCoro::Task<bool> deliver(PrintJob job) override;

    // "Email" or "Telegram".
    const std::string& channel() const { return _channel; }
    // The recipient: the printer's whole address.
    const std::string& target() const { return _target; }
    // The text of the last response body, for the log lines of the current delivery.
    const std::string& lastResponse() const { return _lastResponse; }

    std::chrono::milliseconds connectTimeout{15000};
    // None takes the configuration's "printBillWaitTimeout" at each call.
    std::optional<std::chrono::milliseconds> answerTimeout;
    // Decides on the service's certificate: the system's authorities unless a test sets another.
    std::shared_ptr<CertificatePolicy> certificatePolicy;

  protected:
    NotifyApiTransport(std::string channel, std::string target);

  private:
    std::string _channel;
    std::string _target;
    std::string _lastResponse;
};

// The e-mail printer: the payload's "subject", "html" and "text" go to the address.
class EmailTransport : public NotifyApiTransport {
  public:
    static std::shared_ptr<EmailTransport> create(std::string address);

  private:
    explicit EmailTransport(std::string address) : NotifyApiTransport("Email", std::move(address)) {}
};

// The Telegram printer: the payload's "html" and "text" go to the chat.
class TelegramTransport : public NotifyApiTransport {
  public:
    static std::shared_ptr<TelegramTransport> create(std::string address);

  private:
    explicit TelegramTransport(std::string address) : NotifyApiTransport("Telegram", std::move(address)) {}
};

}  // namespace km
