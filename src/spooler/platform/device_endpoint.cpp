#include "device_endpoint.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QTimer>

#if __has_include(<resolv.h>)
#include <netinet/in.h>
#include <resolv.h>
#endif

#include "spooler/platform/process_wide.h"
#include "spooler/platform/wait_queue.h"

namespace km::DeviceEndpoint {

namespace {

// Names and addresses remembered: the printer records of a shop many times over.
constexpr std::size_t kMaxRemembered = 4096;
// Numeric addresses kept of one answer: a name that resolves to many stays a few texts.
constexpr std::size_t kMaxAddresses = 8;

// Values by key, bounded: past the bound, the one used least recently goes.
template <class V>
class Recent {
  public:
    explicit Recent(std::size_t most) : _most(most) {}

    // Without counting as a use.
    const V* peek(const std::string& key) const {
        const auto found = _items.find(key);
        return found == _items.end() ? nullptr : &found->second.value;
    }
    const V* use(const std::string& key) {
        const auto found = _items.find(key);
        if (found == _items.end()) return nullptr;
        touch(found->second, key);
        return &found->second.value;
    }
    void put(const std::string& key, V value) {
        Item& item = _items[key];
        item.value = std::move(value);
        touch(item, key);
        while (_items.size() > _most) {
            _items.erase(_byUse.begin()->second);
            _byUse.erase(_byUse.begin());
        }
    }
    void clear() {
        _items.clear();
        _byUse.clear();
    }

  private:
    struct Item {
        V value;
        std::uint64_t use = 0;
    };
    void touch(Item& item, const std::string& key) {
        if (item.use) _byUse.erase(item.use);
        item.use = ++_uses;
        _byUse.emplace(item.use, key);
    }

    std::size_t _most;
    std::map<std::string, Item> _items;
    std::map<std::uint64_t, std::string> _byUse;
    std::uint64_t _uses = 0;
};

// One look-up of a name, from its ask until its answer.
struct Asked {
    std::string name;
    std::uint64_t run = 0;
    bool started = false;
    bool answered = false;
    // Its name's last look-up found nothing: it waits for a place behind every other name.
    bool behind = false;
    // Counted among the look-ups running at once, until its answer or placeGoes.
    bool holdsPlace = false;
    std::chrono::steady_clock::time_point placeGoes;
    // IPv4 first, as a connection on a dual-stack host goes.
    std::vector<QHostAddress> addresses;
    std::size_t askers = 0;
    // Started, or answered.
    WaitQueue changed;
};

struct Resolved {
    // By name in one spelling: the address (numeric text) it last resolved to.
    Recent<std::string> byName{kMaxRemembered};
    // By numeric address text: the address of its device.
    Recent<std::string> deviceOf{kMaxRemembered};
    // The look-ups asked for and not answered yet, by the name looked up: whoever asks for the name
    // meanwhile waits for that one, also once everybody before gave it up.
    std::map<std::string, std::shared_ptr<Asked>> underWay;
    // The names whose last look-up found nothing (a printer switched off, a name the name server
    // does not answer): their next look-ups let the other names go first.
    Recent<bool> foundNothing{kMaxRemembered};
    // Those waiting for a place among the look-ups running, in the order asked, those behind last.
    std::deque<std::shared_ptr<Asked>> queued;
    std::size_t running = 0;
    // Of them, those of names whose last look-up found nothing: one place is always left to the
    // others.
    std::size_t runningBehind = 0;
    // Those that hold a place (running of them), and one timer for the place that goes first
    // (a timer for each would pile up, every look-up leaving one behind for a long while).
    std::vector<std::shared_ptr<Asked>> holding;
    QPointer<QTimer> placesGo;
    // Started and not answered.
    std::size_t inFlight = 0;
    // A new run for every look-up put in place: what the earlier one started counts no more.
    std::uint64_t run = 1;
    // In place of the system's, for tests.
    Lookup lookup;
};

Resolved& resolved() {
    return ProcessWide<Resolved>::get();
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), lowerAscii);
    return text;
}

