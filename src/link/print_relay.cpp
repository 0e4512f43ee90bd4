#include "print_relay.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include <boost/json/object.hpp>

#include "foundation/logger.h"
#include "link_helpers.h"
#include "spooler/drivers/driver.h"
#include "spooler/platform/async_lock.h"
#include "spooler/platform/device_endpoint.h"
#include "spooler/spooler.h"
#include "spooler/transports/transport.h"

namespace km {

struct PrintRelay::State {
    std::map<std::string, std::shared_ptr<Transport>> cache;
    // One exchange at a time per cached transport, under the cache's key.
    std::map<std::string, AsyncLock> turnsOfTransports;
    // The exchanges across the relay; made at the first.
    std::optional<AsyncLock> exchanges;
};

namespace {

// A transport and the turns to use it, given back when it goes.
struct Exchange {
    std::shared_ptr<Transport> transport;
    std::optional<AsyncLock::Guard> turnOfTransport;
    std::optional<AsyncLock::Guard> turnOfRelay;
};

// "host:port" or "[v6]:port" as DeviceEndpoint writes it, back into host and port.
std::pair<std::string, std::uint16_t> splitEndpoint(const std::string& endpoint) {
    const auto colon = endpoint.rfind(':');
    std::string host = endpoint.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return {host, std::uint16_t(std::stoul(endpoint.substr(colon + 1)))};
}

// The printer's transport, cached under its key (the hash, or a raw socket's endpoint) or made and
// cached, with its turns; no transport (and no turn) when the printer gets none.
QCoro::Task<Exchange> exchangeFor(std::shared_ptr<PrintRelay::State> state, std::string hash, Printer printer,
                                  std::size_t most) {
    std::string key = std::move(hash);
    std::optional<std::pair<std::string, std::uint16_t>> socketEndpoint;
    if (const auto raw = Spooler::rawSocketAddress(printer)) {
        QCoro::Task<std::string> resolving =
            DeviceEndpoint::canonical(raw->address, std::uint16_t(raw->port));
        key = co_await resolving;
        socketEndpoint = splitEndpoint(key);
    }
    // Looking up, making and storing happen with no wait between them: two calls for one key
    // never make two transports.
    Exchange exchange;
    if (const auto cached = state->cache.find(key); cached != state->cache.end()) {
        exchange.transport = cached->second;
    } else {
        exchange.transport = socketEndpoint
                                 ? Spooler::rawSocketTransport(socketEndpoint->first, socketEndpoint->second)
                                 : Spooler::initTransport(printer);
        if (!exchange.transport) co_return exchange;
        state->cache.emplace(key, exchange.transport);
    }
    const AsyncLock ofTransport = state->turnsOfTransports.try_emplace(key).first->second;
    if (!state->exchanges) state->exchanges.emplace(most);
    const AsyncLock ofRelay = *state->exchanges;
    // The transport's turn first: an exchange that waits for its device holds no turn of the relay.
    QCoro::Task<std::optional<AsyncLock::Guard>> waitingForTransport = ofTransport.lock();
    exchange.turnOfTransport = co_await waitingForTransport;
    QCoro::Task<std::optional<AsyncLock::Guard>> waitingForRelay = ofRelay.lock();
    exchange.turnOfRelay = co_await waitingForRelay;
    co_return exchange;
}

}  // namespace

PrintRelay::PrintRelay() : _state(std::make_shared<State>()) {}

PrintRelay::~PrintRelay() = default;

const std::map<std::string, std::shared_ptr<Transport>>& PrintRelay::transportCache() const {
    return _state->cache;
}

std::size_t PrintRelay::exchangesRunning() const {
    return _state->exchanges ? _state->exchanges->holders() : 0;
}

QCoro::Task<bool> PrintRelay::printIndirectJob(IndirectJob job) {
    // Nothing below touches the relay itself after a wait, only what it shares.
    const std::shared_ptr<State> state = _state;
    const std::size_t most = maxConcurrentExchanges;
    linkLogger().i("Indirect print job for: " + logExcerpt(job.indirectLocation));
    bool ok = false;
    try {
        QCoro::Task<Exchange> taking = exchangeFor(state, job.printer.transportHash(), job.printer, most);
        const Exchange exchange = co_await taking;
        if (exchange.transport) {
            try {
                QCoro::Task<bool> delivering = exchange.transport->deliver(job.job);
                ok = co_await delivering;
            } catch (...) {
                linkLogger().e("Error delivering job: " + describeError(std::current_exception()),
                               std::current_exception());
                ok = false;
            }
        }
        linkLogger().i("Sending back notification for job: " + logExcerpt(job.job.id) + " - " +
                       (ok ? "true" : "false"));
    } catch (...) {
        linkLogger().e("Error printing job: " + describeError(std::current_exception()),
                       std::current_exception());
        ok = false;
    }
    co_return ok;
}

QCoro::Task<boost::json::value> PrintRelay::printerIndirectStatus(std::string transportHash,
                                                                  Printer printer) {
    const std::shared_ptr<State> state = _state;
    const std::size_t most = maxConcurrentExchanges;
    const std::string hash = printer.transportHash();
    if (transportHash != hash)
        linkLogger().w("=> Indirect status request: transport hash " + logExcerpt(transportHash) +
                       " is not the hash " + logExcerpt(hash) + " of printer " + logExcerpt(printer.name) +
                       "; the printer's own hash is used");
    QCoro::Task<Exchange> taking = exchangeFor(state, hash, printer, most);
    const Exchange exchange = co_await taking;
    boost::json::object answer;
    if (!exchange.transport) {
        linkLogger().i("=> No transport found for indirect status request on " + logExcerpt(hash));
        answer["status"] = nullptr;
        co_return answer;
    }
    const std::unique_ptr<Driver> driver = driverOf(printer);
    if (!driver) throw std::invalid_argument("Nessun driver per le stampanti di tipo " + printer.type);
    QCoro::Task<std::optional<PrinterStatus>> reading = exchange.transport->getDeviceStatus(*driver);
    const std::optional<PrinterStatus> status = co_await reading;
    answer["status"] = status ? status->toJson() : boost::json::value(nullptr);
    co_return answer;
}

}  // namespace km
