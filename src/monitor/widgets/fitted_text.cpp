#include "fitted_text.h"

#include <algorithm>
#include <cmath>

#include <QFontInfo>
#include <QFontMetricsF>

namespace km {

namespace {

int advanceOf(const QString& text, const QFont& font) {
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

}  // namespace

FittedText FittedText::fit(const QString& text, const QFont& font, int width, int padding,
                           int leastPixelSize) {
    const int room = width - 2 * padding;
    if (text.isEmpty() || advanceOf(text, font) <= room) return {font, width};
    QFont smaller = font;
    // A font given in points is made smaller by the pixels it is drawn at.
    int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    while (size > leastPixelSize) {
        smaller.setPixelSize(--size);
        if (advanceOf(text, smaller) <= room) return {smaller, width};
    }
    smaller.setPixelSize(std::max(1, size));
    return {smaller, std::max(width, advanceOf(text, smaller) + 2 * padding)};
}

}  // namespace km
