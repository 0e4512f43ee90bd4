#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace km {

// How two maps compare: entry by entry in their order, or as sets of entries.
enum class MapEquality { Ordered, Unordered };

// A map that keeps its entries in the order in which they were first added, as the JSON objects of
// the records do. Small maps are searched linearly; from kIndexedFrom entries on, a hash index
// (one flat table of positions, open addressing) keeps lookup and insertion constant on average,
// so reading a large object stays linear and copying a map copies two arrays. Erasing leaves a
// hole in place of the entry, which iteration skips; the holes are closed up all at once when they
// outnumber the entries, so an erase costs constant time on average too. Keys must not be changed
// through iterators.
template <class K, class V, MapEquality Equality = MapEquality::Ordered>
class OrderedMap {
  public:
    using value_type = std::pair<K, V>;
    static constexpr std::size_t kIndexedFrom = 16;

  private:
    using Slot = std::optional<value_type>;

    // Walks the slots, passing over holes. The slot before the first entry is never stepped on:
    // decrementing begin() is undefined, as for any container.
    template <bool Const>
    class Iterator {
        using SlotPtr = std::conditional_t<Const, const Slot*, Slot*>;

      public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = OrderedMap::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        Iterator() = default;
        Iterator(SlotPtr at, SlotPtr end) : _at(at), _end(end) { skipHoles(); }
        // A mutable iterator converts to a constant one.
        template <bool C = Const, class = std::enable_if_t<C>>
        Iterator(const Iterator<false>& o)
            : _at(o._at), _end(o._end) {}  // NOLINT(google-explicit-constructor)

        reference operator*() const { return **_at; }
        pointer operator->() const { return &**_at; }
        Iterator& operator++() {
            ++_at;
            skipHoles();
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        Iterator& operator--() {
            do --_at;
            while (!*_at);
            return *this;
        }
        Iterator operator--(int) {
            Iterator before = *this;
            --*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a._at == b._at; }

      private:
        friend class Iterator<!Const>;
        void skipHoles() {
            while (_at != _end && !*_at) ++_at;
        }
        SlotPtr _at = nullptr;
        SlotPtr _end = nullptr;
    };

  public:
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> init) {
        for (const auto& kv : init) set(kv.first, kv.second);
    }

    bool contains(const K& key) const { return position(key) != npos; }
    const_iterator find(const K& key) const { return at(position(key)); }
    iterator find(const K& key) { return at(position(key)); }
    const V* get(const K& key) const {
        std::size_t p = position(key);
        return p == npos ? nullptr : &_slots[p]->second;
    }
    V* get(const K& key) {
        std::size_t p = position(key);
        return p == npos ? nullptr : &_slots[p]->second;
    }
    // A text key looked up without making a string of it.
    template <class Q>
    requires(std::is_same_v<Q, std::string_view>&& std::is_same_v<K, std::string>) V* get(const Q& key) {
        std::size_t p = locate(key).slot;
        return p == npos ? nullptr : &_slots[p]->second;
    }
    // Replaces the value in place, or adds the entry at the end.
    void set(const K& key, V value) {
        const Place place = locate(key);
        if (place.slot != npos) {
            _slots[place.slot]->second = std::move(value);
        } else {
            append(key, std::move(value), place);
        }
    }
    V& operator[](const K& key) {
        const Place place = locate(key);
        if (place.slot != npos) return _slots[place.slot]->second;
        return append(key, V{}, place);
    }
    bool erase(const K& key) {
        const Place place = locate(key);
        const std::size_t p = place.slot;
        if (p == npos) return false;
        if (!_index.empty()) _index[place.index] = kErased;
        _slots[p].reset();
        --_size;
        if (_size == 0) {
            clear();
        } else if (_slots.size() - _size > _size) {
            compact();
        } else {
            while (!_slots[_head]) ++_head;
        }
        return true;
    }
    void clear() {
        _slots.clear();
        _index.clear();
        _size = 0;
        _head = 0;
    }
    void reserve(std::size_t n) { _slots.reserve(n); }

    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    const_iterator begin() const { return at(_head); }
    const_iterator end() const { return at(_slots.size()); }
    iterator begin() { return at(_head); }
    iterator end() { return at(_slots.size()); }

    friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
        if (a.size() != b.size()) return false;
        if constexpr (Equality == MapEquality::Ordered) {
            return std::equal(a.begin(), a.end(), b.begin());
        } else {
            for (const auto& [k, v] : a) {
                const V* other = b.get(k);
                if (!other || !(*other == v)) return false;
            }
            return true;
        }
    }

  private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    const_iterator at(std::size_t p) const {
        const Slot* base = _slots.data();
        return const_iterator(p == npos ? base + _slots.size() : base + p, base + _slots.size());
    }
    iterator at(std::size_t p) {
        Slot* base = _slots.data();
        return iterator(p == npos ? base + _slots.size() : base + p, base + _slots.size());
    }
    // Where a key stands: its slot (npos when absent) and, in an indexed map, its place in the
    // index, or the free place where it would go.
    struct Place {
        std::size_t slot = npos;
        std::size_t index = npos;
    };
    // Q is K, or a view of a text key (whose hash is that of the text).
    template <class Q>
    Place locate(const Q& key) const {
        if (!_index.empty()) {
            const std::size_t mask = _index.size() - 1;
            std::size_t free = npos;
            for (std::size_t i = std::hash<Q>()(key) & mask;; i = (i + 1) & mask) {
                const std::uint32_t at = _index[i];
                if (at == kFree) return {npos, free == npos ? i : free};
                if (at == kErased) {
                    if (free == npos) free = i;
                } else if (_slots[at - 1]->first == key) {
                    return {at - 1, i};
                }
            }
        }
        for (std::size_t i = _head; i < _slots.size(); ++i)
            if (_slots[i] && _slots[i]->first == key) return {i, npos};
        return {};
    }
    std::size_t position(const K& key) const { return locate(key).slot; }

    // Adds the entry at the end, at `place` in the index (from locate()).
    V& append(const K& key, V value, const Place& place) {
        _slots.emplace_back(std::in_place, key, std::move(value));
        ++_size;
        if (!_index.empty()) {
            if (_index[place.index] == kFree) ++_used;
            _index[place.index] = static_cast<std::uint32_t>(_slots.size());
            if (2 * _used > _index.size()) reindex();
        } else if (_size >= kIndexedFrom) {
            reindex();
        }
        return _slots.back()->second;
    }

    // Closes up the holes, keeping the order of the entries.
    void compact() {
        std::size_t to = 0;
        for (std::size_t from = 0; from < _slots.size(); ++from) {
            if (!_slots[from]) continue;
            if (to != from) _slots[to] = std::move(_slots[from]);
            ++to;
        }
        _slots.resize(to);
        _head = 0;
        reindex();
    }
    // Builds the index afresh, with room for twice the entries.
    void reindex() {
        _index.clear();
        _used = 0;
        if (_size < kIndexedFrom) return;
        std::size_t size = 64;
        while (size < 4 * _size) size *= 2;
        _index.assign(size, kFree);
        const std::size_t mask = size - 1;
        for (std::size_t p = 0; p < _slots.size(); ++p) {
            if (!_slots[p]) continue;
            std::size_t i = std::hash<K>()(_slots[p]->first) & mask;
            while (_index[i] != kFree) i = (i + 1) & mask;
            _index[i] = static_cast<std::uint32_t>(p + 1);
            ++_used;
        }
    }

    static constexpr std::uint32_t kFree = 0;
    static constexpr std::uint32_t kErased = static_cast<std::uint32_t>(-1);

    std::vector<Slot> _slots;  // the entries in their order, with holes where entries were erased
    // Slot + 1 by the hash of the key, kFree or kErased; empty while the map is small.
    std::vector<std::uint32_t> _index;
    std::size_t _used = 0;  // places of the index not free
    std::size_t _size = 0;
    std::size_t _head = 0;  // every slot before it is a hole
};

using StringMap = OrderedMap<std::string, std::string>;

}  // namespace km
