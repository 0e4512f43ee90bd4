/*
 * Draws a set of icons from vector shapes and gives each a text name. The paint function scales
 * the painter to a 24-unit grid, draws the chosen icon in one switch and restores the painter. The
 * widget keeps an icon and a colour, paints through that function and uses the name as its
 * accessible name. A new icon needs a case in both switches: the name and the drawing are not
 * linked otherwise.
 */
#include "material_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace km {

const char* materialIconName(MaterialIcon icon) {
    switch (icon) {
        case MaterialIcon::playArrow:
            return "play_arrow";
        case MaterialIcon::stop:
            return "stop";
        case MaterialIcon::schedule:
            return "schedule";
        case MaterialIcon::checkBox:
            return "check_box";
        case MaterialIcon::dinnerDining:
            return "dinner_dining";
        case MaterialIcon::error:
            return "error";
        case MaterialIcon::radioButtonOff:
            return "radio_button_off";
        case MaterialIcon::timelapse:
            return "timelapse";
        case MaterialIcon::checkCircle:
            return "check_circle";
        case MaterialIcon::helpOutline:
            return "help_outline";
        case MaterialIcon::lock:
            return "lock";
        case MaterialIcon::lockOpen:
            return "lock_open";
        case MaterialIcon::tableRestaurant:
            return "table_restaurant";
        case MaterialIcon::people:
            return "people";
        case MaterialIcon::visibility:
            return "visibility";
    }
    // Reached only by a value without a case above, which then shares the error icon's name.
    return "error";
}

