#pragma once

#include <cstdint>
#include <optional>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// Position of a table or a piece of furniture on a room plan, in whole units.
struct Position {
    std::optional<std::int64_t> x{};
    std::optional<std::int64_t> y{};

    static Position fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    Position copy() const { return *this; }
    friend bool operator==(const Position&, const Position&) = default;
};

}  // namespace km
