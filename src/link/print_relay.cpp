#include "print_relay.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <list>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#endif

#include <QTimer>

#include <boost/json/object.hpp>

#include "foundation/logger.h"
#include "link_helpers.h"
#include "spooler/drivers/driver.h"
#include "spooler/platform/async_lock.h"
#include "spooler/platform/device_endpoint.h"
#include "spooler/platform/wait_queue.h"
#include "spooler/spooler.h"
#include "spooler/transports/transport.h"

namespace km {

// The relay's own pieces; named, since the relay's state holds some of them.
namespace relaying {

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

// The relay's bounds and waits as they are when an exchange starts.
struct Bounds {
    std::size_t waitingPerDevice = 0;
    std::size_t waitingBytesPerDevice = 0;
    std::size_t running = 0;
    std::size_t kept = 0;
    std::chrono::milliseconds grace{0};
    std::optional<std::chrono::milliseconds> lookupLimit;
};

enum class Refusal {
    none,
    deviceQueue,  // the device's own exchanges are at its bounds
    relayBusy,    // the device is not busy and the exchanges running are at their bound
    nowhere,      // the printer's name leads nowhere: it does not resolve, and never did in the run
};

class InRelay;
struct WaitingForTurn;

// A transport and the device's turn to use it, given back when it goes (the turn first).
struct Exchange {
    Exchange();
    Exchange(Exchange&&) noexcept;
    Exchange& operator=(Exchange&&) noexcept;
    ~Exchange();

    std::unique_ptr<InRelay> inRelay;
    std::shared_ptr<Transport> transport;
    std::optional<AsyncLock::Guard> turn;
    // The turn asked for while the device is busy, and the exchange counted as waiting for it.
    std::unique_ptr<WaitingForTurn> waiting;
    // Where the printer on the network was found, given to the transport once the turn is taken.
    std::optional<DeviceEndpoint::Reach> reach;
    Refusal refused = Refusal::none;
    // The bound on the exchanges running, when that bound refused it.
    std::size_t runningBound = 0;
};

}  // namespace relaying

struct PrintRelay::State : std::enable_shared_from_this<PrintRelay::State> {
    using Bounds = relaying::Bounds;
    using Exchange = relaying::Exchange;

    // A device with exchanges in the relay: its turn (one exchange at a time) and what its
    // exchanges hold. Kept only while it has some, so that devices named once leave nothing.
    struct Device {
        AsyncLock turn;
        // The exchanges running or waiting for the turn, those waiting, and their jobs' document bytes.
        std::size_t present = 0;
        std::size_t waiting = 0;
        std::size_t waitingBytes = 0;
    };

    // An exchange with a printer on the network, from its arrival until it takes its place in its
    // device's turn. Its device is known once the printer's host has been looked up (at once for a
    // numeric address). It takes its place after every exchange that arrived before it with the
    // same address text, or with the same device; after those that have not been looked up yet and
    // may lead to its device (a name not looked up yet in the run may lead to any) only until its
    // grace ends.
    struct Arrival {
        // The printer's host and port, as written and in one spelling.
        std::string host;
        std::uint16_t port = 0;
        std::string spelling;
        std::optional<DeviceEndpoint::Reach> reach;
        std::chrono::steady_clock::time_point graceEnds;
        std::size_t bytes = 0;
        // The exchange's own, which outlive its arrival.
        const std::string* hash = nullptr;
        const Printer* printer = nullptr;
        Bounds bounds;
        // Its place, once taken (or what stopped it from being taken); its exchange is then woken.
        bool placed = false;
        Exchange exchange;
        std::exception_ptr failure;
        WaitQueue woken;
    };
    // Of one spelling: the arrivals not placed yet, how many and their jobs' document bytes; the
    // exchanges placed and still in the relay, and their device.
    struct Spelling {
        std::size_t count = 0;
        std::size_t bytes = 0;
        std::size_t placed = 0;
        std::string device;
    };

