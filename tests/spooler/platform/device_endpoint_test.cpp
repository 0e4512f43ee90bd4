#include <gtest/gtest.h>

#include "spooler/platform/device_endpoint.h"
#include "support/name_lookup.h"
#include "support/printers/event_loop.h"

using namespace std::chrono_literals;

namespace {

std::string canonicalOf(const std::string& host, std::uint16_t port, std::chrono::milliseconds limit = 5s) {
    auto task = km::DeviceEndpoint::canonical(host, port, limit);
    return km::test::resultOf(task);
}

}  // namespace

TEST(DeviceEndpoint, EveryAddressTextOfOneDeviceGivesOneText) {
    struct Case {
        const char* host;
        const char* expected;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1:9100"},
        {"localhost", "127.0.0.1:9100"},
        {"LocalHost", "127.0.0.1:9100"},
        // As a socket reads them, so as the connection goes.
        {"0177.0.0.1", "127.0.0.1:9100"},
        {"127.1", "127.0.0.1:9100"},
        {"::ffff:127.0.0.1", "127.0.0.1:9100"},
        {"::1", "[::1]:9100"},
    };
    for (const Case& c : cases) EXPECT_EQ(canonicalOf(c.host, 9100), c.expected) << c.host;
}

TEST(DeviceEndpoint, ANameThatDoesNotResolveStandsAsItsTextInOneSpelling) {
    EXPECT_EQ(canonicalOf("Stampante-Cassa.invalid", 80, 2s), "stampante-cassa.invalid:80");
    // The dot that may end a name is no part of its text.
    EXPECT_EQ(canonicalOf("Stampante-Cassa.invalid.", 80, 2s), "stampante-cassa.invalid:80");
    // A limit that passes first gives the same.
    EXPECT_EQ(canonicalOf("stampante-bar.invalid", 80, 0ms), "stampante-bar.invalid:80");
    // The look-up given up runs to its end all the same, and its answer goes nowhere.
    EXPECT_TRUE(km::test::spinUntil([] { return km::DeviceEndpoint::lookupsInFlight() == 0; }));
}

TEST(DeviceEndpoint, NumericHostIsEmptyForANameAndNormalisedForAnAddress) {
    EXPECT_EQ(km::DeviceEndpoint::numericHost("printer.local"), "");
    EXPECT_EQ(km::DeviceEndpoint::numericHost(""), "");
    EXPECT_EQ(km::DeviceEndpoint::numericHost("192.168.001.050"), "192.168.1.40");
    EXPECT_EQ(km::DeviceEndpoint::numericHost("FE80:0:0:0:0:0:0:1"), "[fe80::1]");
}

