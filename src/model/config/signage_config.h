#pragma once

#include <cstdint>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

enum class SignageLayout {
    menu_full,
    queue_full,
    split_horizontal,
    split_vertical,
    menu_ticker,
    image_slideshow
};
enum class SignageTheme { dark, light, high_contrast };
enum class SignageFrameType {
    none,
    wood_classic,
    wood_rustic,
    gold_baroque,
    modern_black,
    modern_white,
    industrial,
    custom
};

// The type's name, "." and the value's name ("SignageLayout.menu_full").
std::string toString(SignageLayout layout);
std::string toString(SignageTheme theme);
std::string toString(SignageFrameType frameType);

// The settings of a digital signage screen. The enumerations travel by their names; any other
// text fails the read.
struct SignageConfig {
    bool enabled = false;
    SignageLayout layout = SignageLayout::split_horizontal;
    SignageTheme theme = SignageTheme::dark;
    std::int64_t menuRefreshSeconds = 300;
    std::int64_t queueRefreshSeconds = 10;
    std::int64_t menuScrollDelaySeconds = 5;
    bool frameEnabled = false;
    SignageFrameType frameType = SignageFrameType::none;
    std::string frameCustomImg;
    std::int64_t frameThickness = 40;

    static SignageConfig fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    friend bool operator==(const SignageConfig&, const SignageConfig&) = default;
};

}  // namespace km
