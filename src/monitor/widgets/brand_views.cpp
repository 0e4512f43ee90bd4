/*
 * Paints a background that covers its widget and a logo of fixed size, both from resources loaded
 * in the constructors.
 */
#include "brand_views.h"

#include <QPainter>
#include <QSvgRenderer>

namespace km {

BackgroundView::BackgroundView(QWidget* parent)
    : QWidget(parent), _picture(QStringLiteral(":/km/assets/images/sfondo-cloud.png")) {
    // Qt no longer clears the widget before painting, which is why paintEvent fills it when there
    // is no picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BackgroundView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (_picture.isNull()) {
        p.fillRect(rect(), palette().window());
        return;
    }
    // A 1000x500 picture in an 800x600 view becomes 1200x600 and is drawn from x = -200, cropping
    // both sides equally.
    const QPixmap scaled = _picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
}

LogoView::LogoView(int height, QWidget* parent)
    : QWidget(parent), _dark(palette().color(QPalette::Window).lightness() < 128) {
    _renderer = new QSvgRenderer(_dark ? QStringLiteral(":/km/assets/logo/logo-dark.svg")
                                       : QStringLiteral(":/km/assets/logo/logo.svg"),
                                 this);
    const QSize natural = _renderer->defaultSize();
    // Keeps the drawing's proportions; a file without a usable height gives a square.
    const int width = natural.height() > 0 ? natural.width() * height / natural.height() : height;
    setFixedSize(width, height);
}

void LogoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    _renderer->render(&p, QRectF(rect()));
}

}  // namespace km
