#include "swap_button.h"

#include <QPainter>
#include <QTransform>

#include "monitor/theme.h"

namespace km {

SwapButton::SwapButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(iconName());
}

void SwapButton::setVertical(bool vertical) {
    _vertical = vertical;
    setAccessibleName(iconName());
    update();
}

QString SwapButton::iconName() const {
    return _vertical ? QStringLiteral("swap_vert") : QStringLiteral("swap_horiz");
}

void SwapButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? Theme::primary().darker(115) : Theme::primary());
    p.drawEllipse(rect());
    // Two arrows on a 24 by 24 grid in the middle: one up on the left, one down on the right;
    // turned a quarter for the horizontal form.
    const qreal side = 24;
    p.translate((width() - side) / 2, (height() - side) / 2);
    if (!_vertical) {
        p.translate(side, 0);
        p.rotate(90);
    }
    p.setPen(QPen(Theme::onPrimary(), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawLine(QPointF(9, 6), QPointF(9, 17));
    p.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(9, 5), QPointF(13, 9)}));
    p.drawLine(QPointF(15, 7), QPointF(15, 18));
    p.drawPolyline(QPolygonF({QPointF(11, 15), QPointF(15, 19), QPointF(19, 15)}));
}

}  // namespace km
