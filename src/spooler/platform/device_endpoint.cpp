#include "device_endpoint.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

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
struct Resolved {
    std::map<std::string, std::string> byName;
    std::size_t inFlight = 0;
};

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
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

struct Lookup {
    WaitQueue done;
    std::optional<QHostInfo> info;
};

}  // namespace

std::string numericHost(const std::string& host) {
    QHostAddress address;
    if (host.empty() || !address.setAddress(QString::fromStdString(host))) return {};
    return textOf(address);
}

std::size_t lookupsInFlight() {
    return ProcessWide<Resolved>::get().inFlight;
}

QCoro::Task<std::string> canonical(std::string host, std::uint16_t port, std::chrono::milliseconds limit) {
    if (const std::string numeric = numericHost(host); !numeric.empty()) co_return withPort(numeric, port);
    const std::string name = lowered(host);
    auto lookup = std::make_shared<Lookup>();
    // The answer goes through the application object, which outlives every lookup: Qt drops the
    // answer of a lookup whose receiver went first without freeing it. A coroutine that is gone by
    // then leaves nothing to answer.
    const std::weak_ptr<Lookup> waiting = lookup;
    ++ProcessWide<Resolved>::get().inFlight;
    QHostInfo::lookupHost(QString::fromStdString(name), QCoreApplication::instance(),
                          [waiting](const QHostInfo& info) {
                              --ProcessWide<Resolved>::get().inFlight;
                              if (const auto found = waiting.lock()) {
                                  found->info = info;
                                  found->done.wakeAll();
                              }
                          });
    if (!lookup->info) {
        WaitQueue::Wait wait = lookup->done.wait(limit);
        co_await wait;
    }
    std::optional<QHostAddress> chosen;
    if (lookup->info && lookup->info->error() == QHostInfo::NoError) {
        const QList<QHostAddress> addresses = lookup->info->addresses();
        for (const QHostAddress& address : addresses) {
            bool isIPv4 = false;
            address.toIPv4Address(&isIPv4);
            if (isIPv4) {
                chosen = address;
                break;
            }
        }
        if (!chosen && !addresses.isEmpty()) chosen = addresses.front();
    }
    auto& remembered = ProcessWide<Resolved>::get().byName;
    if (chosen) {
        const std::string text = textOf(*chosen);
        if (remembered.size() < kMaxRemembered || remembered.contains(name)) remembered[name] = text;
        co_return withPort(text, port);
    }
    if (const auto found = remembered.find(name); found != remembered.end())
        co_return withPort(found->second, port);
    co_return withPort(name, port);
}

}  // namespace km::DeviceEndpoint