    std::map<std::string, Kept> cache;
    // The keys of the cache by their last use, the oldest first.
    std::map<std::uint64_t, std::string> byUse;
    std::uint64_t uses = 0;
    // The bound on the transports kept, as the last one kept found it.
    std::size_t keptBound = 0;
    // By the device key of a transport that has one (its lock is shared with other transports of
    // the device; the endpoint of a printer on the network), else by the cache's key.
    std::map<std::string, Device> devices;
    // The exchanges waiting for a turn, across the relay.
    std::size_t waiting = 0;
    // The jobs in the relay, running or waiting, and the document bytes they hold.
    std::size_t held = 0;
    std::size_t heldBytes = 0;

    // The arrivals not placed yet, in the order they arrived.
    std::list<std::shared_ptr<Arrival>> arrivals;
    std::map<std::string, Spelling> spellings;
    // At the end of the first grace of an arrival held up by other names.
    QTimer graceEnd;

    State() {
        graceEnd.setSingleShot(true);
        QObject::connect(&graceEnd, &QTimer::timeout, [this] { placeArrivals(); });
    }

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

    void forget(std::map<std::string, Kept>::iterator kept) {
        byUse.erase(kept->second.lastUse);
        cache.erase(kept);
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

    // Puts the arrival at the end of the line, placed at once when nothing before it holds it up.
    // False, and out of the line, when it would wait with its spelling's arrivals at their bounds:
    // as many as may run and wait for one device, and their bytes those that may wait.
    bool arrive(const std::shared_ptr<Arrival>& arrival);
    // Those of its spelling in the line, with it, are past their bounds.
    bool overBound(const Arrival& arrival) const;
    // Its look-up has ended.
    void found(Arrival& arrival, DeviceEndpoint::Reach reach);
    // Leaves the line without its place (its exchange is gone); the others' turn comes from the
    // event loop.
    void leave(const std::shared_ptr<Arrival>& arrival);
    // Places, in order, every arrival that nothing before it holds up; those of the device, when
    // given, whatever their grace.
    void placeArrivals(const std::string* graceOver = nullptr);
    // Places the arrivals from the event loop, not from inside whatever let them go.
    void placeArrivalsLater();
    // An exchange of the spelling has ended.
    void placedEnded(const std::string& spelling);

  private:
    void remove(std::list<std::shared_ptr<Arrival>>::iterator at);
};

namespace relaying {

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
    return {
        relay.maxWaitingPerDevice, relay.maxWaitingBytesPerDevice, runningAtMost(relay.maxRunningExchanges),
        relay.maxKeptTransports,   relay.otherNamesGrace,          relay.nameLookupLimit};
}

// Counts an exchange as its device's while it lives. The device is forgotten with its last
// exchange, and the transport's last use is when an exchange ends.
class InRelay {
  public:
    InRelay(std::shared_ptr<PrintRelay::State> state, std::string device, std::string key,
            std::optional<std::string> spelling)
        : _state(std::move(state)),
          _device(std::move(device)),
          _key(std::move(key)),
          _spelling(std::move(spelling)) {
        ++_state->devices[_device].present;
        if (!_spelling) return;
        PrintRelay::State::Spelling& same = _state->spellings[*_spelling];
        ++same.placed;
        same.device = _device;
    }
    ~InRelay() {
        if (_spelling) _state->placedEnded(*_spelling);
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
    std::optional<std::string> _spelling;
};

// The device's turn asked for, in order, with the exchange counted as waiting until it comes.
struct WaitingForTurn {
    WaitingForTurn(PrintRelay::State& state, PrintRelay::State::Device& device, std::size_t bytes)
        : here(device.waiting),
          bytesHere(device.waitingBytes, bytes),
          inRelay(state.waiting),
          turn(device.turn.lock()) {}

