#include "foundation/ordered_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/json.h"
#include "foundation/json_fields.h"

using km::MapEquality;
using km::OrderedMap;

namespace {

// A key that counts how often keys are compared and hashed, to show how lookups scale.
struct CountedKey {
    int v = 0;
    static inline long comparisons = 0;
    static inline long hashes = 0;
    friend bool operator==(const CountedKey& a, const CountedKey& b) {
        ++comparisons;
        return a.v == b.v;
    }
};

}  // namespace

template <>
struct std::hash<CountedKey> {
    std::size_t operator()(const CountedKey& k) const {
        ++CountedKey::hashes;
        return std::hash<int>()(k.v);
    }
};

TEST(OrderedMap, KeepsInsertionOrderAcrossTheIndexThreshold) {
    // Sizes below, at and above the point where the hash index takes over.
    for (int n : {3, 15, 16, 17, 200}) {
        OrderedMap<std::string, int> m;
        for (int i = n - 1; i >= 0; --i) m.set("k" + std::to_string(i), i);
        m.set("k0", 100);  // replaced in place
        m["k" + std::to_string(n)] = -1;
        ASSERT_EQ(m.size(), static_cast<std::size_t>(n + 1)) << n;
        EXPECT_EQ(m.begin()->first, "k" + std::to_string(n - 1));
        EXPECT_EQ(*m.get("k0"), 100);
        EXPECT_EQ(std::prev(m.end())->first, "k" + std::to_string(n));
        EXPECT_TRUE(m.erase("k1") || n < 2);
        EXPECT_FALSE(m.contains("k1"));
        EXPECT_FALSE(m.erase("missing"));
        // After an erase every remaining key is still found at its place.
        for (const auto& [k, v] : m) EXPECT_EQ(m.find(k)->second, v) << n << k;
        OrderedMap<std::string, int> copy = m;
        copy.set("new", 1);
        EXPECT_EQ(*copy.get("new"), 1);
        EXPECT_FALSE(m.contains("new"));
    }
}

TEST(OrderedMap, LargeMapsAreBuiltWithLinearlyManyComparisons) {
    constexpr int n = 50'000;
    OrderedMap<CountedKey, int> m;
    CountedKey::comparisons = 0;
    for (int i = 0; i < n; ++i) m.set(CountedKey{i}, i);
    for (int i = 0; i < n; ++i) ASSERT_EQ(*m.get(CountedKey{i}), i);
    // A linear search would make about n * n / 2 comparisons.
    EXPECT_LT(CountedKey::comparisons, 10L * n);
}

TEST(OrderedMap, ErasingFromALargeMapCostsWhatItRemoves) {
    constexpr int n = 20'000;
    OrderedMap<CountedKey, int> m;
    for (int i = 0; i < n; ++i) m.set(CountedKey{i}, i);
    CountedKey::hashes = 0;
    // Every other entry, then all but the last: holes are closed up as they accumulate.
    for (int i = 0; i < n; i += 2) ASSERT_TRUE(m.erase(CountedKey{i}));
    for (int i = 1; i < n - 1; i += 2) ASSERT_TRUE(m.erase(CountedKey{i}));
    // Rebuilding the index on every erase would hash about n * n / 2 keys.
    EXPECT_LT(CountedKey::hashes, 10L * n);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m.begin()->first.v, n - 1);
}

// Random sets, additions and erasures across the index threshold, checked against a plain list of
// entries: the order, the lookups and the ends stay those of a map that never left a hole.
TEST(OrderedMap, KeepsItsOrderThroughRandomErasures) {
    std::mt19937 rng(7);
    for (int keys : {10, 40, 400}) {
        OrderedMap<int, int> m;
        std::vector<std::pair<int, int>> expected;
        for (int step = 0; step < 4000; ++step) {
            const int key = static_cast<int>(rng() % keys);
            auto at =
                std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == key; });
            if (rng() % 3 == 0) {
                ASSERT_EQ(m.erase(key), at != expected.end());
                if (at != expected.end()) expected.erase(at);
            } else if (rng() % 2) {
                m.set(key, step);
                if (at == expected.end())
                    expected.emplace_back(key, step);
                else
                    at->second = step;
            } else {
                m[key] += 1;
                if (at == expected.end())
                    expected.emplace_back(key, 1);
                else
                    at->second += 1;
            }
            ASSERT_EQ(m.size(), expected.size()) << keys << " " << step;
            ASSERT_TRUE(std::equal(m.begin(), m.end(), expected.begin(), expected.end()))
                << keys << " " << step;
            if (!expected.empty()) {
                EXPECT_EQ(std::prev(m.end())->first, expected.back().first);
                EXPECT_EQ(m.find(expected.front().first), m.begin());
            }
        }
        const OrderedMap<int, int> copy = m;
        EXPECT_EQ(copy, m);
        for (const auto& [k, v] : expected) EXPECT_EQ(*copy.get(k), v);
    }
}

TEST(OrderedMap, AJsonObjectOfFiftyThousandKeysReadsInOrder) {
    std::string text = "{";
    for (int i = 0; i < 50'000; ++i) text += (i ? ",\"" : "\"") + std::to_string(49'999 - i) + "\":\"v\"";
    text += "}";
    km::StringMap map;
    km::json::TextMap{}.read(km::json::parse(text), map);
    ASSERT_EQ(map.size(), 50'000u);
    EXPECT_EQ(map.begin()->first, "49999");
    EXPECT_EQ(*map.get("0"), "v");
    EXPECT_EQ(km::json::serialize(km::json::TextMap{}.write(map)), text);
}

TEST(OrderedMap, UnorderedEqualityIgnoresTheOrderOfEntries) {
    using Map = OrderedMap<std::string, int, MapEquality::Unordered>;
    Map a{{"a", 1}, {"b", 2}};
    Map b{{"b", 2}, {"a", 1}};
    EXPECT_EQ(a, b);
    b.set("a", 3);
    EXPECT_NE(a, b);
    EXPECT_NE(a, (Map{{"a", 1}}));
    // Ordered maps still compare entry by entry.
    EXPECT_NE((OrderedMap<std::string, int>{{"a", 1}, {"b", 2}}),
              (OrderedMap<std::string, int>{{"b", 2}, {"a", 1}}));
}