// Draws in a square of the given side from the painter's current origin, so a caller translates
// first to place the icon elsewhere. At side 48 the factor is 2 and the line pen of 2 units is 4
// wide.
void paintMaterialIcon(QPainter& p, MaterialIcon icon, qreal side, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 24.0, side / 24.0);  // drawn on a 24 by 24 grid
    const QPen line(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QRectF disc(2, 2, 20, 20);
    // The ink is a parameter because the tick lies on a shape already filled with the icon's
    // colour and must differ from it.
    const auto tick = [&](QPointF a, QPointF b, QPointF c, const QColor& ink) {
        p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QVector<QPointF>{a, b, c});
    };
    switch (icon) {
        case MaterialIcon::playArrow: {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(19, 12), QPointF(8, 19)}));
            break;
        }
        case MaterialIcon::stop:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRect(QRectF(6, 6, 12, 12));
            break;
        case MaterialIcon::schedule:
            p.setPen(line);
            p.setBrush(Qt::NoBrush);
            // Half the pen's width falls outside the outline, so the disc is drawn in by 1 and the
            // stroke's outer edge still reaches 2 and 22, as the filled disc does.
            p.drawEllipse(disc.adjusted(1, 1, -1, -1));
            p.drawPolyline(QVector<QPointF>{QPointF(12, 7), QPointF(12, 12), QPointF(16, 14)});
            break;
        case MaterialIcon::checkBox:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
            // The tick is painted over the box, not cut out of it, so it stays white on any
            // background.
            tick(QPointF(7, 12), QPointF(10.5, 15.5), QPointF(17, 8.5), Qt::white);
            break;
        case MaterialIcon::checkCircle:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(disc);
            tick(QPointF(7, 12), QPointF(10.5, 15.5), QPointF(17, 8.5), Qt::white);
            break;
        case MaterialIcon::dinnerDining:
            // A plate seen from the side with a cloche over it.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(2, 17, 20, 2.5), 1, 1);
            // drawChord counts in sixteenths of a degree, so 180 * 16 is half a turn. The upper
            // half of this ellipse ends at y 16, one unit above the plate.
            p.drawChord(QRectF(4, 6, 16, 20), 0, 180 * 16);
            p.drawEllipse(QRectF(10.5, 3.5, 3, 3));
            break;
        case MaterialIcon::error:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(disc);
            // The bar and the dot go on top of the disc, so they must be drawn after it.
            p.setBrush(Qt::white);
            p.drawRect(QRectF(11, 6, 2, 8));
            p.drawRect(QRectF(11, 16, 2, 2));
            break;
        case MaterialIcon::radioButtonOff:
            p.setPen(line);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(disc.adjusted(1, 1, -1, -1));
            break;
        case MaterialIcon::timelapse: {
            p.setPen(line);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(disc.adjusted(1, 1, -1, -1));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            QPainterPath quarter(QPointF(12, 12));
            // A path's arcTo takes whole degrees, and a negative sweep runs clockwise: from the
            // top, 135 degrees round to the lower right. Since the path began at the centre,
            // closing it makes a wedge.
            quarter.arcTo(QRectF(6, 6, 12, 12), 90, -135);
            quarter.closeSubpath();
            p.drawPath(quarter);
            break;
        }
        case MaterialIcon::helpOutline: {
            p.setPen(line);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(disc.adjusted(1, 1, -1, -1));
            QPainterPath hook(QPointF(9, 9.5));
            // The arc starts at the left of a circle of radius 3 round (12, 9.5), which is just
            // where the path begins, so no stray line joins them. Sweeping 250 degrees clockwise
            // ends a little right of the bottom, and the stem runs on from there.
            hook.arcTo(QRectF(9, 6.5, 6, 6), 180, -250);
            hook.lineTo(12, 14);
            p.drawPath(hook);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(11, 16, 2, 2));
            break;
        }
        case MaterialIcon::lock:
        case MaterialIcon::lockOpen: {
            p.setPen(line);
            p.setBrush(Qt::NoBrush);
            QPainterPath shackle;
            // Both shackles rise on the left and arch over to (16, 8). The closed one then comes
            // down to the body's top at y 11; the open one stops there, leaving a gap of 3 units
            // on the right.
            if (icon == MaterialIcon::lock) {
                shackle.moveTo(8, 11);
                shackle.lineTo(8, 8);
                shackle.arcTo(QRectF(8, 4, 8, 8), 180, -180);
                shackle.lineTo(16, 11);
            } else {
                shackle.moveTo(8, 11);
                shackle.lineTo(8, 8);
                shackle.arcTo(QRectF(8, 4, 8, 8), 180, -180);
            }
            p.drawPath(shackle);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            // Drawn after the shackle, the body covers the pen's round ends where they dip below y
            // 11.
            p.drawRoundedRect(QRectF(5, 11, 14, 10), 1.5, 1.5);
            break;
        }
        case MaterialIcon::tableRestaurant:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(2, 7, 20, 3), 1, 1);  // the top
            p.drawRect(QRectF(5, 10, 2, 10));              // the legs
            p.drawRect(QRectF(17, 10, 2, 10));
            p.drawRect(QRectF(9, 13, 6, 1.5));
            break;
        case MaterialIcon::people:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(4, 4, 6, 6));
            p.drawEllipse(QRectF(14, 4, 6, 6));
            // The upper half of this circle makes the shoulders, centred at x 7 under the first
            // head; the second pair is centred at 17.
            p.drawChord(QRectF(1, 12, 12, 12), 0, 180 * 16);
            p.drawChord(QRectF(11, 12, 12, 12), 0, 180 * 16);
            break;
        case MaterialIcon::visibility: {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            QPainterPath eye(QPointF(1, 12));
            // A quadratic curve goes only halfway to its control point: with ends at y 12 and the
            // control at 1.2 it peaks at 6.6, and the lower lid mirrors it at 17.4. The white
            // disc, from 7.2 to 16.8, therefore fits between the lids.
            eye.quadTo(12, 1.2, 23, 12);
            eye.quadTo(12, 22.8, 1, 12);
            p.drawPath(eye);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(12, 12), 4.8, 4.8);
            // The order of the layers matters: eye, white ring, then the pupil in the icon's
            // colour.
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 12), 2.64, 2.64);
            break;
        }
    }
    // Pairs with the save() at the top and gives the caller back its scale, pen and brush. A case
    // that returned instead of breaking would skip it.
    p.restore();
}

IconView::IconView(MaterialIcon icon, const QColor& color, int size, QWidget* parent)
    : QWidget(parent), _icon(icon), _color(color) {
    setFixedSize(size, size);
    // Touches pass to the widget beneath, so an icon inside a touchable view, such as a list
    // entry, does not take its taps.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString::fromLatin1(materialIconName(icon)));
}

void IconView::setIcon(MaterialIcon icon) {
    _icon = icon;
    // The name follows the icon; the size and the colour stay as constructed.
    setAccessibleName(QString::fromLatin1(materialIconName(icon)));
    update();
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintMaterialIcon(p, _icon, qMin(width(), height()), _color);
}

}  // namespace km
