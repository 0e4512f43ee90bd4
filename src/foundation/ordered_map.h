#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace km {

// How two maps compare: entry by entry in their order, or as sets of entries.
enum class MapEquality { Ordered, Unordered };

// A map that keeps its entries in the order in which they were first added, as the JSON objects of
// the records do. Small maps are searched linearly; from kIndexedFrom entries on, a hash index
// keeps lookup and insertion constant on average, so reading a large object stays linear.
// Keys must not be changed through iterators.
template <class K, class V, MapEquality Equality = MapEquality::Ordered>
class OrderedMap {
  public:
    using value_type = std::pair<K, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = typename std::vector<value_type>::iterator;
    static constexpr std::size_t kIndexedFrom = 16;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> init) {
        for (const auto& kv : init) set(kv.first, kv.second);
    }

    bool contains(const K& key) const { return position(key) != npos; }
    const_iterator find(const K& key) const {
        std::size_t p = position(key);
        return p == npos ? _entries.end() : _entries.begin() + static_cast<std::ptrdiff_t>(p);
    }
    iterator find(const K& key) {
        std::size_t p = position(key);
        return p == npos ? _entries.end() : _entries.begin() + static_cast<std::ptrdiff_t>(p);
    }
    const V* get(const K& key) const {
        std::size_t p = position(key);
        return p == npos ? nullptr : &_entries[p].second;
    }
    V* get(const K& key) {
        std::size_t p = position(key);
        return p == npos ? nullptr : &_entries[p].second;
    }
    // Replaces the value in place, or adds the entry at the end.
    void set(const K& key, V value) {
        std::size_t p = position(key);
        if (p != npos) {
            _entries[p].second = std::move(value);
        } else {
            append(key, std::move(value));
        }
    }
    V& operator[](const K& key) {
        std::size_t p = position(key);
        if (p != npos) return _entries[p].second;
        return append(key, V{});
    }
    bool erase(const K& key) {
        std::size_t p = position(key);
        if (p == npos) return false;
        _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(p));
        if (!_index.empty()) reindex();
        return true;
    }
    void clear() {
        _entries.clear();
        _index.clear();
    }
    void reserve(std::size_t n) { _entries.reserve(n); }

    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }
    iterator begin() { return _entries.begin(); }
    iterator end() { return _entries.end(); }

    friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
        if constexpr (Equality == MapEquality::Ordered) {
            return a._entries == b._entries;
        } else {
            if (a.size() != b.size()) return false;
            for (const auto& [k, v] : a._entries) {
                const V* other = b.get(k);
                if (!other || !(*other == v)) return false;
            }
            return true;
        }
    }

  private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::size_t position(const K& key) const {
        if (!_index.empty()) {
            auto it = _index.find(key);
            return it == _index.end() ? npos : it->second;
        }
        for (std::size_t i = 0; i < _entries.size(); ++i)
            if (_entries[i].first == key) return i;
        return npos;
    }
    V& append(const K& key, V value) {
        _entries.emplace_back(key, std::move(value));
        if (!_index.empty()) {
            _index.emplace(key, _entries.size() - 1);
        } else if (_entries.size() >= kIndexedFrom) {
            reindex();
        }
        return _entries.back().second;
    }
    void reindex() {
        _index.clear();
        if (_entries.size() < kIndexedFrom) return;
        _index.reserve(_entries.size());
        for (std::size_t i = 0; i < _entries.size(); ++i) _index.emplace(_entries[i].first, i);
    }

    std::vector<value_type> _entries;
    std::unordered_map<K, std::size_t> _index;  // empty while the map is small
};

using StringMap = OrderedMap<std::string, std::string>;

}  // namespace km
