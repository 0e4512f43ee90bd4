/*
 * Draws a pie of equal sectors and hosts it in a widget. The painter holds just the two counts and
 * works out its geometry on each call, while the view keeps its own copy and schedules a repaint
 * when a new one differs. Disc, fill, spokes and outline go down in that order, so the lines stay
 * visible over the fill.
 */
#include "slice_painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPainterPath>

#include "monitor/theme.h"

namespace km {

void SlicePainter::paint(QPainter& canvas, QSizeF size) const {
    const QPointF centre(size.width() / 2, size.height() / 2);
    // Four pixels stay free at each side: a width of 100 gives 46, and 8 or less draws nothing.
    const double radius = size.width() / 2 - 4;
    // A share of no slices at all (a bad record) is not drawn rather than divided by.
    if (radius <= 0 || _denominator <= 0) return;
    const double step = 2 * std::numbers::pi / double(_denominator);
    const QRectF disc(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);

    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(Qt::white);
    canvas.drawEllipse(disc);

    canvas.setBrush(QColor::fromRgba(kFill));
    if (_denominator == 1 || _numerator >= _denominator) {
        canvas.drawEllipse(disc);
    } else if (_numerator > 0) {
        // Qt counts angles counter-clockwise in degrees from three o'clock; the sector starts at
        // twelve o'clock and runs clockwise.
        const double sweep = double(_numerator) * step * 180 / std::numbers::pi;
        QPainterPath sector(centre);
        // For 1 of 4 the sweep is 90, so the arc runs from twelve to three o'clock.
        sector.arcTo(disc, 90, -sweep);
        sector.closeSubpath();
        canvas.drawPath(sector);
    }

    if (_denominator > 1) {
        canvas.setPen(QPen(Theme::grey300(), 1.5));
        const std::int64_t spokes = std::min(_denominator, kMaxSpokes);
        const double spokeStep = 2 * std::numbers::pi / double(spokes);
        for (std::int64_t i = 0; i < spokes; ++i) {
            // With y growing downward, rising angles run clockwise like the sector; of four
            // spokes, the second has angle 0, three o'clock.
            const double angle = double(i) * spokeStep - std::numbers::pi / 2;
            canvas.drawLine(centre, centre + QPointF(radius * std::cos(angle), radius * std::sin(angle)));
        }
    }

    canvas.setPen(QPen(Theme::black54(), 1));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawEllipse(disc);
    canvas.restore();
}

SliceView::SliceView(SlicePainter painter, QWidget* parent) : QWidget(parent), _painter(painter) {}

void SliceView::setPainter(SlicePainter painter) {
    // Compared before the assignment, after which both would be equal.
    const bool repaint = painter.shouldRepaint(_painter);
    _painter = painter;
    if (repaint) update();
}

void SliceView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    _painter.paint(p, size());
}

}  // namespace km
