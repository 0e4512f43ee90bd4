#include "elided_line.h"

#include <QPainter>

#include "fitted_text.h"

namespace km {

ElidedLine::ElidedLine(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

QSize ElidedLine::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLine::setLeastPixelSize(int pixelSize) {
    _leastPixelSize = pixelSize;
    update();
}

QFont ElidedLine::shownFont() const {
    if (_leastPixelSize <= 0) return font();
    return FittedText::fit(text(), font(), contentsRect().width(), 0, _leastPixelSize).font;
}

QString ElidedLine::shownText() const {
    return QFontMetrics(shownFont()).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(shownFont());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect(), int(alignment()), shownText());
}

}  // namespace km
