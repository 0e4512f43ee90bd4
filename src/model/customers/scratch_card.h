#pragma once

#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/decimal.h"
#include "foundation/json_fwd.h"

namespace km {

// A scratch card used on a bill: its code and the amount it is worth.
struct ScratchCard {
    std::string code;
    std::optional<Decimal> entity;

    // "code" is a required text; "entity", when present, a decimal text with a point (a JSON
    // number, a "," or any other text fails the read).
    static ScratchCard fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    ScratchCard copy() const { return *this; }

    friend bool operator==(const ScratchCard&, const ScratchCard&) = default;
};

}  // namespace km
