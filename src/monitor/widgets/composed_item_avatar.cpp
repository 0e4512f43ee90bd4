#include "composed_item_avatar.h"

#include <cmath>

namespace km::ComposedItemAvatar {

namespace {

constexpr std::uint32_t kPalette[18] = {
    0xf44336, 0xe91e63, 0x9c27b0, 0x673ab7, 0x3f51b5, 0x2196f3, 0x03a9f4, 0x00bcd4, 0x009688,
    0x4caf50, 0x8bc34a, 0xcddc39, 0xffeb3b, 0xffc107, 0xff9800, 0xff5722, 0x795548, 0x263238,
};

// One sRGB channel in linear light.
double linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

Color colorFor(std::int64_t index) {
    // (index - 1) modulo 18 in 0..17, without overflow at the ends of the integer range.
    const std::int64_t b = (index % 18 + 17) % 18;
    const std::int64_t position = (b % 3) * 6 + b / 3;
    return Color{0xFF000000u | kPalette[position]};
}

Color labelColorOn(Color color) {
    const double luminance =
        0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
    // A colour counts as light when the contrast term of its luminance passes the threshold.
    const bool light = (luminance + 0.05) * (luminance + 0.05) > 0.15;
    return light ? Color{0xDD000000} : Color{0xFFFFFFFF};
}

}  // namespace km::ComposedItemAvatar
