#include "progress_indicator.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "monitor/theme.h"

namespace km {

ProgressIndicator::ProgressIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    _timer.setInterval(16);
    connect(&_timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + 8) % 360;
        update();
    });
}

void paintTurningArc(QPainter& p, const QRectF& outline, int angle, qreal stroke, const QColor& color) {
    const QRectF line = outline.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    if (line.width() <= line.height() + 0.5) {
        p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::FlatCap));
        // Angles in sixteenths of a degree, counter-clockwise; the arc turns clockwise.
        p.drawArc(line, (90 - angle) * 16, 270 * 16);
        return;
    }
    // Along a bar: three quarters of its outline drawn, the gap travelling round as the angle turns.
    const qreal radius = line.height() / 2;
    QPainterPath path;
    path.addRoundedRect(line, radius, radius);
    const qreal length = path.length() / stroke;  // in the pen's widths, as dashes are measured
    QPen pen(color, stroke, Qt::CustomDashLine, Qt::FlatCap);
    pen.setDashPattern({length * 0.75, length * 0.25});
    pen.setDashOffset(-length * (angle % 360) / 360.0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void ProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintTurningArc(p, QRectF(rect()), _angle, 4, Theme::primary());
}

void ProgressIndicator::showEvent(QShowEvent*) {
    _timer.start();
}
void ProgressIndicator::hideEvent(QHideEvent*) {
    _timer.stop();
}

QWidget* centredProgressIndicator() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    auto* indicator = new ProgressIndicator(view);
    indicator->setObjectName(QStringLiteral("progressIndicator"));
    layout->addWidget(indicator, 0, Qt::AlignCenter);
    return view;
}

}  // namespace km
