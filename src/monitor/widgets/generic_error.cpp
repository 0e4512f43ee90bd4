/*
 * Shows an error as an icon above a wrapped message, and draws that icon itself with vector
 * shapes. The view only arranges its two children; the icon scales its drawing to whatever square
 * size it was given.
 */
#include "generic_error.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "monitor/theme.h"

namespace km {

GenericError::GenericError(const QString& message, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    // This stretch and the one at the end share the spare height equally, which keeps the icon and
    // message in the middle.
    layout->addStretch();
    layout->addWidget(new ErrorOutlineIcon(48, this), 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    _message = new QLabel(message, this);
    _message->setFont(Theme::headlineMedium());
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _message->setTextFormat(Qt::PlainText);
    layout->addWidget(_message);
    layout->addStretch();
}

QString GenericError::message() const {
    return _message->text();
}

ErrorOutlineIcon::ErrorOutlineIcon(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
}

void ErrorOutlineIcon::paintEvent(QPaintEvent*) {
    // Drawn on a 24-unit grid: a ring of width 2 inside the square and a bar with a dot.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 48 the factor is 2, so the ring's pen of 2 units is 4 pixels wide.
    p.scale(width() / 24.0, height() / 24.0);
    const QColor color = Theme::onSurface();
    p.setPen(QPen(color, 2));
    p.setBrush(Qt::NoBrush);
    // The pen straddles the radius of 9, so the ring reaches from 8 to 10 units off the centre.
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRect(QRectF(11, 7, 2, 6));
    p.drawRect(QRectF(11, 15, 2, 2));
}

}  // namespace km
