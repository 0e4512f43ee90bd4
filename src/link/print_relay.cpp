#include "print_relay.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#endif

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
    // A device with exchanges in the relay: its turn (one exchange at a time) and what its
    // exchanges hold. Kept only while it has some, so that devices named once leave nothing.
    struct Device {
        AsyncLock turn;
        // The exchanges running or waiting for the turn, those waiting, and their jobs' document bytes.
        std::size_t present = 0;
        std::size_t waiting = 0;
        std::size_t waitingBytes = 0;
    };

    std::map<std::string, Kept> cache;
    // The keys of the cache by their last use, the oldest first.
    std::map<std::uint64_t, std::string> byUse;
    std::uint64_t uses = 0;
    // The bound on the transports kept, as the last one kept found it.
    std::size_t keptBound = 0;
    // By the device key of a transport that has one (its lock is shared with other transports of
    // the device), else by the cache's key.
    std::map<std::string, Device> devices;
    // The exchanges waiting for a turn, across the relay.
    std::size_t waiting = 0;
    // The jobs in the relay, running or waiting, and the document bytes they hold.
    std::size_t held = 0;
    std::size_t heldBytes = 0;

    void touch(const std::string& key) {
        const auto kept = cache.find(key);
        if (kept == cache.end()) return;
        byUse.erase(kept->second.lastUse);
        kept->second.lastUse = ++uses;
        byUse.emplace(kept->second.lastUse, key);
    }

    void keep(const std::string& key, std::shared_ptr<Transport> transport, std::string device,
              std::size_t most) {
        cache.emplace(key, Kept{std::move(transport), std::move(device)});
        touch(key);
        keptBound = most;
        trim();
    }

    // Past the bound, the transports of the devices used least recently that have no exchange in
    // the relay go.
    void trim() {
        for (auto oldest = byUse.begin(); cache.size() > keptBound && oldest != byUse.end();) {
            const auto kept = cache.find(oldest->second);
            if (devices.contains(kept->second.device)) {
                ++oldest;
                continue;
            }
            cache.erase(kept);
            oldest = byUse.erase(oldest);
        }
    }
};

namespace {

// Adds to a count while it lives.
class Counted {
  public:
    explicit Counted(std::size_t& count, std::size_t amount = 1) : _count(count), _amount(amount) {
        _count += _amount;
    }
    ~Counted() { _count -= _amount; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

  private:
    std::size_t& _count;
    std::size_t _amount;
};

// Whether `bytes` more stay within `bound` over the `held` ones.
bool within(std::size_t bound, std::size_t held, std::size_t bytes) {
    return bytes <= bound - std::min(bound, held);
}

// The relay's bounds as they are when an exchange starts.
struct Bounds {
    std::size_t waitingPerDevice = 0;
    std::size_t waitingBytesPerDevice = 0;
    std::size_t running = 0;
    std::size_t kept = 0;
};

// The bound on the exchanges running at once: the one set, and at most so many that their
// connections (two descriptors each) hold a quarter of the process's limit of open files.
std::size_t runningAtMost(std::size_t most) {
#if __has_include(<sys/resource.h>)
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        most = std::min<std::size_t>(most, std::max<std::size_t>(std::size_t(files.rlim_cur / 8), 1));
#endif
    return most;
}

Bounds boundsOf(const PrintRelay& relay) {
    return {relay.maxWaitingPerDevice, relay.maxWaitingBytesPerDevice,
            runningAtMost(relay.maxRunningExchanges), relay.maxKeptTransports};
}

// Counts an exchange as its device's while it lives. The device is forgotten with its last
// exchange, and the transport's last use is when an exchange ends.
class InRelay {
  public:
    InRelay(std::shared_ptr<PrintRelay::State> state, std::string device, std::string key)
        : _state(std::move(state)), _device(std::move(device)), _key(std::move(key)) {
        ++_state->devices[_device].present;
    }
    ~InRelay() {
        const auto entry = _state->devices.find(_device);
        _state->touch(_key);
        if (--entry->second.present > 0) return;
        // Its transports may go now, as those kept beyond the bound while their devices were busy.
        _state->devices.erase(entry);
        _state->trim();
    }
    InRelay(const InRelay&) = delete;
    InRelay& operator=(const InRelay&) = delete;

    PrintRelay::State::Device& device() const { return _state->devices.at(_device); }

