#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ordered_map.h"
#include "spooler/transports/ditron_connection.h"
#include "spooler/transports/fiscal_transport.h"

namespace km {

// A Ditron fiscal printer on its line protocol over TCP (port 1471 by default). Every delivery
// and every status command has a connection of its own, held under the transport's lock from
// before connecting until after closing; the delivery session decides whether the batch printed.
class DitronSteamingWEC : public FiscalTransport {
  public:
    PrinterAddress printerAddress() const override { return {_address, _port}; }
    static std::shared_ptr<DitronSteamingWEC> createDitronStreamingWECTransport(std::string address,
                                                                                std::uint16_t port);

    // Never none: {1} and the serial number from a printer that answers, else {0, 2}.
    QCoro::Task<std::optional<PrinterStatus>> getDeviceStatus(Driver& driver) override;

    const std::string& address() const { return _address; }
    std::uint16_t port() const { return _port; }

    // Identifiers of the last fiscal document, kept between deliveries.
    StringMap billResult;
    // The last reply of the last delivery that was no error.
    std::string lastReply;
    // The printer's serial number once learnt.
    std::optional<std::string> serialNumber;

    // The waits of each connection, and the pause between attempts to read a sale's identifiers.
    DitronTiming timing;
    std::chrono::milliseconds retryPause{500};

  private:
    DitronSteamingWEC(std::string address, std::uint16_t port);

    // The payload is {"rows": [{"cmd": text}, ...]}. Printed when the printer took every row (or
    // the batch was forgiven after its daily closure), the identifiers of a sale were read and the
    // connection closed cleanly. Not sent when the printer could not be reached, left the void
    // before a sale unanswered, or the batch stopped (at an error, or at a reply that did not come)
    // before a closing row can have been taken; otherwise uncertain (a closing row's reply lost,
    // an error after a document was closed, the identifiers not read, the closing failed). A
    // payload that cannot be read throws.
    QCoro::Task<FiscalOutcome> _deliverDocument(PrintJob& job, const BeforeSending& beforeSending) override;
    // A sale: the printer tells the identifiers of its last fiscal document.
    bool _tellsLastDocument(const PrintJob& job) const override;
    QCoro::Task<std::optional<std::string>> _lastDocument() override;
    // One connection for the rows, under the lock. Before a job's rows leave, the printer's last
    // document is read on that connection when asked, and the rows leave only when beforeSending
    // lets them.
    QCoro::Task<FiscalOutcome> _deliverRows(std::vector<std::string> rows, const PrintJob* job,
                                            const BeforeSending* beforeSending = nullptr,
                                            bool readLastDocument = false);

    std::string _address;
    std::uint16_t _port;
};

}  // namespace km
