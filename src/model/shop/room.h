#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/database_object.h"
#include "foundation/json_fwd.h"
#include "model/printing/printer_mappings.h"
#include "model/shop/furniture.h"

namespace km {

// A room of the shop floor with the ids of its tables and the furniture of its plan. The server
// link keeps the rooms of the latest download in the memory store under "rooms".
class Room : public DatabaseObject {
  public:
    std::optional<std::string> id;  // JSON "_id"
    std::optional<std::string> pixmap;
    std::optional<std::string> ccrvn;  // legacy code
    std::optional<std::string> description;
    std::vector<std::string> tables;  // table ids
    std::optional<std::vector<std::string>> menuIDS;
    std::optional<std::int64_t> ordering;
    std::vector<Furniture> furnitures;
    std::optional<PrinterMappings> printerMappings;

    // No key is required; absent "tables" and "furnitures" read as empty lists.
    static Room fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    Room copy() const { return *this; }

    std::string storeName() const override { return "rooms"; }
    // The id; a room without one cannot be stored and throws std::logic_error.
    std::string key() const override;
};

}  // namespace km
