#pragma once

#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"
#include "model/catalogue/item_description.h"

namespace km {

// The texts of the pay-after button of the online menu, by language; made without values both
// lists are empty.
struct SafePayAfter {
    std::vector<ItemDescription> safePayAfterButton;
    std::vector<ItemDescription> safePayAfterMsg;

    static SafePayAfter fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const SafePayAfter&, const SafePayAfter&) = default;
};

}  // namespace km
