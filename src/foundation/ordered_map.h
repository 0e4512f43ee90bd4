#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace km {

// A small map that keeps its entries in the order in which they were first added, as the JSON
// objects of the records do. Lookups are linear: these maps hold a handful of entries.
template <class K, class V>
class OrderedMap {
  public:
    using value_type = std::pair<K, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = typename std::vector<value_type>::iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> init) {
        for (const auto& kv : init) set(kv.first, kv.second);
    }

    bool contains(const K& key) const { return find(key) != end(); }
    const_iterator find(const K& key) const {
        return std::find_if(_entries.begin(), _entries.end(),
                            [&](const value_type& e) { return e.first == key; });
    }
    iterator find(const K& key) {
        return std::find_if(_entries.begin(), _entries.end(),
                            [&](const value_type& e) { return e.first == key; });
    }
    const V* get(const K& key) const {
        auto it = find(key);
        return it == end() ? nullptr : &it->second;
    }
    // Replaces the value in place, or adds the entry at the end.
    void set(const K& key, V value) {
        auto it = find(key);
        if (it != _entries.end()) {
            it->second = std::move(value);
        } else {
            _entries.emplace_back(key, std::move(value));
        }
    }
    V& operator[](const K& key) {
        auto it = find(key);
        if (it != _entries.end()) return it->second;
        _entries.emplace_back(key, V{});
        return _entries.back().second;
    }
    bool erase(const K& key) {
        auto it = find(key);
        if (it == _entries.end()) return false;
        _entries.erase(it);
        return true;
    }
    void clear() { _entries.clear(); }

    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }
    iterator begin() { return _entries.begin(); }
    iterator end() { return _entries.end(); }

    friend bool operator==(const OrderedMap&, const OrderedMap&) = default;

  private:
    std::vector<value_type> _entries;
};

using StringMap = OrderedMap<std::string, std::string>;

}  // namespace km