// A name as identities spell it: without the dot that may end it.
std::string spelled(std::string name) {
    if (name.size() > 1 && name.back() == '.') name.pop_back();
    return name;
}

// The host of an endpoint text, as sameEndpoint compares it, and the rest (":" and the port).
std::pair<std::string_view, std::string_view> splitEndpoint(std::string_view endpoint) {
    const std::size_t colon = std::min(endpoint.rfind(':'), endpoint.size());
    std::string_view host = endpoint.substr(0, colon);
    if (host.size() > 1 && host.back() == '.') host.remove_suffix(1);
    return {host, endpoint.substr(colon)};
}

std::string textOf(QHostAddress address) {
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) address = QHostAddress(v4);
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return "[" + address.toString().toStdString() + "]";
    return address.toString().toStdString();
}

// The address as a socket takes it: without the brackets of an IPv6 address's text.
std::string socketAddress(const std::string& text) {
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') return text.substr(1, text.size() - 2);
    return text;
}

std::string withPort(const std::string& host, std::uint16_t port) {
    return host + ":" + std::to_string(port);
}

// The address of the device that the numeric address belongs to, counted as a use; an address met
// for the first time is its own.
std::string deviceAddressOf(const std::string& address) {
    Resolved& r = resolved();
    if (const std::string* device = r.deviceOf.use(address)) return *device;
    r.deviceOf.put(address, address);
    return address;
}

// What an answer teaches: the name's address, and the device of each address it gave.
void learn(const std::string& name, const std::vector<QHostAddress>& addresses) {
    if (addresses.empty()) return;
    Resolved& r = resolved();
    const std::string spelledName = spelled(name);
    const std::string first = textOf(addresses.front());
    // The device the name led to before, else that of its first address.
    std::string device;
    if (const std::string* before = r.byName.use(spelledName)) device = deviceAddressOf(*before);
    if (device.empty()) device = deviceAddressOf(first);
    for (std::size_t i = 0; i < addresses.size() && i < kMaxAddresses; ++i) {
        const std::string text = textOf(addresses[i]);
        if (!r.deviceOf.use(text)) r.deviceOf.put(text, device);
    }
    r.byName.put(spelledName, first);
}

// Whoever asks for its name from now on starts another look-up (unless another has taken its place).
void noLongerUnderWay(const std::shared_ptr<Asked>& asked) {
    Resolved& r = resolved();
    if (const auto under = r.underWay.find(asked->name); under != r.underWay.end() && under->second == asked)
        r.underWay.erase(under);
}

void startQueued();
void givePlaceUp(const std::shared_ptr<Asked>& asked);
void timePlaces();

void answerLookup(const std::shared_ptr<Asked>& asked, std::vector<QHostAddress> addresses) {
    if (asked->answered) return;
    asked->answered = true;
    Resolved& r = resolved();
    std::stable_partition(addresses.begin(), addresses.end(), [](const QHostAddress& a) {
        bool isIPv4 = false;
        a.toIPv4Address(&isIPv4);
        return isIPv4;
    });
    asked->addresses = std::move(addresses);
    if (asked->run == r.run) {
        if (asked->addresses.empty())
            r.foundNothing.put(spelled(asked->name), true);
        else if (r.foundNothing.peek(spelled(asked->name)))
            r.foundNothing.put(spelled(asked->name), false);
        --r.inFlight;
        // Taught also when every asker gave it up: it is what the name leads to now.
        learn(asked->name, asked->addresses);
        noLongerUnderWay(asked);
        givePlaceUp(asked);
        timePlaces();
        startQueued();
    }
    asked->changed.wakeAll();
}

// The look-up no longer counts among those running at once.
void givePlaceUp(const std::shared_ptr<Asked>& asked) {
    if (!std::exchange(asked->holdsPlace, false)) return;
    Resolved& r = resolved();
    --r.running;
    if (asked->behind) --r.runningBehind;
    std::erase(r.holding, asked);
}

