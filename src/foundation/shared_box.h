#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace km {

// Owning pointer with value semantics for large records that are copied far more often than they
// change: copies share one record, and the first change through a shared copy gives that copy
// its own record. An empty SharedBox stands for an absent record. Access through a non-const
// SharedBox counts as a change.
template <class T>
class SharedBox {
  public:
    SharedBox() = default;
    SharedBox(std::nullopt_t) {}                                       // NOLINT(google-explicit-constructor)
    SharedBox(T value) : _p(std::make_shared<T>(std::move(value))) {}  // NOLINT(google-explicit-constructor)
    SharedBox(std::optional<T> value)                                  // NOLINT(google-explicit-constructor)
        : _p(value ? std::make_shared<T>(std::move(*value)) : nullptr) {}
    SharedBox& operator=(T value) {
        _p = std::make_shared<T>(std::move(value));
        return *this;
    }

    bool has_value() const { return _p != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return *own(); }
    const T& operator*() const { return *_p; }
    T* operator->() { return own(); }
    const T* operator->() const { return _p.get(); }
    T* get() { return own(); }
    const T* get() const { return _p.get(); }
    T& value() {
        if (!_p) throw std::bad_optional_access();
        return *own();
    }
    const T& value() const {
        if (!_p) throw std::bad_optional_access();
        return *_p;
    }
    void reset() { _p.reset(); }
    template <class... A>
    T& emplace(A&&... a) {
        _p = std::make_shared<T>(std::forward<A>(a)...);
        return *_p;
    }
    // Whether two boxes share one record (for tests and for skipping a comparison).
    bool sharesWith(const SharedBox& o) const { return _p == o._p; }
    // Whether this box is the only holder of its record.
    bool soleHolder() const { return _p.use_count() == 1; }

    friend bool operator==(const SharedBox& a, const SharedBox& b) {
        if (a._p == b._p) return true;
        if (!a._p || !b._p) return false;
        return *a._p == *b._p;
    }

  private:
    T* own() {
        if (_p && _p.use_count() > 1) _p = std::make_shared<T>(std::as_const(*_p));
        return _p.get();
    }
    std::shared_ptr<T> _p;
};

}  // namespace km
