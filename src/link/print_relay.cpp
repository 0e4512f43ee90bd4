#include "print_relay.h"

#include <stdexcept>

#include <boost/json/object.hpp>

#include "foundation/logger.h"
#include "link_helpers.h"
#include "spooler/drivers/driver.h"
#include "spooler/spooler.h"
#include "spooler/transports/transport.h"

namespace km {

std::shared_ptr<Transport> PrintRelay::_transportFor(const std::string& hash, const Printer& printer) {
    // Looking up, making and storing happen with no wait between them: two calls for one hash
    // never make two transports.
    if (const auto cached = _transportCache.find(hash); cached != _transportCache.end())
        return cached->second;
    std::shared_ptr<Transport> transport = Spooler::initTransport(printer);
    if (transport) _transportCache.emplace(hash, transport);
    return transport;
}

QCoro::Task<bool> PrintRelay::printIndirectJob(IndirectJob job) {
    linkLogger().i("Indirect print job for: " + job.indirectLocation);
    bool ok = false;
    try {
        const std::string hash = job.printer.transportHash();
        // Held here for the whole delivery: nothing below touches the relay after a wait.
        const std::shared_ptr<Transport> transport = _transportFor(hash, job.printer);
        if (transport) {
            try {
                QCoro::Task<bool> delivering = transport->deliver(job.job);
                ok = co_await delivering;
            } catch (...) {
                linkLogger().e("Error delivering job: " + describeError(std::current_exception()),
                               std::current_exception());
                ok = false;
            }
        }
        linkLogger().i("Sending back notification for job: " + job.job.id + " - " + (ok ? "true" : "false"));
    } catch (...) {
        linkLogger().e("Error printing job: " + describeError(std::current_exception()),
                       std::current_exception());
        ok = false;
    }
    co_return ok;
}

QCoro::Task<boost::json::value> PrintRelay::printerIndirectStatus(std::string transportHash,
                                                                  Printer printer) {
    const std::string hash = printer.transportHash();
    if (transportHash != hash)
        linkLogger().w("=> Indirect status request: transport hash " + transportHash + " is not the hash " +
                       hash + " of printer " + printer.name + "; the printer's own hash is used");
    const std::shared_ptr<Transport> transport = _transportFor(hash, printer);
    boost::json::object answer;
    if (!transport) {
        linkLogger().i("=> No transport found for indirect status request on " + hash);
        answer["status"] = nullptr;
        co_return answer;
    }
    const std::unique_ptr<Driver> driver = driverOf(printer);
    if (!driver) throw std::invalid_argument("Nessun driver per le stampanti di tipo " + printer.type);
    QCoro::Task<std::optional<PrinterStatus>> reading = transport->getDeviceStatus(*driver);
    const std::optional<PrinterStatus> status = co_await reading;
    answer["status"] = status ? status->toJson() : boost::json::value(nullptr);
    co_return answer;
}

}  // namespace km