// Gives up the places whose time passed, and times the next one.
void timePlaces() {
    Resolved& r = resolved();
    const auto now = std::chrono::steady_clock::now();
    for (const std::shared_ptr<Asked>& asked : std::vector(r.holding))
        if (asked->placeGoes <= now) givePlaceUp(asked);
    if (r.holding.empty()) {
        if (r.placesGo) r.placesGo->stop();
        return;
    }
    if (!r.placesGo) {
        // The application's: it goes with it.
        r.placesGo = new QTimer(QCoreApplication::instance());
        r.placesGo->setSingleShot(true);
        QObject::connect(r.placesGo.data(), &QTimer::timeout, [] {
            timePlaces();
            startQueued();
        });
    }
    auto first = r.holding.front()->placeGoes;
    for (const std::shared_ptr<Asked>& asked : r.holding) first = std::min(first, asked->placeGoes);
    r.placesGo->start(std::chrono::ceil<std::chrono::milliseconds>(first - now) +
                      std::chrono::milliseconds(1));
}

// Starts the look-up of its name; the answer may come at once.
void start(const std::shared_ptr<Asked>& asked, std::chrono::milliseconds limit) {
    Resolved& r = resolved();
    asked->started = true;
    // A look-up holds its place while the system runs it (given up by its askers, it still takes
    // one of the system's look-up threads); one that the system never ends gives its place up at
    // twice the longest the resolver takes, still answered if it ever is (and its name still not
    // looked up again meanwhile), so that it cannot keep every other name waiting.
    asked->holdsPlace = true;
    asked->placeGoes = std::chrono::steady_clock::now() + 2 * std::max(limit, resolverLimit());
    r.holding.push_back(asked);
    ++r.running;
    if (asked->behind) ++r.runningBehind;
    ++r.inFlight;
    timePlaces();
    asked->changed.wakeAll();
    // The answer comes through the application object, which outlives every look-up: Qt drops the
    // answer of a look-up whose receiver went first without freeing it.
    if (const Lookup& replaced = r.lookup) {
        auto once = std::make_shared<bool>(false);
        replaced(asked->name, [asked, once](std::optional<std::vector<std::string>> texts) {
            if (std::exchange(*once, true)) return;
            std::vector<QHostAddress> addresses;
            for (const std::string& text : texts.value_or(std::vector<std::string>{}))
                if (QHostAddress address; address.setAddress(QString::fromStdString(text)))
                    addresses.push_back(address);
            answerLookup(asked, std::move(addresses));
        });
    } else {
        QHostInfo::lookupHost(QString::fromStdString(asked->name), QCoreApplication::instance(),
                              [asked](const QHostInfo& info) {
                                  std::vector<QHostAddress> addresses;
                                  if (info.error() == QHostInfo::NoError)
                                      for (const QHostAddress& address : info.addresses())
                                          addresses.push_back(address);
                                  answerLookup(asked, std::move(addresses));
                              });
    }
}

// Starts those waiting for a place while there are places; the limit of each asker counts from
// then.
void startQueued() {
    Resolved& r = resolved();
    while (r.running < kMaxLookupsAtOnce && !r.queued.empty()) {
        // Those behind wait while they hold every place but the one left to the others.
        if (r.queued.front()->behind && r.runningBehind + 1 >= kMaxLookupsAtOnce) break;
        const std::shared_ptr<Asked> next = std::move(r.queued.front());
        r.queued.pop_front();
        // Nobody waits for it any more.
        if (next->askers == 0) {
            noLongerUnderWay(next);
            continue;
        }
        start(next, resolverLimit());
    }
}

// Counts a coroutine among the askers of a look-up while it lives.
class Asking {
  public:
    explicit Asking(std::shared_ptr<Asked> asked) : _asked(std::move(asked)) { ++_asked->askers; }
    ~Asking() {
        if (--_asked->askers > 0 || _asked->started) return;
        // Asked for by nobody now: it leaves the queue (and is not started).
        Resolved& r = resolved();
        std::erase(r.queued, _asked);
        noLongerUnderWay(_asked);
    }
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;

