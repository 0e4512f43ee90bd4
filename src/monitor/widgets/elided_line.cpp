/*
 * A label that leaves measuring, cutting and drawing to one TextLines object. Painting and the
 * getters for the shown font and text go through the same layout call, so they agree.
 */
#include "elided_line.h"

#include <cmath>

#include <QPainter>

namespace km {

ElidedLine::ElidedLine(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

QSize ElidedLine::sizeHint() const {
    const QMargins margins = contentsMargins();
    // Rounded up, since a hint a fraction too narrow would cut a text that should fit.
    return {int(std::ceil(_line.naturalWidth(text(), font()))) + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

// Only the margins count in the width, so a layout may squeeze the text.
QSize ElidedLine::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), fontMetrics().height() + margins.top() + margins.bottom()};
}

void ElidedLine::setLeastPixelSize(int pixelSize) {
    // A negative size counts as 0.
    _line.setShape(TextShape{.maxLines = 1, .wraps = false, .leastPixelSize = std::max(0, pixelSize)});
    update();
}

const TextLines::Laid& ElidedLine::laid() const {
    return _line.at(text(), font(), contentsRect().width(), alignment());
}

QFont ElidedLine::shownFont() const {
    return laid().font;
}

QString ElidedLine::shownText() const {
    // Gives an empty text where no line was laid out.
    return laid().lines.value(0);
}

void ElidedLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    laid().draw(p, contentsRect(), alignment() & Qt::AlignVertical_Mask);
}

}  // namespace km