    const Counted here;
    const Counted bytesHere;
    const Counted inRelay;
    QCoro::Task<std::optional<AsyncLock::Guard>> turn;
};

Exchange::Exchange() = default;
Exchange::Exchange(Exchange&&) noexcept = default;
Exchange& Exchange::operator=(Exchange&&) noexcept = default;
Exchange::~Exchange() = default;

// "host:port" or "[v6]:port" as DeviceEndpoint writes it, back into host and port.
std::pair<std::string, std::uint16_t> splitEndpoint(const std::string& endpoint) {
    const auto colon = endpoint.rfind(':');
    std::string host = endpoint.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return {host, std::uint16_t(std::stoul(endpoint.substr(colon + 1)))};
}

// Takes the exchange's place, with no wait: the printer's transport, kept under its key (the hash,
// or a raw socket's device) or made and kept, counted as its device's, with the device's turn
// taken or asked for after those that asked before. No transport (and no turn) when the printer
// gets none. An exchange past a bound is refused, and a transport made for it is not kept.
// `reach` is where a printer on the network was found: its device is the exchange's. A transport
// kept for another device (its name leads to another device now) is made again, unless an
// exchange of that device is in the relay: it is then left as it is, and the exchange has one of
// its own. `spelling` is the printer's address text, in one spelling.
Exchange place(const std::shared_ptr<PrintRelay::State>& state, const std::string& hash,
               const Printer& printer, const std::optional<DeviceEndpoint::Reach>& reach,
               const std::optional<std::string>& spelling, const Bounds& bounds, std::size_t bytes) {
    std::string key = hash;
    std::optional<std::pair<std::string, std::uint16_t>> socketEndpoint;
    if (reach && Spooler::rawSocketAddress(printer)) {
        key = reach->device;
        socketEndpoint = splitEndpoint(key);
    }
    // Looking up, making and keeping happen with no wait between them: two calls for one key
    // never make two transports.
    Exchange exchange;
    exchange.reach = reach;
    std::string device;
    auto cached = state->cache.find(key);
    bool keeping = true;
    if (cached != state->cache.end() && reach && cached->second.device != reach->device) {
        if (state->devices.contains(cached->second.device))
            keeping = false;
        else
            state->forget(cached);
        cached = state->cache.end();
    }
    if (cached != state->cache.end()) {
        exchange.transport = cached->second.transport;
        device = cached->second.device;
    } else {
        exchange.transport = socketEndpoint
                                 ? Spooler::rawSocketTransport(socketEndpoint->first, socketEndpoint->second)
                                 : Spooler::initTransport(printer);
        if (!exchange.transport) return exchange;
        if (reach) exchange.transport->setDeviceEndpoint(reach->device);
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
        return exchange;
    }
    // Counted first, so that keeping it never drops the transport of its own device.
    exchange.inRelay = std::make_unique<InRelay>(state, device, key, spelling);
    if (cached != state->cache.end())
        state->touch(key);
    else if (keeping)
        state->keep(key, exchange.transport, device, bounds.kept);
    PrintRelay::State::Device& entry = exchange.inRelay->device();
    exchange.turn = entry.turn.tryLock();
    if (!exchange.turn) exchange.waiting = std::make_unique<WaitingForTurn>(*state, entry, bytes);
    return exchange;
}

}  // namespace relaying

bool PrintRelay::State::overBound(const Arrival& arrival) const {
    // The others of its spelling in the line.
    const Spelling& same = spellings.at(arrival.spelling);
    const std::size_t others = same.count - 1;
    return others > arrival.bounds.waitingPerDevice ||
           (others > 0 && !relaying::within(arrival.bounds.waitingBytesPerDevice, same.bytes - arrival.bytes,
                                            arrival.bytes));
}

bool PrintRelay::State::arrive(const std::shared_ptr<Arrival>& arrival) {
    Spelling& same = spellings[arrival->spelling];
    ++same.count;
    same.bytes += arrival->bytes;
    arrivals.push_back(arrival);
    if (arrival->reach) {
        placeArrivals();
        // Another printer's name never makes it refuse: the grace gives way to the printer's bound,
        // and its device's turn counts what waits from then on.
        if (!arrival->placed && overBound(*arrival)) placeArrivals(&arrival->reach->device);
    }
    if (!arrival->placed && overBound(*arrival)) {
        // The last one: nothing waits behind it.
        remove(std::prev(arrivals.end()));
        return false;
    }
    return true;
}

void PrintRelay::State::found(Arrival& arrival, DeviceEndpoint::Reach reach) {
    arrival.reach = std::move(reach);
    placeArrivals();
}

void PrintRelay::State::leave(const std::shared_ptr<Arrival>& arrival) {
    if (arrival->placed) return;
    const auto at = std::find(arrivals.begin(), arrivals.end(), arrival);
    if (at == arrivals.end()) return;
    remove(at);
    placeArrivalsLater();
}

void PrintRelay::State::placeArrivalsLater() {
    QTimer::singleShot(0, [weak = std::weak_ptr<State>(shared_from_this())] {
        if (const auto state = weak.lock()) state->placeArrivals();
    });
}

void PrintRelay::State::placedEnded(const std::string& spelling) {
    const auto same = spellings.find(spelling);
    if (--same->second.placed == 0 && same->second.count == 0) spellings.erase(same);
    // One of its spelling may wait for it, its name now leading to another device.
    if (!arrivals.empty()) placeArrivalsLater();
}

void PrintRelay::State::remove(std::list<std::shared_ptr<Arrival>>::iterator at) {
    const auto same = spellings.find((*at)->spelling);
    same->second.bytes -= (*at)->bytes;
    if (--same->second.count == 0 && same->second.placed == 0) spellings.erase(same);
    arrivals.erase(at);
}

void PrintRelay::State::placeArrivals(const std::string* graceOver) {
    const auto now = std::chrono::steady_clock::now();
    // Of the arrivals passed over: the devices of those looked up, the spellings of all, and the
    // devices that those not looked up yet may lead to (any, for a name not looked up in the run).
    std::set<std::string> devicesAhead;
    std::set<std::string_view> spellingsAhead;
    std::set<std::string> mayLeadTo;
    bool mayLeadAnywhere = false;
    std::optional<std::chrono::steady_clock::time_point> firstGraceEnd;
    for (auto at = arrivals.begin(); at != arrivals.end();) {
        Arrival& arrival = **at;
        if (!arrival.reach) {
            spellingsAhead.insert(arrival.spelling);
            if (std::optional<std::string> led = DeviceEndpoint::lastDevice(arrival.host, arrival.port))
                mayLeadTo.insert(std::move(*led));
            else
                mayLeadAnywhere = true;
            ++at;
            continue;
        }
        const std::string& device = arrival.reach->device;
        // The exchanges of its spelling already placed on another device come first (a name that
        // led elsewhere), and so do those before it of its spelling or its device.
        const Spelling& same = spellings.at(arrival.spelling);
        const bool ownFirst = spellingsAhead.contains(arrival.spelling) || devicesAhead.contains(device) ||
                              (same.placed > 0 && same.device != device);
        const bool inGrace = now < arrival.graceEnds && (!graceOver || *graceOver != device) &&
                             (mayLeadAnywhere || mayLeadTo.contains(device));
        if (ownFirst || inGrace) {
            spellingsAhead.insert(arrival.spelling);
            devicesAhead.insert(device);
            if (!ownFirst && (!firstGraceEnd || arrival.graceEnds < *firstGraceEnd))
                firstGraceEnd = arrival.graceEnds;
            ++at;
            continue;
        }
        // Whatever fails here is the arrival's own, not that of the exchange that placed it.
        try {
            arrival.exchange =
                relaying::place(shared_from_this(), *arrival.hash, *arrival.printer, arrival.reach,
                                arrival.spelling, arrival.bounds, arrival.bytes);
        } catch (...) {
            arrival.failure = std::current_exception();
        }
        arrival.placed = true;
        arrival.woken.wakeAll();
        const auto placed = at++;
        remove(placed);
    }
    if (firstGraceEnd) {
        graceEnd.start(std::chrono::ceil<std::chrono::milliseconds>(*firstGraceEnd - now) +
                       std::chrono::milliseconds(1));
    } else {
        graceEnd.stop();
    }
}

namespace relaying {

// Leaves the line, when its exchange goes before taking its place.
class InLine {
  public:
    InLine(std::shared_ptr<PrintRelay::State> state, std::shared_ptr<PrintRelay::State::Arrival> arrival)
        : _state(std::move(state)), _arrival(std::move(arrival)) {}
    ~InLine() { _state->leave(_arrival); }
    InLine(const InLine&) = delete;
    InLine& operator=(const InLine&) = delete;

