#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ordered_map.h"
#include "spooler/transports/ditron_connection.h"
#include "spooler/transports/transport.h"

namespace km {

// A Ditron fiscal printer on its line protocol over TCP (port 1471 by default). Every delivery
// and every status command has a connection of its own, held under the transport's lock from
// before connecting until after closing; the delivery session decides whether the batch printed.
class DitronSteamingWEC : public Transport {
  public:
    static std::shared_ptr<DitronSteamingWEC> createDitronStreamingWECTransport(std::string address,
                                                                                std::uint16_t port);

    // The payload is {"rows": [{"cmd": text}, ...]}. True when the printer took every row (or the
    // batch was forgiven after its daily closure) and the connection closed cleanly; false when the
    // job is to be sent again. A payload that cannot be read throws.
    QCoro::Task<bool> deliver(PrintJob job) override;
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
    QCoro::Task<bool> _deliverRows(std::vector<std::string> rows, const PrintJob* job);

    std::string _address;
    std::uint16_t _port;
};

}  // namespace km
