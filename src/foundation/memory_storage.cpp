/*
 * Passes each record to the one installed back end. The starting one drops what it gets, so
 * records put before setBackend installs a keeping one are not there afterwards.
 */
#include "memory_storage.h"

namespace km {

void InMemoryStorageBackend::put(std::shared_ptr<const DatabaseObject> record) {
    if (!record) return;
    // Taken before the move below, which leaves record empty.
    std::string key = record->storeKey();
    _map.insert_or_assign(std::move(key), std::move(record));
}

void InMemoryStorageBackend::deleteAllByType(std::string_view storeName) {
    // With the slash, "item" matches "item/7" but not "items/7".
    std::string prefix = std::string(storeName) + "/";
    std::erase_if(_map, [&](const auto& entry) { return entry.first.starts_with(prefix); });
}

MemoryStorage::MemoryStorage() : _backend(std::make_unique<ServerMemoryStorageBackend>()) {}

MemoryStorage& MemoryStorage::instance() {
    // Never deleted, so it stays usable while other statics are destroyed.
    static MemoryStorage* store = new MemoryStorage();
    return *store;
}

void MemoryStorage::resetForTests() {
    instance()._backend = std::make_unique<ServerMemoryStorageBackend>();
}

void MemoryStorage::put(std::shared_ptr<const DatabaseObject> record) {
    _backend->put(std::move(record));
}

void MemoryStorage::deleteAllByType(std::string_view storeName) {
    if (auto* mem = dynamic_cast<InMemoryStorageBackend*>(_backend.get())) mem->deleteAllByType(storeName);
}

void MemoryStorage::setBackend(std::unique_ptr<MemoryStorageBackend> backend) {
    if (backend) _backend = std::move(backend);
}

}  // namespace km
