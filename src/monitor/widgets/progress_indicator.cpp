#include "progress_indicator.h"

#include <QPainter>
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

void ProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = 4;
    const QRectF arc = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.setPen(QPen(Theme::primary(), stroke, Qt::SolidLine, Qt::FlatCap));
    // Angles in sixteenths of a degree, counter-clockwise; the arc turns clockwise.
    p.drawArc(arc, (90 - _angle) * 16, 270 * 16);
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
