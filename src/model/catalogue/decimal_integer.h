#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace km {

// A text that is exactly a decimal integer: an optional "+" or "-" and digits, nothing else.
// None for any other text and for values outside the 64-bit range.
inline std::optional<std::int64_t> parseDecimalInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace km
