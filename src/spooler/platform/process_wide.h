#pragma once

#include <memory>

namespace km {

// The one object of type T of the process, made as a Made on first use; tests put a fresh one in
// place between cases.
template <typename T, typename Made = T>
class ProcessWide {
  public:
    static T& get() { return *slot(); }
    // A fresh default object, or the given one, from now on.
    static void replace(std::unique_ptr<T> object = nullptr) {
        slot() = object ? std::move(object) : std::make_unique<Made>();
    }

  private:
    static std::unique_ptr<T>& slot() {
        static std::unique_ptr<T> object = std::make_unique<Made>();
        return object;
    }
};

}  // namespace km
