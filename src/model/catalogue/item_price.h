#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/decimal.h"
#include "foundation/json_fwd.h"
#include "model/catalogue/product_types.h"

namespace km {

// One price entry: the prices of an item (or of a composed-item rule) for one kind of row, one
// price list and one level.
struct ItemPrice {
    std::optional<std::string> valuta{};
    Decimal prezzop{};  // price for a positive quantity
    Decimal prezzom{};  // price for a negative quantity, and of an ingredient ordered with a dose
    bool main = false;
    ProductTypes when = ProductTypes::Invalid;
    std::optional<std::string> listino{};  // price-list identifier
    std::optional<std::int64_t> livello{};
    std::optional<std::int64_t> tipo{};  // 2: a variant's price is a percentage of its parent's
    std::int64_t sellDepartment = 1;
    std::optional<bool> levelLock{};
    std::optional<std::string> childPriceListId{};
    bool hidden = false;
    bool cascade = false;

    static ItemPrice fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    ItemPrice copy() const { return *this; }

    // Equal in all fields, prices by numeric value (2 equals 2.00); false for no entry.
    bool compareTo(const ItemPrice* other) const { return other && *this == *other; }
    bool compareTo(const std::optional<ItemPrice>& other) const { return other && *this == *other; }
    friend bool operator==(const ItemPrice&, const ItemPrice&) = default;
};

// Base of the records that carry a list of price entries.
struct ObjectWithPrices {
    std::vector<ItemPrice> prices{};

    friend bool operator==(const ObjectWithPrices&, const ObjectWithPrices&) = default;
};

}  // namespace km
