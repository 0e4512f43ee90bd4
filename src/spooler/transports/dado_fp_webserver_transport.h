#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "spooler/transports/fiscal_transport.h"

namespace km {

struct HttpResponse;

// Axon Dado and Hydra fiscal printers: documents uploaded to their file service, single commands
// and the result of the last upload read from their I/O service, over plain HTTP, answers in
// JSON. A delivery and a status poll each hold the transport's own lock for their whole run, and
// every exchange has its connect and answer time-outs, so a silent printer gives the lock back.
class DadoFPWebserverTransport : public FiscalTransport {
  public:
    PrinterAddress printerAddress() const override { return {_address, _port}; }
    static constexpr char kUploadPath[] = "/_fileio?cmd=3";
    static constexpr char kResultPath[] = "/_io?cmd=5&js=1";
    static constexpr char kCommandPath[] = "/_io?cmd=4&js=1&pkt=";

    static std::shared_ptr<DadoFPWebserverTransport> createDadoFPWebserverTransport(std::string address,
                                                                                    std::uint16_t port);

    // Never none: a missing answer or a failed reading holds 2.
    QCoro::Task<std::optional<PrinterStatus>> getDeviceStatus(Driver& driver) override;

    // True when the printer reports an open document.
    QCoro::Task<bool> isDocumentOpen();

    // The command percent-encoded as a URI component after trimming its surrounding white space.
    static std::string encodedCommand(std::string_view command);

    const std::string& address() const { return _address; }
    std::uint16_t port() const { return _port; }
    const std::optional<std::string>& lastReply() const { return _lastReply; }

    // Time-outs of one exchange; none takes the configuration's at each call
    // ("printConnectionTimeout" to connect, "printBillWaitTimeout" for the answer).
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> answerTimeout;

  private:
    // The printer's answer to an uploaded document, or none, with what none means for it.
    struct Upload {
        std::optional<std::string> answer;
        FiscalOutcome otherwise = FiscalOutcome::notSent;
    };

    DadoFPWebserverTransport(std::string address, std::uint16_t port);
    // Printed when the printer took the document; a receipt must also leave no document open, and
    // is then closed with ",/105". Once the printer has accepted the upload, a lost answer leaves
    // the outcome uncertain. A receipt paid on credit is copied when the printer's flag asks.
    QCoro::Task<FiscalOutcome> _deliverDocument(PrintJob& job, const BeforeSending& beforeSending) override;
    QCoro::Task<Upload> _sendPayload(std::string text);
    // The printer's answer to one command, or none.
    QCoro::Task<std::optional<std::string>> _sendCommand(std::string command);
    // One exchange: the answer; throws on any failure.
    QCoro::Task<HttpResponse> _exchange(std::string method, std::string target, std::string body,
                                        bool withHeaders);

    std::string _address;
    std::uint16_t _port;
    std::optional<std::string> _lastReply;
};

}  // namespace km
