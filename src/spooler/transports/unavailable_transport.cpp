/*
 * Answers each delivery with false and each status query with code 2, contacting no device and
 * logging an error that names the printer.
 */
#include "unavailable_transport.h"

#include "foundation/logger.h"
#include "spooler/drivers/driver.h"

namespace km {

// The key replaces the base class's endpoint as device key; with none, the transport uses its own
// lock.
UnavailableTransport::UnavailableTransport(std::string kind, std::optional<std::string> key)
    : _kind(std::move(kind)), _deviceKey(std::move(key)) {}

QCoro::Task<bool> UnavailableTransport::deliver(PrintJob job) {
    Logging::logger().e("Trasporto " + _kind + " non ancora disponibile: lavoro " + job.id +
                        " per la stampante " + job.printer.name + " non consegnato");
    co_return false;
}

QCoro::Task<std::optional<PrinterStatus>> UnavailableTransport::getDeviceStatus(Driver& driver) {
    Logging::logger().e("Trasporto " + _kind + " non ancora disponibile: stato della stampante " +
                        driver.printer.name + " non leggibile");
    co_return statusWithCode(2);
}

}  // namespace km
