/*
 * Holds a furniture piece as a plain value whose four parts may each be absent on their own, with
 * JSON conversion, copying and member-by-member comparison.
 */
#pragma once

#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"
#include "model/catalogue/position.h"
#include "model/catalogue/size.h"

namespace km {

// A piece of furniture drawn on a room's plan.
struct Furniture {
    // Test each part before use: a piece can have a size and no position, or the reverse.
    std::optional<std::string> id{};
    std::optional<std::string> pixmap{};
    std::optional<Position> position{};
    std::optional<Size> size{};

    static Furniture fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    // The copy owns its strings, so changing it leaves this piece untouched.
    Furniture copy() const { return *this; }
    friend bool operator==(const Furniture&, const Furniture&) = default;
};

}  // namespace km
