#pragma once

#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"
#include "model/catalogue/item_description.h"

namespace km {

// A named group of tables, with its name in each language.
struct TableRegion {
    std::string id;
    std::vector<ItemDescription> descriptions;

    // A region with a new UUID.
    static TableRegion create();
    // Without "id", a new UUID at each read.
    static TableRegion fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    TableRegion copy() const { return *this; }

    friend bool operator==(const TableRegion&, const TableRegion&) = default;
};

}  // namespace km
