#include "device_endpoint.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>

#include "spooler/platform/process_wide.h"
#include "spooler/platform/wait_queue.h"

namespace km::DeviceEndpoint {

namespace {

// Host names seen in this run and the address each last resolved to. The names come from printer
// records, so the map is bounded: past the limit a new name is not kept (the old ones stay, as each
// stands in for a printer whose name may stop resolving).
constexpr std::size_t kMaxRemembered = 4096;
// Numeric addresses kept of one answer: a name that resolves to many stays a few texts.
constexpr std::size_t kMaxAddresses = 8;
struct Waiting;
struct Resolved {
    std::map<std::string, std::string> byName;
    std::size_t inFlight = 0;
    // The look-ups under way, by the name looked up: whoever asks for a name while its look-up runs
    // waits for that one. One that everybody gave up on is asked again (and runs on meanwhile).
    std::map<std::string, std::weak_ptr<Waiting>> underWay;
    // In place of the system's, for tests.
    Lookup lookup;
};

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

std::string withPort(const std::string& host, std::uint16_t port) {
    return host + ":" + std::to_string(port);
}

struct Waiting {
    WaitQueue done;
    bool answered = false;
    std::vector<QHostAddress> addresses;
};

// Starts the look-up of a name, whose answer comes to `lookup`.
void startLookup(const std::string& name, const std::shared_ptr<Waiting>& lookup) {
    // The answer goes through the application object, which outlives every lookup: Qt drops the
    // answer of a lookup whose receiver went first without freeing it. When every coroutine that
    // waited for it is gone by then, there is nothing to answer.
    const std::weak_ptr<Waiting> waiting = lookup;
    const auto answer = [waiting, name](std::vector<QHostAddress> addresses) {
        Resolved& resolved = ProcessWide<Resolved>::get();
        --resolved.inFlight;
        const auto found = waiting.lock();
        if (const auto under = resolved.underWay.find(name);
            under != resolved.underWay.end() && under->second.lock() == found)
            resolved.underWay.erase(under);
        if (found && !found->answered) {
            found->answered = true;
            found->addresses = std::move(addresses);
            found->done.wakeAll();
        }
    };
    ++ProcessWide<Resolved>::get().inFlight;
    if (const Lookup& replaced = ProcessWide<Resolved>::get().lookup) {
        auto once = std::make_shared<bool>(false);
        replaced(name, [answer, once](std::optional<std::vector<std::string>> texts) {
            if (std::exchange(*once, true)) return;
            std::vector<QHostAddress> addresses;
            for (const std::string& text : texts.value_or(std::vector<std::string>{}))
                if (QHostAddress address; address.setAddress(QString::fromStdString(text)))
                    addresses.push_back(address);
            answer(std::move(addresses));
        });
    } else {
        QHostInfo::lookupHost(QString::fromStdString(name), QCoreApplication::instance(),
                              [answer](const QHostInfo& info) {
                                  std::vector<QHostAddress> addresses;
                                  if (info.error() == QHostInfo::NoError)
                                      for (const QHostAddress& address : info.addresses())
                                          addresses.push_back(address);
                                  answer(std::move(addresses));
                              });
    }
}

// What a name resolves to now: its addresses, the one a connection takes first. Empty when it does
// not resolve within the limit. Asked while a look-up of the same name runs, the answer is that
// look-up's.
QCoro::Task<std::vector<QHostAddress>> resolve(const std::string& name, std::chrono::milliseconds limit) {
    Resolved& resolved = ProcessWide<Resolved>::get();
    std::shared_ptr<Waiting> lookup;
    if (const auto under = resolved.underWay.find(name); under != resolved.underWay.end())
        lookup = under->second.lock();
    if (!lookup) {
        lookup = std::make_shared<Waiting>();
        if (resolved.underWay.size() < kMaxRemembered || resolved.underWay.contains(name))
            resolved.underWay[name] = lookup;
        // It may answer at once.
        startLookup(name, lookup);
    }
    if (!lookup->answered) {
        WaitQueue::Wait wait = lookup->done.wait(limit);
        co_await wait;
    }
    if (!lookup->answered) co_return {};
    // IPv4 first, as a connection on a dual-stack host goes.
    std::vector<QHostAddress> addresses = lookup->addresses;
    std::stable_partition(addresses.begin(), addresses.end(), [](const QHostAddress& a) {
        bool isIPv4 = false;
        a.toIPv4Address(&isIPv4);
        return isIPv4;
    });
    co_return addresses;
}

}  // namespace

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
    return ProcessWide<Resolved>::get().inFlight;
}

void setLookupForTests(Lookup lookup) {
    auto& resolved = ProcessWide<Resolved>::get();
    resolved.lookup = std::move(lookup);
    resolved.byName.clear();
    resolved.underWay.clear();
}

QCoro::Task<std::vector<std::string>> identities(std::string host, std::uint16_t port,
                                                 std::chrono::milliseconds limit) {
    if (const std::string numeric = numericHost(host); !numeric.empty()) {
        std::vector<std::string> known{withPort(numeric, port)};
        if (const std::string text = withPort(lowered(host), port); text != known.front())
            known.push_back(text);
        co_return known;
    }
    // Looked up as written; known under one spelling.
    const std::string name = lowered(host);
    const std::string spelledName = spelled(name);
    QCoro::Task<std::vector<QHostAddress>> resolving = resolve(name, limit);
    const std::vector<QHostAddress> addresses = co_await resolving;
    std::vector<std::string> texts;
    const auto add = [&](std::string text) {
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
    };
    auto& remembered = ProcessWide<Resolved>::get().byName;
    if (!addresses.empty()) {
        const std::string text = textOf(addresses.front());
        if (remembered.size() < kMaxRemembered || remembered.contains(spelledName))
            remembered[spelledName] = text;
        add(withPort(text, port));
    } else if (const auto found = remembered.find(spelledName); found != remembered.end()) {
        add(withPort(found->second, port));
    }
    add(withPort(spelledName, port));
    for (std::size_t i = 1; i < addresses.size() && i < kMaxAddresses; ++i)
        add(withPort(textOf(addresses[i]), port));
    co_return texts;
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

QCoro::Task<std::string> canonical(std::string host, std::uint16_t port, std::chrono::milliseconds limit) {
    QCoro::Task<std::vector<std::string>> naming = identities(std::move(host), port, limit);
    const std::vector<std::string> known = co_await naming;
    co_return known.front();
}

}  // namespace km::DeviceEndpoint
