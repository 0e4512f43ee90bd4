#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <boost/json/fwd.hpp>

#include "foundation/decimal.h"
#include "foundation/json_fwd.h"

namespace km {

// What a bill produced besides itself.
enum class BillChangeResultType {
    none,
    changePresent,
    ticketChangePresent,
    ticketFillerPresent,
    customerPointTresholdReached
};

std::string_view billChangeResultTypeName(BillChangeResultType type);

// The change and loyalty outcome of a bill, carried by the reply to an order submission.
struct BillChangeResult {
    BillChangeResultType type = BillChangeResultType::none;
    std::optional<Decimal> entity;  // the amount concerned
    std::optional<std::int64_t> points;

    // An unknown "type" fails the read; "entity" must be text holding a decimal number (no ",",
    // no JSON number).
    static BillChangeResult fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const BillChangeResult&, const BillChangeResult&) = default;
};

}  // namespace km
