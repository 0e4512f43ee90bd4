#pragma once

#include <string>

namespace km {

// A record that can be kept in the memory store: it names its collection and its key there.
class DatabaseObject {
  public:
    virtual std::string storeName() const = 0;
    virtual std::string key() const = 0;
    // The store key: collection, "/" and key ("kitchen_order/abc").
    std::string storeKey() const { return storeName() + "/" + key(); }

  protected:
    DatabaseObject() = default;
    DatabaseObject(const DatabaseObject&) = default;
    DatabaseObject& operator=(const DatabaseObject&) = default;
    DatabaseObject(DatabaseObject&&) = default;
    DatabaseObject& operator=(DatabaseObject&&) = default;
    virtual ~DatabaseObject() = default;
};

}  // namespace km
