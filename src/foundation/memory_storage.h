#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "database_object.h"

namespace km {

class MemoryStorageBackend {
  public:
    virtual ~MemoryStorageBackend() = default;
    virtual void put(std::shared_ptr<const DatabaseObject> record) = 0;
};

// The back end in force before the first connection: keeps nothing.
class ServerMemoryStorageBackend : public MemoryStorageBackend {
  public:
    void put(std::shared_ptr<const DatabaseObject>) override {}
};

// A map in memory from store key to record; a put replaces the record under the same key.
class InMemoryStorageBackend : public MemoryStorageBackend {
  public:
    void put(std::shared_ptr<const DatabaseObject> record) override;
    // Removes every entry of the collection (store key beginning with storeName and "/").
    void deleteAllByType(std::string_view storeName);
    const std::unordered_map<std::string, std::shared_ptr<const DatabaseObject>>& entries() const {
        return _map;
    }

  private:
    std::unordered_map<std::string, std::shared_ptr<const DatabaseObject>> _map;
};

// The process-wide store of records received from the server. The records are shared with
// whoever else holds them, not copied. Every operation completes at once on the event loop.
class MemoryStorage {
  public:
    static MemoryStorage& instance();
    // A fresh store with the keep-nothing back end (tests).
    static void resetForTests();

    void put(std::shared_ptr<const DatabaseObject> record);
    void deleteAllByType(std::string_view storeName);
    // Installed by the server link when it first sets up its connection.
    void setBackend(std::unique_ptr<MemoryStorageBackend> backend);
    MemoryStorageBackend& backend() { return *_backend; }

  private:
    MemoryStorage();
    std::unique_ptr<MemoryStorageBackend> _backend;
};

}  // namespace km
