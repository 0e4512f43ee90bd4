/*
 * Holds one heap-allocated record behind the manners of std::optional, so that a type can contain
 * a Box of itself without infinite size. Copying clones the held record, and since that record
 * clones its own boxes, the whole nested tree is duplicated. Moving only hands over the pointer
 * and leaves the source empty.
 */
#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace km {

// Owning pointer with value semantics, for records that nest themselves: copying a Box copies
// the record it holds. An empty Box stands for an absent record.
template <class T>
class Box {
  public:
    Box() = default;
    Box(std::nullopt_t) {}                                       // NOLINT(google-explicit-constructor)
    Box(T value) : _p(std::make_unique<T>(std::move(value))) {}  // NOLINT(google-explicit-constructor)
    Box(std::optional<T> value)                                  // NOLINT(google-explicit-constructor)
        : _p(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
    Box(const Box& o) : _p(o._p ? std::make_unique<T>(*o._p) : nullptr) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& o) {
        // The clone is made before the old record is released, so assigning from a Box nested
        // inside the current record works.
        if (this != &o) _p = o._p ? std::make_unique<T>(*o._p) : nullptr;
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    Box& operator=(T value) {
        _p = std::make_unique<T>(std::move(value));
        return *this;
    }

    bool has_value() const { return _p != nullptr; }
    T& value() {
        // Only value() checks for emptiness; the * and -> operators need a filled Box.
        if (!_p) throw std::bad_optional_access();
        return *_p;
    }
    const T& value() const {
        if (!_p) throw std::bad_optional_access();
        return *_p;
    }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return *_p; }
    const T& operator*() const { return *_p; }
    T* operator->() { return _p.get(); }
    const T* operator->() const { return _p.get(); }
    T* get() { return _p.get(); }
    const T* get() const { return _p.get(); }
    void reset() { _p.reset(); }
    template <class... A>
    T& emplace(A&&... a) {
        _p = std::make_unique<T>(std::forward<A>(a)...);
        return *_p;
    }

    friend bool operator==(const Box& a, const Box& b) {
        // Two empty boxes are equal, an empty and a filled one differ; records are compared only
        // when both exist.
        if (!a._p || !b._p) return !a._p && !b._p;
        return *a._p == *b._p;
    }

  private:
    std::unique_ptr<T> _p;
};

}  // namespace km