TEST(DeviceEndpoint, EndpointTextsAreComparedInOneSpellingAndToldNumericOrNamed) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"cassa.probe:80", "cassa.probe:80", true},    {"cassa.probe:80", "Cassa.Probe.:80", true},
        {"cassa.probe.:80", "CASSA.PROBE:80", true},   {"cassa.probe:80", "cassa.probe:81", false},
        {"cassa.probe:80", "cassa.probe..:80", false}, {"cassa.probe:80", "cassa.prob:80", false},
        {"[fe80::1]:80", "[FE80::1]:80", true},        {"127.0.0.1:80", "127.0.0.1.:80", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(km::DeviceEndpoint::sameEndpoint(c.a, c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(km::DeviceEndpoint::sameEndpoint(c.b, c.a), c.same) << c.b << " " << c.a;
    }
    // As written, not looked up.
    EXPECT_EQ(km::DeviceEndpoint::spelledEndpoint("Cassa.Probe.", 80), "cassa.probe:80");
    EXPECT_EQ(km::DeviceEndpoint::spelledEndpoint("0177.0.0.1", 9100), "127.0.0.1:9100");
    for (const char* numeric : {"192.168.1.50:9100", "[fe80::1]:443", "[::1]:80"})
        EXPECT_TRUE(km::DeviceEndpoint::isNumeric(numeric)) << numeric;
    // Names, and address texts in a spelling that is no endpoint's (the endpoint names their address).
    for (const char* named :
         {"cassa.probe:80", "localhost:9100", "127.000.000.001:80", "1.2.3.4.5:80", "[cassa]:80", ":80", ""})
        EXPECT_FALSE(km::DeviceEndpoint::isNumeric(named)) << named;
}

// Whoever asks for a name while it is being looked up waits for that look-up: one look-up, one
// answer for all of them. Once it has answered, the name is looked up again.
TEST(DeviceEndpoint, ThoseWhoAskForANameWhileItIsLookedUpShareTheLookUp) {
    km::test::NameLookup names;
    names.lateMs = 50;
    names.address = "127.0.0.2";
    auto first = km::DeviceEndpoint::canonical("cassa.probe", 80);
    auto second = km::DeviceEndpoint::canonical("Cassa.Probe", 80);
    // Another spelling of the name is asked for as written.
    auto dotted = km::DeviceEndpoint::canonical("cassa.probe.", 80);
    EXPECT_EQ(km::test::resultOf(second), "127.0.0.2:80");
    EXPECT_EQ(km::test::resultOf(first), "127.0.0.2:80");
    EXPECT_EQ(km::test::resultOf(dotted), "127.0.0.2:80");
    EXPECT_EQ(names.asked, (std::vector<std::string>{"cassa.probe", "cassa.probe."}));

    names.address = "127.0.0.3";
    auto later = km::DeviceEndpoint::canonical("cassa.probe", 80);
    EXPECT_EQ(km::test::resultOf(later), "127.0.0.3:80");
    EXPECT_EQ(names.asked.size(), 3u);
}

namespace {

std::optional<km::DeviceEndpoint::Reach> reachOf(const std::string& host, std::uint16_t port,
                                                 std::chrono::milliseconds limit = 5s) {
    auto task = km::DeviceEndpoint::reach(host, port, limit);
    return km::test::resultOf(task);
}

}  // namespace

// A few look-ups run at once, one per name. A name asked for while none is free waits for its turn
// and resolves then, its limit counting from there; one that resolved before in the run answers at
// once with its last address. A look-up given up by its askers still holds its place and is not
// asked again while it runs.
TEST(DeviceEndpoint, AFewLookUpsRunAtOnceOnePerName) {
    using km::DeviceEndpoint::kMaxLookupsAtOnce;
    km::test::NameLookup names;
    names.address = "127.0.0.7";
    EXPECT_EQ(reachOf("cassa.probe", 80)->address, "127.0.0.7");
    for (std::size_t n = 0; n < kMaxLookupsAtOnce; ++n)
        names.byName["dead-" + std::to_string(n) + ".probe"] = {std::nullopt, km::test::NameLookup::kHeld};
    std::vector<QCoro::Task<std::optional<km::DeviceEndpoint::Reach>>> dead;
    for (std::size_t n = 0; n < kMaxLookupsAtOnce; ++n)
        dead.push_back(km::DeviceEndpoint::reach("dead-" + std::to_string(n) + ".probe", 80, 100ms));
    EXPECT_EQ(km::DeviceEndpoint::lookupsInFlight(), kMaxLookupsAtOnce);

    // None free: a name that resolved before answers at once, and is not looked up.
    const std::size_t askedBefore = names.asked.size();
    names.address = "127.0.0.8";
    auto known = km::DeviceEndpoint::reach("Cassa.Probe", 80, 100ms);
    EXPECT_TRUE(known.isReady());
    EXPECT_EQ(km::test::resultOf(known)->address, "127.0.0.7");
    // A new name waits for its turn.
    auto fresh = km::DeviceEndpoint::reach("fresh.probe", 80, 100ms);
    EXPECT_EQ(km::DeviceEndpoint::lookupsWaiting(), 1u);
    EXPECT_EQ(names.asked.size(), askedBefore);

    // Given up by their askers, the dead names' look-ups still run; asked for again, they are not
    // looked up again.
    for (auto& task : dead) EXPECT_EQ(km::test::resultOf(task), std::nullopt);
    auto again = km::DeviceEndpoint::reach("dead-0.probe", 80, 100ms);
    EXPECT_EQ(km::test::resultOf(again), std::nullopt);
    EXPECT_EQ(std::count(names.asked.begin(), names.asked.end(), "dead-0.probe"), 1);

    km::test::spinFor(300ms);
    EXPECT_FALSE(fresh.isReady());
    EXPECT_EQ(km::DeviceEndpoint::lookupsInFlight(), kMaxLookupsAtOnce);

    // Their places go once the system answers them: the waiting name is looked up then, with its
    // own limit.
    names.releaseHeld();
    EXPECT_EQ(km::test::resultOf(fresh)->address, "127.0.0.8");
    EXPECT_EQ(km::DeviceEndpoint::lookupsInFlight(), 0u);
}

// Names whose last look-up found nothing (printers switched off, names the name server never
// answers) wait for a place behind every other name: a new name asked after them is looked up first;
// and they leave one place at least to the others.
TEST(DeviceEndpoint, NamesThatFoundNothingWaitBehindTheOthers) {
    using km::DeviceEndpoint::kMaxLookupsAtOnce;
    km::test::NameLookup names;
    for (std::size_t n = 0; n < kMaxLookupsAtOnce; ++n) {
        const std::string dead = "dead-" + std::to_string(n) + ".probe";
        names.byName[dead] = {std::nullopt, 0};
        EXPECT_EQ(reachOf(dead, 80), std::nullopt);
        names.byName["busy-" + std::to_string(n) + ".probe"] = {"127.0.0.9", km::test::NameLookup::kHeld};
    }
    std::vector<QCoro::Task<std::optional<km::DeviceEndpoint::Reach>>> asking;
    for (std::size_t n = 0; n < kMaxLookupsAtOnce; ++n)
        asking.push_back(km::DeviceEndpoint::reach("busy-" + std::to_string(n) + ".probe", 80, 5s));
    for (std::size_t n = 0; n < kMaxLookupsAtOnce; ++n)
        asking.push_back(km::DeviceEndpoint::reach("dead-" + std::to_string(n) + ".probe", 80, 5s));
    auto fresh = km::DeviceEndpoint::reach("fresh.probe", 80, 5s);
    EXPECT_EQ(km::DeviceEndpoint::lookupsWaiting(), kMaxLookupsAtOnce + 1);
    const std::size_t askedBefore = names.asked.size();
    names.releaseHeld();
    EXPECT_EQ(km::test::resultOf(fresh)->address, "127.0.0.1");
    ASSERT_GT(names.asked.size(), askedBefore);
    EXPECT_EQ(names.asked[askedBefore], "fresh.probe");
    for (auto& task : asking) km::test::resultOf(task);
    EXPECT_EQ(km::DeviceEndpoint::lookupsWaiting(), 0u);

    // Asked again, they leave a place to the others, free or not.
    asking.clear();
    for (std::size_t n = 0; n < kMaxLookupsAtOnce; ++n) {
        const std::string dead = "dead-" + std::to_string(n) + ".probe";
        names.byName[dead] = {std::nullopt, km::test::NameLookup::kHeld};
        asking.push_back(km::DeviceEndpoint::reach(dead, 80, 5s));
    }
    EXPECT_EQ(km::DeviceEndpoint::lookupsInFlight(), kMaxLookupsAtOnce - 1);
    EXPECT_EQ(km::DeviceEndpoint::lookupsWaiting(), 1u);
    auto another = km::DeviceEndpoint::reach("another.probe", 80, 5s);
    EXPECT_TRUE(another.isReady());
    EXPECT_EQ(km::test::resultOf(another)->address, "127.0.0.1");
    while (names.releaseHeld() > 0) km::test::spinFor(10ms);
    for (auto& task : asking) EXPECT_EQ(km::test::resultOf(task), std::nullopt);
}

// What the names led to is remembered past any number of names: the ones used least recently go.
// An address that a name answers after leading elsewhere is another address of its device, unless
// it was a device of its own before; a name that never resolved leads nowhere.
TEST(DeviceEndpoint, WhatEachNameLedToIsRememberedInOneBoundedMemory) {
    km::test::NameLookup names;
    names.address = "127.0.0.2";
    EXPECT_EQ(reachOf("cassa.probe", 80)->device, "127.0.0.2:80");
    names.address = "127.0.0.3";
    const auto moved = reachOf("cassa.probe", 80);
    EXPECT_EQ(moved->address, "127.0.0.3");
    EXPECT_EQ(moved->device, "127.0.0.2:80");
    EXPECT_EQ(moved->identities, (std::vector<std::string>{"127.0.0.3:80", "cassa.probe:80"}));
    EXPECT_EQ(km::DeviceEndpoint::numericReach("127.0.0.3", 9100)->device, "127.0.0.2:9100");
    EXPECT_EQ(km::DeviceEndpoint::lastDevice("Cassa.Probe.", 9100), "127.0.0.2:9100");

    // Met first by number, an address stays a device of its own.
    EXPECT_EQ(km::DeviceEndpoint::numericReach("127.0.0.4", 80)->device, "127.0.0.4:80");
    names.address = "127.0.0.5";
    EXPECT_EQ(reachOf("bar.probe", 80)->device, "127.0.0.5:80");
    names.address = "127.0.0.4";
    EXPECT_EQ(reachOf("bar.probe", 80)->device, "127.0.0.4:80");
    EXPECT_EQ(km::DeviceEndpoint::lastDevice("bar.probe", 80), "127.0.0.4:80");

    // The look-up fails: the last address stands in; never resolved, the name leads nowhere.
    names.resolves = false;
    EXPECT_EQ(reachOf("cassa.probe", 80)->address, "127.0.0.3");
    EXPECT_EQ(reachOf("pizzeria.probe", 80), std::nullopt);
    EXPECT_EQ(km::DeviceEndpoint::lastDevice("pizzeria.probe", 80), std::nullopt);

    // Past thousands of names, the last ones and those in use are remembered.
    names.resolves = true;
    names.byName["cassa.probe"] = {"127.0.0.3"};
    names.address = "127.0.1.1";
    for (int n = 0; n < 5000; ++n) {
        if (n % 1000 == 0) {
            EXPECT_TRUE(reachOf("cassa.probe", 80));
        }
        EXPECT_TRUE(reachOf("printer-" + std::to_string(n) + ".probe", 80));
    }
    EXPECT_EQ(km::DeviceEndpoint::lastDevice("printer-4999.probe", 80), "127.0.1.1:80");
    EXPECT_EQ(km::DeviceEndpoint::lastDevice("cassa.probe", 80), "127.0.0.2:80");
    EXPECT_EQ(km::DeviceEndpoint::lastDevice("printer-0.probe", 80), std::nullopt);
}
