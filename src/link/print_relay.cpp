#include "print_relay.h"

#include <algorithm>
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
    // One exchange at a time per device: under the device key of a transport that has one (its
    // lock is shared with other transports of the device), else under the cache's key.
    std::map<std::string, AsyncLock> turnsOfDevices;
    // The exchanges waiting for a turn, and the document bytes of their jobs.
    std::size_t waiting = 0;
    std::size_t waitingBytes = 0;
    // The jobs in the relay, running or waiting, and the document bytes they hold.
    std::size_t held = 0;
    std::size_t heldBytes = 0;
};

namespace {

// How many exchanges may wait for a turn, and how many document bytes their jobs may hold.
struct WaitingBound {
    std::size_t exchanges = 0;
    std::size_t bytes = 0;
};

// Counts an exchange, with the bytes of its job, in a count and a sum while it lives.
class Counted {
  public:
    Counted(std::size_t& count, std::size_t& sum, std::size_t bytes)
        : _count(count), _sum(sum), _bytes(bytes) {
        ++_count;
        _sum += _bytes;
    }
    ~Counted() {
        --_count;
        _sum -= _bytes;
    }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

  private:
    std::size_t& _count;
    std::size_t& _sum;
    std::size_t _bytes;
};

// Whether `bytes` more stay within `bound` over the `held` ones.
bool within(std::size_t bound, std::size_t held, std::size_t bytes) {
    return bytes <= bound - std::min(bound, held);
}

// A transport and the device's turn to use it, given back when it goes. Refused: the device was
// busy and the exchanges waiting for a turn were at their bound.
struct Exchange {
    std::shared_ptr<Transport> transport;
    std::optional<AsyncLock::Guard> turn;
    bool refused = false;
};

// "host:port" or "[v6]:port" as DeviceEndpoint writes it, back into host and port.
std::pair<std::string, std::uint16_t> splitEndpoint(const std::string& endpoint) {
    const auto colon = endpoint.rfind(':');
    std::string host = endpoint.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return {host, std::uint16_t(std::stoul(endpoint.substr(colon + 1)))};
}

// The printer's transport, cached under its key (the hash, or a raw socket's endpoint) or made and
// cached, with its device's turn; no transport (and no turn) when the printer gets none. An
// exchange whose device is busy waits for the turn, unless so many already wait that it is
// refused; `bytes` are those its job holds while it waits.
QCoro::Task<Exchange> exchangeFor(std::shared_ptr<PrintRelay::State> state, std::string hash, Printer printer,
                                  WaitingBound bound, std::size_t bytes) {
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
    const std::string device = exchange.transport->deviceKey().value_or(key);
    const AsyncLock turn = state->turnsOfDevices.try_emplace(device).first->second;
    exchange.turn = turn.tryLock();
    if (exchange.turn) co_return exchange;
    if (state->waiting >= bound.exchanges || !within(bound.bytes, state->waitingBytes, bytes)) {
        exchange.refused = true;
        co_return exchange;
    }
    const Counted waiting(state->waiting, state->waitingBytes, bytes);
    QCoro::Task<std::optional<AsyncLock::Guard>> waitingForTurn = turn.lock();
    exchange.turn = co_await waitingForTurn;
    co_return exchange;
}

}  // namespace

PrintRelay::PrintRelay() : _state(std::make_shared<State>()) {}

PrintRelay::~PrintRelay() = default;

const std::map<std::string, std::shared_ptr<Transport>>& PrintRelay::transportCache() const {
    return _state->cache;
}

std::size_t PrintRelay::exchangesRunning() const {
    std::size_t running = 0;
    for (const auto& [device, turn] : _state->turnsOfDevices) running += turn.holders();
    return running;
}

std::size_t PrintRelay::exchangesWaiting() const {
    return _state->waiting;
}

QCoro::Task<bool> PrintRelay::printIndirectJob(IndirectJob job) {
    // Nothing below touches the relay itself after a wait, only what it shares.
    const std::shared_ptr<State> state = _state;
    const WaitingBound bound{maxWaitingExchanges, maxWaitingBytes};
    linkLogger().i("Indirect print job for: " + logExcerpt(job.indirectLocation));
    const std::string jobId = job.job.id;
    bool ok = false;
    try {
        const std::size_t bytes = job.job.doc.payload ? job.job.doc.payload->size() : 0;
        if (!within(maxHeldBytes, state->heldBytes, bytes)) {
            linkLogger().w("Troppi lavori in corso per le stampanti: il lavoro " + logExcerpt(jobId) +
                           " per " + logExcerpt(job.printer.name) + " non è consegnato");
            co_return false;
        }
        const Counted held(state->held, state->heldBytes, bytes);
        QCoro::Task<Exchange> taking =
            exchangeFor(state, job.printer.transportHash(), job.printer, bound, bytes);
        const Exchange exchange = co_await taking;
        if (exchange.refused) {
            linkLogger().w("Troppi lavori in attesa delle stampanti: il lavoro " + logExcerpt(jobId) +
                           " per " + logExcerpt(job.printer.name) + " non è consegnato");
        } else if (exchange.transport) {
            try {
                // The transport alone holds the job from here.
                QCoro::Task<bool> delivering = exchange.transport->deliver(std::move(job.job));
                ok = co_await delivering;
            } catch (...) {
                linkLogger().e("Error delivering job: " + describeError(std::current_exception()),
                               std::current_exception());
                ok = false;
            }
        }
        linkLogger().i("Sending back notification for job: " + logExcerpt(jobId) + " - " +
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
    const WaitingBound bound{maxWaitingExchanges, maxWaitingBytes};
    const std::string hash = printer.transportHash();
    if (transportHash != hash)
        linkLogger().w("=> Indirect status request: transport hash " + logExcerpt(transportHash) +
                       " is not the hash " + logExcerpt(hash) + " of printer " + logExcerpt(printer.name) +
                       "; the printer's own hash is used");
    QCoro::Task<Exchange> taking = exchangeFor(state, hash, printer, bound, 0);
    const Exchange exchange = co_await taking;
    if (exchange.refused)
        throw std::runtime_error("Troppe richieste in attesa delle stampanti: lo stato di " +
                                 logExcerpt(printer.name) + " non è letto");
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
