#pragma once

#include <QFont>
#include <QString>

namespace km {

// How a short text (a quantity) shows whole in a shape of a set width, such as a pill or a circle:
// in the font as given where the text fits the room the shape leaves it inside its padding; else
// in the same font made smaller, a pixel at a time down to `leastPixelSize`; and where it does not
// fit even then, in that least size with the shape made wider by as much as the text needs. Every
// character shows; a text that fits keeps the font and the shape as they were meant.
struct FittedText {
    QFont font;
    // The shape's width: the width given, or more.
    int width = 0;

    static FittedText fit(const QString& text, const QFont& font, int width, int padding, int leastPixelSize);
    // The text's advance in the font, in whole pixels, and the pixels the font is drawn at.
    static int advanceOf(const QString& text, const QFont& font);
    static int pixelSizeOf(const QFont& font);
};

}  // namespace km
