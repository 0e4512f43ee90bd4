#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/date_time.h"
#include "foundation/decimal.h"
#include "foundation/json_fwd.h"
#include "model/shop/operator.h"

namespace km {

// A sales objective of the shop; carried.
struct SaleTarget {
    std::string id;
    std::string description = "Nuovo obiettivo di vendita";
    std::optional<Operator> manager{};
    DateTime start;
    std::optional<DateTime> expiration{};
    std::optional<Decimal> value{};  // money text
    std::optional<std::vector<std::string>> statTags{};

    // A new objective: a new UUID, starting now (local time). The reader starts from it.
    static SaleTarget create();

    // A date that is not ISO-8601 fails the read; a value that is no money text reads as none.
    static SaleTarget fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    SaleTarget copy() const { return *this; }
};

}  // namespace km