  private:
    std::shared_ptr<Asked> _asked;
};

// What a name resolves to now: its addresses, IPv4 first. Empty when it does not resolve within the
// limit, counted from the start of its look-up, and when no look-up is free for a name that
// resolved before in the run (its last address then stands in at once).
QCoro::Task<std::vector<QHostAddress>> resolve(const std::string& name, std::chrono::milliseconds limit) {
    Resolved& r = resolved();
    std::shared_ptr<Asked> asked;
    if (const auto under = r.underWay.find(name); under != r.underWay.end()) asked = under->second;
    if (!asked) {
        const bool resolvedBefore = r.byName.peek(spelled(name)) != nullptr;
        const bool* nothing = r.foundNothing.peek(spelled(name));
        const bool behind = nothing && *nothing;
        const bool free =
            r.running < kMaxLookupsAtOnce && (!behind || r.runningBehind + 1 < kMaxLookupsAtOnce);
        if (!free && (resolvedBefore || r.underWay.size() >= kMaxRemembered)) co_return {};
        asked = std::make_shared<Asked>();
        asked->name = name;
        asked->run = r.run;
        asked->behind = behind;
        r.underWay.emplace(name, asked);
        if (free) {
            start(asked, limit);
        } else {
            const auto firstBehind = asked->behind
                                         ? r.queued.end()
                                         : std::find_if(r.queued.begin(), r.queued.end(),
                                                        [](const auto& queued) { return queued->behind; });
            r.queued.insert(firstBehind, asked);
        }
    }
    const Asking asking(asked);
    while (!asked->started && !asked->answered) {
        WaitQueue::Wait wait = asked->changed.wait();
        co_await wait;
    }
    if (!asked->answered) {
        WaitQueue::Wait wait = asked->changed.wait(limit);
        co_await wait;
    }
    if (!asked->answered) co_return {};
    // A copy: QCoro moves from whatever co_return names, the look-up's own answer too.
    std::vector<QHostAddress> addresses = asked->addresses;
    co_return addresses;
}

std::optional<Reach> reachOfAddress(const std::string& address, std::uint16_t port) {
    return Reach{socketAddress(address), withPort(deviceAddressOf(address), port), {withPort(address, port)}};
}

}  // namespace

std::chrono::milliseconds resolverLimit() {
    static const std::chrono::milliseconds limit = [] {
        // The system's defaults: 5 s, twice, one name server.
        long long seconds = 10;
#if __has_include(<resolv.h>)
        struct __res_state state {};
        if (res_ninit(&state) == 0) {
            std::size_t searched = 0;
            while (searched < MAXDNSRCH && state.dnsrch[searched]) ++searched;
            seconds = (long long)std::max(state.retrans, 1) * std::max(state.retry, 1) *
                      std::max(state.nscount, 1) * (1 + (long long)searched);
            res_nclose(&state);
        }
#endif
        return std::chrono::milliseconds(std::clamp<long long>(seconds, 1, 120) * 1000);
    }();
    return limit;
}

std::string numericHost(const std::string& host) {
    QHostAddress address;
    if (host.empty() || !address.setAddress(QString::fromStdString(host))) return {};
    return textOf(address);
}

std::string spelledHost(std::string_view host) {
    if (std::string numeric = numericHost(std::string(host)); !numeric.empty()) return numeric;
    return spelled(lowered(std::string(host)));
}

std::string spelledEndpoint(std::string_view host, std::uint16_t port) {
    return withPort(spelledHost(host), port);
}

std::size_t lookupsInFlight() {
    return resolved().inFlight;
}

std::size_t lookupsWaiting() {
    return resolved().queued.size();
}

