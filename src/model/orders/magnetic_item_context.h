#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/decimal.h"
#include "foundation/json_fwd.h"

namespace km {

// Links an order row to the row of a magnetic item and counts what has been billed against it.
struct MagneticItemContext {
    // The magnetic item's row; a row that has one counts as related to another row.
    std::optional<std::string> rowId;
    std::optional<std::int64_t> index;
    std::optional<Decimal> billedTotal;

    static MagneticItemContext fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    MagneticItemContext copy() const { return *this; }

    // Adds the amount to the billed total (zero when there is none yet).
    void accumulate(const Decimal& amount);

    friend bool operator==(const MagneticItemContext&, const MagneticItemContext&) = default;
};

}  // namespace km
