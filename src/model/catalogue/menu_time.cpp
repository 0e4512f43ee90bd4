/*
 * Turns a text such as "8:5:0" into three integers and back into the padded "08:05:00"; reading
 * cuts one part per turn from the front of a view on the text.
 */
#include "menu_time.h"

#include <string_view>

#include "decimal_integer.h"

namespace km {

std::optional<MenuTime> MenuTime::tryParse(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::int64_t parts[3];
    std::string_view rest = *text;
    for (int i = 0; i < 3; ++i) {
        const std::size_t colon = rest.find(':');
        auto n = parseDecimalInteger(rest.substr(0, colon));
        if (!n) return std::nullopt;
        parts[i] = *n;
        // For "12:30" the second turn finds no colon while i is 1, so the result is none. For
        // "1:2:3:4" the third turn stops before the "4".
        if (colon == std::string_view::npos) {
            if (i < 2) return std::nullopt;  // fewer than three parts
        } else {
            rest.remove_prefix(colon + 1);
        }
    }
    return MenuTime{parts[0], parts[1], parts[2]};
}

std::string MenuTime::toString() const {
    auto pad = [](std::int64_t n) {
        std::string s = std::to_string(n);
        if (s.size() < 2) s.insert(0, 2 - s.size(), '0');
        return s;
    };
    return pad(hours) + ":" + pad(minutes) + ":" + pad(seconds);
}

}  // namespace km
