#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/decimal.h"
#include "foundation/json_fwd.h"

namespace km {

// The rules for customers who order by themselves at the table. A record made without values has
// the reader's defaults: every switch off, no delay, no amounts and no unlock code.
struct SelfOrdering {
    bool tablesNeedsUnblock = false;
    std::int64_t delayOrder = 0;
    bool itsHotel = false;
    bool unblockClassMode = false;
    bool selfOrderingActive = false;
    // Read with "," as a decimal point; a text that is no amount reads as none.
    std::optional<Decimal> minOrderable;
    std::optional<Decimal> maxOrderable;
    std::optional<std::string> tableUnlockCode;
    bool quantityPerPersonLimit = false;

    static SelfOrdering fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const SelfOrdering&, const SelfOrdering&) = default;
};

}  // namespace km
