#pragma once

// The name look-up of the printers' endpoints (DeviceEndpoint) answered by the test, in place of the
// system's, while the object lives; the connections still resolve names as ever.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "spooler/platform/device_endpoint.h"

namespace km::test {

class NameLookup {
  public:
    // One answer: the address, or none for a name that does not resolve, `lateMs` after the ask
    // (never, at kNever; when the test releases it, at kHeld).
    static constexpr int kNever = -1;
    static constexpr int kHeld = -2;
    struct Answer {
        std::optional<std::string> address;
        int lateMs = 0;
    };

    NameLookup() { restart(); }
    ~NameLookup() { DeviceEndpoint::setLookupForTests(nullptr); }
    NameLookup(const NameLookup&) = delete;
    NameLookup& operator=(const NameLookup&) = delete;

    // What the names resolved to is forgotten, as by a new run of the program.
    void restart() {
        DeviceEndpoint::setLookupForTests([this](const std::string& name, auto answer) {
            asked.push_back(name);
            Answer given{resolves ? std::optional(address) : std::nullopt, lateMs};
            if (!next.empty()) {
                given = next.front();
                next.pop_front();
            } else if (const auto named = byName.find(name); named != byName.end()) {
                given = named->second;
            }
            std::optional<std::vector<std::string>> addresses;
            if (given.address) addresses = std::vector<std::string>{*given.address};
            if (given.lateMs == kNever) return;
            if (given.lateMs == kHeld) {
                held.push_back([answer, addresses] { answer(addresses); });
                return;
            }
            if (given.lateMs == 0) return answer(addresses);
            QTimer::singleShot(given.lateMs, QCoreApplication::instance(),
                               [answer, addresses] { answer(addresses); });
        });
    }

    // Every name resolves to the address at once (or `lateMs` later), or not at all, except for
    // the look-ups that the answers in `next` are given to, one each, in order.
    std::string address = "127.0.0.1";
    int lateMs = 0;
    bool resolves = true;
    std::deque<Answer> next;
    // The answer to every other look-up of the name as asked.
    std::map<std::string, Answer> byName;
    // The names looked up, in the order asked.
    std::vector<std::string> asked;

    // Gives the answers held so far; how many.
    std::size_t releaseHeld() {
        std::vector<std::function<void()>> given = std::exchange(held, {});
        for (const auto& answer : given) answer();
        return given.size();
    }
    std::vector<std::function<void()>> held;
};

}  // namespace km::test
