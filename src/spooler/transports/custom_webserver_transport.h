#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "spooler/transports/fiscal_transport.h"

namespace km {

// Custom fiscal printers: documents and status queries posted as XML to the printer's web server
// over plain HTTP, with Basic authentication. An answer counts only with a 2xx status: a refused
// login or an error page is a failed exchange. The user name and the password never reach the
// log, an error message or an address.
class CustomWebserverTransport : public FiscalTransport {
  public:
    PrinterAddress printerAddress() const override { return {_address, _port}; }
    static constexpr char kPath[] = "/xml/printer.htm";

    static std::shared_ptr<CustomWebserverTransport> createCustomWebserverTransport(std::string address,
                                                                                    std::uint16_t port,
                                                                                    std::string username,
                                                                                    std::string password);

    // Never none: a query that fails holds 2.
    QCoro::Task<std::optional<PrinterStatus>> getDeviceStatus(Driver& driver) override;
    // Host and port: the transports of one printer share its lock, whatever their kind.
    std::optional<std::string> deviceKey() const override;

    const std::string& address() const { return _address; }
    std::uint16_t port() const { return _port; }

    // Time-outs of one exchange; none takes the configuration's at each call
    // ("printConnectionTimeout" to connect, "printBillWaitTimeout" for the answer).
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> answerTimeout;

  private:
    CustomWebserverTransport(std::string address, std::uint16_t port, std::string username,
                             std::string password);
    // Printed when the printer answered the document; a document that opens a fiscal receipt is
    // preceded by a reset of the printer.
    QCoro::Task<FiscalOutcome> _deliverDocument(PrintJob& job, const BeforeSending& beforeSending) override;
    // One exchange under the lock: the answer's body as text; throws when there is none.
    QCoro::Task<std::string> _sendPayload(std::string text);

    std::string _address;
    std::uint16_t _port;
    std::string _username;
    std::string _password;
};

}  // namespace km
