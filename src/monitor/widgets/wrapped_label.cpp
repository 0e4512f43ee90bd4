/*
 * Shows plain text wrapped to the label's width, leaving the line breaking to TextLines. Size
 * hints, queries and painting all ask the same _lines object with the current text and font, so
 * what is measured is what is drawn. heightForWidth() takes the width of the whole label, the
 * query methods that of its contents.
 */
#include "wrapped_label.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace km {

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedLabel::setShape(const TextShape& shape) {
    if (shape == _lines.shape()) return;
    _lines.setShape(shape);
    updateGeometry();
    update();
}

int WrappedLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    const int height = std::max(fontMetrics().height(), laidAt(inner).height);
    return height + margins.top() + margins.bottom();
}

QSize WrappedLabel::sizeHint() const {
    // The text on lines as long as its paragraphs.
    const QMargins margins = contentsMargins();
    // Rounded up and one pixel more, so that the longest paragraph does not wrap at its own
    // natural width: 80.2 becomes 82 before the margins.
    const int width =
        int(std::ceil(_lines.naturalWidth(text(), font()))) + 1 + margins.left() + margins.right();
    const int height = std::max(fontMetrics().height(), _lines.naturalHeight(text(), font()));
    return {width, height + margins.top() + margins.bottom()};
}

// One character wide is enough, as words may break anywhere; the height is that of one line.
QSize WrappedLabel::minimumSizeHint() const {
    int widest = 0;
    for (const QChar c : _lines.shown(text(), font()))
        widest = std::max(widest, fontMetrics().horizontalAdvance(c));
    const QMargins margins = contentsMargins();
    return {widest + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

const TextLines::Laid& WrappedLabel::laidAt(int width) const {
    return _lines.at(text(), font(), width, alignment());
}

QStringList WrappedLabel::lines(int width) const {
    return laidAt(width).lines;
}

QFont WrappedLabel::shownFont(int width) const {
    return laidAt(width).font;
}

bool WrappedLabel::isCut(int width) const {
    return laidAt(width).cut;
}

bool WrappedLabel::keepsWordsWhole(int width) const {
    return _lines.piecesFit(text(), font(), width);
}

void WrappedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    // QLabel's own painting is not called. The text starts at the top whatever the vertical
    // alignment says.
    const QRect area = contentsRect();
    _lines.at(text(), font(), area.width())
        .draw(p, area, (alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
}

}  // namespace km
