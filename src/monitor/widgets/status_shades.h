#pragma once

#include <optional>
#include <string_view>

#include "foundation/functions.h"

namespace km {

// The shades of a working-status colour that the kitchen tiles draw with.
struct StatusShades {
    Color shade100;
    Color shade300;
    Color shade900;
    friend constexpr bool operator==(StatusShades, StatusShades) = default;
};

namespace StatusColors {
inline constexpr StatusShades orange{{0xFFFFE0B2}, {0xFFFFB74D}, {0xFFE65100}};
inline constexpr StatusShades green{{0xFFC8E6C9}, {0xFF81C784}, {0xFF1B5E20}};
inline constexpr StatusShades deepPurple{{0xFFD1C4E9}, {0xFF9575CD}, {0xFF311B92}};
// The theme's primary container colour, the pill's colour for a row without status colour.
inline constexpr Color primaryContainer{0xFFFFDCC2};
}  // namespace StatusColors

// "started" orange, "stopped" green, "delivered" deep purple; "pending" and anything else none.
constexpr std::optional<StatusShades> statusShades(std::string_view status) {
    if (status == "started") return StatusColors::orange;
    if (status == "stopped") return StatusColors::green;
    if (status == "delivered") return StatusColors::deepPurple;
    return std::nullopt;
}

}  // namespace km
