#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace km {

// A time of day as hours, minutes and seconds, without range limits.
struct MenuTime {
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;

    // The first three ":"-separated parts of the text as integers; none when the text is none
    // or one of them is missing or not an integer. Further parts are ignored.
    static std::optional<MenuTime> tryParse(const std::optional<std::string>& text);
    // "HH:MM:SS", each number padded with "0" to two digits (longer numbers are written whole).
    std::string toString() const;
    MenuTime copy() const { return *this; }

    friend bool operator==(const MenuTime&, const MenuTime&) = default;
};

}  // namespace km
