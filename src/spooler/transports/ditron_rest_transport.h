#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ordered_map.h"
#include "spooler/transports/fiscal_transport.h"

namespace km {

class CertificatePolicy;
class FingerprintStore;

// A Ditron fiscal printer through its HTTPS command service: a whole batch of commands travels as
// one text file in one POST to "/cmd/wec", and the printer answers one line per command. The
// printer's certificate must be vouched for by the system's authorities or be the one it showed
// the first time (a changed certificate is refused).
class DitronRESTTransport : public FiscalTransport {
  public:
    PrinterAddress printerAddress() const override { return {_address, port}; }
    static std::shared_ptr<DitronRESTTransport> createDitronRESTTransport(std::string address);

    // Never none: {1} and the serial number from a printer that answers, else {0, 2}.
    QCoro::Task<std::optional<PrinterStatus>> getDeviceStatus(Driver& driver) override;
    // The host (the endpoint at the standard port, when given): every transport of one printer
    // shares its lock.
    std::optional<std::string> deviceKey() const override {
        return deviceEndpoint().value_or(DeviceEndpoint::spelledHost(_address));
    }

    // What one POST gave: the reply lines meant for the commands (none when no reply was read; those
    // of the body of a server error), whether the batch failed, and whether it failed with its
    // answer lost after it had left.
    struct FileReply {
        std::optional<std::vector<std::string>> data;
        bool error = true;
        bool lost = false;
    };
    QCoro::Task<FileReply> sendFile(std::vector<std::string> commands);

    const std::string& address() const { return _address; }

    // Identifiers of the last fiscal document: "serialNumber", "number", "znumber".
    StringMap billResult;
    // Asked at the first sale and kept.
    std::optional<std::string> serialNumber;

    // The standard HTTPS port, where the printer listens whatever its address says; tests move it.
    static constexpr std::uint16_t kStandardPort = 443;
    std::uint16_t port = kStandardPort;
    // None takes the configuration's "printConnectionTimeout" and "printBillWaitTimeout" at each
    // request; a daily closure waits twice the answer time.
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> answerTimeout;
    std::chrono::milliseconds retryPause{500};
    // Decides on the printer's certificate.
    std::shared_ptr<CertificatePolicy> certificatePolicy;

    // The system's authorities, else the certificate first seen at the peer, remembered in the
    // store; from then on a certificate that the authorities do not vouch for must be that one.
    static std::shared_ptr<CertificatePolicy> authoritiesOrFirstSeen(std::shared_ptr<FingerprintStore> store);
    // The fingerprints of the printers' certificates, kept in the work directory so that a pin
    // holds across restarts.
    static std::shared_ptr<FingerprintStore> fingerprints();

  private:
    explicit DitronRESTTransport(std::string address);

    // The payload is {"rows": [{"cmd": text}, ...]}. Printed when the batch has no error and the
    // identifiers of a sale were read; not sent when the printer was not reached, refused the
    // request before running it (a client error or a redirect), or the batch failed and no closing
    // row of it can have been taken (each refused, or none in the batch); uncertain when the batch
    // failed with a closing row accepted or without its answer (the whole answer lost, or too
    // short, or a server error without one line per row), or a sale's identifiers were not read. A
    // payload that cannot be read throws.
    QCoro::Task<FiscalOutcome> _deliverDocument(PrintJob& job, const BeforeSending& beforeSending) override;
    // A sale: the printer tells the identifiers of its last fiscal document.
    bool _tellsLastDocument(const PrintJob& job) const override;
    QCoro::Task<std::optional<std::string>> _lastDocument() override;
    // Under the lock: the batch, then for a sale the identifiers and the copy of a document closed
    // on credit. Before the rows of a job leave, the printer's last document is read for a sale.
    QCoro::Task<FiscalOutcome> _sendCommands(std::vector<std::string> rows, const PrintJob* job,
                                             const BeforeSending* beforeSending);

    std::string _address;
};

}  // namespace km