  private:
    std::shared_ptr<PrintRelay::State> _state;
    std::shared_ptr<PrintRelay::State::Arrival> _arrival;
};

// The printer's transport with its device's turn (see place), in the order the exchanges arrived.
// A printer on the network is looked up first, its exchange keeping its place in the line
// meanwhile; one whose name leads nowhere is refused. An exchange whose device is busy waits for
// the turn; `bytes` are those its job holds meanwhile. An exchange past a bound is refused at once.
// Once it has the turn, the transport is given where the look-up found the printer.
QCoro::Task<Exchange> exchangeFor(std::shared_ptr<PrintRelay::State> state, std::string hash, Printer printer,
                                  Bounds bounds, std::size_t bytes) {
    Exchange exchange;
    const std::optional<AddressAndPort> address = Spooler::networkAddress(printer);
    if (!address) {
        exchange = place(state, hash, printer, std::nullopt, std::nullopt, bounds, bytes);
    } else {
        const auto inLine = std::make_shared<PrintRelay::State::Arrival>();
        inLine->host = address->address;
        inLine->port = std::uint16_t(address->port);
        inLine->spelling = DeviceEndpoint::spelledEndpoint(inLine->host, inLine->port);
        inLine->reach = DeviceEndpoint::numericReach(inLine->host, inLine->port);
        inLine->graceEnds = std::chrono::steady_clock::now() + bounds.grace;
        inLine->bytes = bytes;
        inLine->hash = &hash;
        inLine->printer = &printer;
        inLine->bounds = bounds;
        if (!state->arrive(inLine)) {
            exchange.refused = Refusal::deviceQueue;
            co_return exchange;
        }
        const InLine leaving(state, inLine);
        if (!inLine->reach) {
            QCoro::Task<std::optional<DeviceEndpoint::Reach>> reaching =
                DeviceEndpoint::reach(inLine->host, inLine->port, bounds.lookupLimit);
            std::optional<DeviceEndpoint::Reach> found = co_await reaching;
            if (!found) {
                exchange.refused = Refusal::nowhere;
                co_return exchange;
            }
            state->found(*inLine, std::move(*found));
        }
        if (!inLine->placed) {
            WaitQueue::Wait wait = inLine->woken.wait();
            co_await wait;
        }
        if (inLine->failure) std::rethrow_exception(inLine->failure);
        exchange = std::move(inLine->exchange);
    }
    if (exchange.waiting) {
        exchange.turn = co_await exchange.waiting->turn;
        exchange.waiting.reset();
    }
    if (exchange.transport && exchange.reach) exchange.transport->setReach(exchange.reach);
    co_return exchange;
}

// How the log and the messages name the printer: its name, else its address.
std::string nameOf(const Printer& printer) {
    return logExcerpt(printer.name.empty() ? printer.address : printer.name);
}

// A printer whose name leads nowhere: it does not resolve, and never did in the run.
std::string notFound(const Printer& printer) {
    const std::optional<AddressAndPort> address = Spooler::networkAddress(printer);
    return "Indirizzo " + logExcerpt(address ? address->address : printer.address) + " della stampante " +
           nameOf(printer) + " non trovato";
}

std::string tooManyRunning(std::size_t bound) {
    return "Troppe stampanti occupate insieme (" + std::to_string(bound) + ")";
}

}  // namespace relaying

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
    using namespace relaying;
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
        } else if (exchange.refused == Refusal::nowhere) {
            linkLogger().w(notFound(job.printer) + ": il lavoro " + logExcerpt(jobId) + " non è consegnato");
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
    using namespace relaying;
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
    if (!exchange.transport && exchange.refused != Refusal::nowhere) {
        linkLogger().i("=> No transport found for indirect status request on " + logExcerpt(hash));
        answer["status"] = nullptr;
        co_return answer;
    }
    const std::unique_ptr<Driver> driver = driverOf(printer);
    if (!driver) throw std::invalid_argument("Nessun driver per le stampanti di tipo " + printer.type);
    if (exchange.refused == Refusal::nowhere) {
        // Unreachable, as a printer that does not answer: nothing is asked.
        linkLogger().w("=> " + notFound(printer) + ": la stampante non è raggiungibile");
        answer["status"] = statusWithCode(2).toJson();
        co_return answer;
    }
    QCoro::Task<std::optional<PrinterStatus>> reading = exchange.transport->getDeviceStatus(*driver);
    const std::optional<PrinterStatus> status = co_await reading;
    answer["status"] = status ? status->toJson() : boost::json::value(nullptr);
    co_return answer;
}

}  // namespace km