  private:
    std::shared_ptr<PrintRelay::State> _state;
    std::string _device;
    std::string _key;
};

enum class Refusal {
    none,
    deviceQueue,  // the device's own exchanges are at its bounds
    relayBusy,    // the device is not busy and the exchanges running are at their bound
};

// A transport and the device's turn to use it, given back when it goes (the turn first).
struct Exchange {
    std::unique_ptr<InRelay> inRelay;
    std::shared_ptr<Transport> transport;
    std::optional<AsyncLock::Guard> turn;
    Refusal refused = Refusal::none;
    // The bound on the exchanges running, when that bound refused it.
    std::size_t runningBound = 0;
};

// "host:port" or "[v6]:port" as DeviceEndpoint writes it, back into host and port.
std::pair<std::string, std::uint16_t> splitEndpoint(const std::string& endpoint) {
    const auto colon = endpoint.rfind(':');
    std::string host = endpoint.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return {host, std::uint16_t(std::stoul(endpoint.substr(colon + 1)))};
}

// The printer's transport, kept under its key (the hash, or a raw socket's endpoint) or made and
// kept, with its device's turn; no transport (and no turn) when the printer gets none. An exchange
// whose device is busy waits for the turn; `bytes` are those its job holds meanwhile. An exchange
// past a bound is refused at once, and a transport made for it is not kept.
QCoro::Task<Exchange> exchangeFor(std::shared_ptr<PrintRelay::State> state, std::string hash, Printer printer,
                                  Bounds bounds, std::size_t bytes) {
    std::string key = std::move(hash);
    std::optional<std::pair<std::string, std::uint16_t>> socketEndpoint;
    if (const auto raw = Spooler::rawSocketAddress(printer)) {
        QCoro::Task<std::string> resolving =
            DeviceEndpoint::canonical(raw->address, std::uint16_t(raw->port));
        key = co_await resolving;
        socketEndpoint = splitEndpoint(key);
    }
    // Looking up, making and keeping happen with no wait between them: two calls for one key
    // never make two transports.
    Exchange exchange;
    std::string device;
    const auto cached = state->cache.find(key);
    if (cached != state->cache.end()) {
        exchange.transport = cached->second.transport;
        device = cached->second.device;
    } else {
        exchange.transport = socketEndpoint
                                 ? Spooler::rawSocketTransport(socketEndpoint->first, socketEndpoint->second)
                                 : Spooler::initTransport(printer);
        if (!exchange.transport) co_return exchange;
        device = exchange.transport->deviceKey().value_or(key);
    }
    if (const auto busy = state->devices.find(device); busy == state->devices.end()) {
        if (state->devices.size() >= bounds.running) {
            exchange.refused = Refusal::relayBusy;
            exchange.runningBound = bounds.running;
        }
    } else if (busy->second.waiting >= bounds.waitingPerDevice ||
               !within(bounds.waitingBytesPerDevice, busy->second.waitingBytes, bytes)) {
        exchange.refused = Refusal::deviceQueue;
    }
    if (exchange.refused != Refusal::none) {
        exchange.transport.reset();
        co_return exchange;
    }
    // Counted first, so that keeping it never drops the transport of its own device.
    exchange.inRelay = std::make_unique<InRelay>(state, device, key);
    if (cached == state->cache.end())
        state->keep(key, exchange.transport, device, bounds.kept);
    else
        state->touch(key);
    PrintRelay::State::Device& entry = exchange.inRelay->device();
    exchange.turn = entry.turn.tryLock();
    if (exchange.turn) co_return exchange;
    const Counted waitingHere(entry.waiting);
    const Counted waitingBytesHere(entry.waitingBytes, bytes);
    const Counted waitingInRelay(state->waiting);
    QCoro::Task<std::optional<AsyncLock::Guard>> waitingForTurn = entry.turn.lock();
    exchange.turn = co_await waitingForTurn;
    co_return exchange;
}

// How the log and the messages name the printer: its name, else its address.
std::string nameOf(const Printer& printer) {
    return logExcerpt(printer.name.empty() ? printer.address : printer.name);
}

std::string tooManyRunning(std::size_t bound) {
    return "Troppe stampanti occupate insieme (" + std::to_string(bound) + ")";
}

}  // namespace

PrintRelay::PrintRelay() : _state(std::make_shared<State>()) {}

PrintRelay::~PrintRelay() = default;

const std::map<std::string, PrintRelay::Kept>& PrintRelay::transportCache() const {
    return _state->cache;
}

std::size_t PrintRelay::exchangesRunning() const {
    std::size_t running = 0;
    for (const auto& [key, device] : _state->devices) running += device.turn.holders();
    return running;
}

std::size_t PrintRelay::exchangesWaiting() const {
    return _state->waiting;
}

QCoro::Task<bool> PrintRelay::printIndirectJob(IndirectJob job) {
    // Nothing below touches the relay itself after a wait, only what it shares.
    const std::shared_ptr<State> state = _state;
    const Bounds bounds = boundsOf(*this);
    linkLogger().i("Indirect print job for: " + logExcerpt(job.indirectLocation));
    const std::string jobId = job.job.id;
    bool ok = false;
    try {
        const std::size_t bytes = job.job.doc.payload ? job.job.doc.payload->size() : 0;
        if (!within(maxHeldBytes, state->heldBytes, bytes)) {
            linkLogger().w("Troppi lavori in corso per le stampanti: il lavoro " + logExcerpt(jobId) +
                           " per " + nameOf(job.printer) + " non è consegnato");
            co_return false;
        }
        const Counted held(state->held);
        const Counted heldBytes(state->heldBytes, bytes);
        QCoro::Task<Exchange> taking =
            exchangeFor(state, job.printer.transportHash(), job.printer, bounds, bytes);
        const Exchange exchange = co_await taking;
        if (exchange.refused == Refusal::deviceQueue) {
            linkLogger().w("Troppi lavori in attesa della stampante " + nameOf(job.printer) + ": il lavoro " +
                           logExcerpt(jobId) + " non è consegnato");
        } else if (exchange.refused == Refusal::relayBusy) {
            linkLogger().w(tooManyRunning(exchange.runningBound) + ": il lavoro " + logExcerpt(jobId) +
                           " per " + nameOf(job.printer) + " non è consegnato");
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
    const Bounds bounds = boundsOf(*this);
    const std::string hash = printer.transportHash();
    if (transportHash != hash)
        linkLogger().w("=> Indirect status request: transport hash " + logExcerpt(transportHash) +
                       " is not the hash " + logExcerpt(hash) + " of printer " + logExcerpt(printer.name) +
                       "; the printer's own hash is used");
    QCoro::Task<Exchange> taking = exchangeFor(state, hash, printer, bounds, 0);
    const Exchange exchange = co_await taking;
    if (exchange.refused == Refusal::deviceQueue)
        throw std::runtime_error("Troppe richieste in attesa della stampante " + nameOf(printer) +
                                 ": lo stato non è letto");
    if (exchange.refused == Refusal::relayBusy)
        throw std::runtime_error(tooManyRunning(exchange.runningBound) + ": lo stato di " + nameOf(printer) +
                                 " non è letto");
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
