#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include "foundation/json_error.h"
#include "foundation/memory_storage.h"

namespace km {

// Reads a downloaded list of records (rooms, tables) in list order and keeps them in the memory
// store in place of the records of the same collection. Every element must be an object that
// reads and has a store key; the whole list is read before the store is touched, so a list that
// fails leaves the store as it was. The records are shared with the store, not copied.
template <class R>
std::vector<std::shared_ptr<const R>> deserializeList(std::string_view storeName,
                                                      const boost::json::value& list) {
    if (!list.is_array()) throw JsonError::wrongType("list", list.kind());
    const boost::json::array& elements = list.get_array();
    std::vector<std::shared_ptr<const R>> records;
    records.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        try {
            if (!elements[i].is_object()) throw JsonError::wrongType("object", elements[i].kind());
            auto record = std::make_shared<const R>(R::fromJson(elements[i]));
            (void)record->storeKey();  // a record without a key fails here, not halfway through
            records.push_back(std::move(record));
        } catch (JsonError& e) {
            e.prefixIndex(i);
            throw;
        }
    }
    MemoryStorage& store = MemoryStorage::instance();
    store.deleteAllByType(storeName);
    for (const auto& record : records) store.put(record);
    return records;
}

}  // namespace km