void setLookupForTests(Lookup lookup) {
    Resolved& r = resolved();
    r.lookup = std::move(lookup);
    r.byName.clear();
    r.deviceOf.clear();
    r.foundNothing.clear();
    r.underWay.clear();
    // Those waiting for a place end as not resolved.
    for (const std::shared_ptr<Asked>& waiting : std::exchange(r.queued, {})) {
        waiting->answered = true;
        waiting->changed.wakeAll();
    }
    r.running = 0;
    r.runningBehind = 0;
    for (const std::shared_ptr<Asked>& asked : std::exchange(r.holding, {})) asked->holdsPlace = false;
    if (r.placesGo) r.placesGo->stop();
    r.inFlight = 0;
    ++r.run;
}

std::optional<Reach> numericReach(std::string_view host, std::uint16_t port) {
    const std::string numeric = numericHost(std::string(host));
    if (numeric.empty()) return std::nullopt;
    std::optional<Reach> found = reachOfAddress(numeric, port);
    if (const std::string text = withPort(lowered(std::string(host)), port);
        text != found->identities.front())
        found->identities.push_back(text);
    return found;
}

std::optional<std::string> lastDevice(std::string_view host, std::uint16_t port) {
    const std::string text(host);
    std::string address = numericHost(text);
    const Resolved& r = resolved();
    if (address.empty()) {
        const std::string* last = r.byName.peek(spelled(lowered(text)));
        if (!last) return std::nullopt;
        address = *last;
    }
    const std::string* device = r.deviceOf.peek(address);
    return withPort(device ? *device : address, port);
}

QCoro::Task<std::optional<Reach>> reach(std::string host, std::uint16_t port,
                                        std::optional<std::chrono::milliseconds> limit) {
    if (std::optional<Reach> numeric = numericReach(host, port)) co_return numeric;
    // Looked up as written; known under one spelling.
    const std::string name = lowered(host);
    const std::string spelledName = spelled(name);
    QCoro::Task<std::vector<QHostAddress>> resolving = resolve(name, limit.value_or(resolverLimit()));
    const std::vector<QHostAddress> addresses = co_await resolving;
    std::string address;
    if (!addresses.empty()) {
        address = textOf(addresses.front());
    } else if (const std::string* last = resolved().byName.use(spelledName)) {
        address = *last;
    } else {
        co_return std::nullopt;
    }
    std::optional<Reach> found = reachOfAddress(address, port);
    const auto add = [&](std::string text) {
        if (std::find(found->identities.begin(), found->identities.end(), text) == found->identities.end())
            found->identities.push_back(std::move(text));
    };
    add(withPort(spelledName, port));
    for (std::size_t i = 1; i < addresses.size() && i < kMaxAddresses; ++i)
        add(withPort(textOf(addresses[i]), port));
    co_return found;
}

QCoro::Task<std::vector<std::string>> identities(std::string host, std::uint16_t port,
                                                 std::optional<std::chrono::milliseconds> limit) {
    const std::string asWritten = spelledEndpoint(host, port);
    QCoro::Task<std::optional<Reach>> reaching = reach(std::move(host), port, limit);
    const std::optional<Reach> found = co_await reaching;
    if (!found) co_return std::vector<std::string>{asWritten};
    co_return found->identities;
}

QCoro::Task<std::string> canonical(std::string host, std::uint16_t port,
                                   std::optional<std::chrono::milliseconds> limit) {
    QCoro::Task<std::vector<std::string>> naming = identities(std::move(host), port, limit);
    const std::vector<std::string> known = co_await naming;
    co_return known.front();
}

bool sameEndpoint(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const auto [hostA, restA] = splitEndpoint(a);
    const auto [hostB, restB] = splitEndpoint(b);
    return restA == restB && hostA.size() == hostB.size() &&
           std::equal(hostA.begin(), hostA.end(), hostB.begin(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool isNumeric(std::string_view endpoint) {
    const std::string host(splitEndpoint(endpoint).first);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return numericHost(host.substr(1, host.size() - 2)) == host;
    return !host.empty() && numericHost(host) == host;
}

}  // namespace km::DeviceEndpoint
