/*
 * Looks for the largest font size at which a text fits a shape, measuring again at each step down,
 * and widens the shape only when the sizes run out.
 */
#include "fitted_text.h"

#include <algorithm>
#include <cmath>

#include <QFontInfo>
#include <QFontMetricsF>

namespace km {

int FittedText::advanceOf(const QString& text, const QFont& font) {
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

int FittedText::pixelSizeOf(const QFont& font) {
    // A font given in points is made smaller by the pixels it is drawn at.
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

FittedText FittedText::fit(const QString& text, const QFont& font, int width, int padding,
                           int leastPixelSize) {
    // The padding counts on both sides: width 40 with padding 6 leaves 28.
    const int room = width - 2 * padding;
    if (text.isEmpty() || advanceOf(text, font) <= room) return {font, width};
    QFont smaller = font;
    int size = pixelSizeOf(font);
    // A font already at or below the least size skips the loop and keeps its size.
    while (size > leastPixelSize) {
        smaller.setPixelSize(--size);
        if (advanceOf(text, smaller) <= room) return {smaller, width};
    }
    // Qt takes only pixel sizes above 0. With padding 6, a text still 35 wide turns a width of 40
    // into 47.
    smaller.setPixelSize(std::max(1, size));
    return {smaller, std::max(width, advanceOf(text, smaller) + 2 * padding)};
}

}  // namespace km
