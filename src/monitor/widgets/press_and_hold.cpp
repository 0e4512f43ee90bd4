/*
 * Filters a view's mouse events and times each left press. The press sets _pressed and starts the
 * timer; the timeout or the release, whichever comes first, clears the flag and so decides between
 * held and tapped.
 */
#include "press_and_hold.h"

#include <QMouseEvent>
#include <QWidget>

namespace km {

PressAndHold::PressAndHold(QWidget* view, int holdMs) : QObject(view), _view(view) {
    _timer.setSingleShot(true);
    _timer.setInterval(holdMs);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] {
        // Cleared before held goes out, so that eventFilter finds no press at the release and
        // swallows it.
        _pressed = false;
        emit held();
    });
    view->installEventFilter(this);
}

bool PressAndHold::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _view) return false;
    if (event->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            _pressed = true;
            _timer.start();
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && _pressed) {
            _pressed = false;
            _timer.stop();
            // A release outside the view ends the press without a tap.
            if (_view->rect().contains(mouse->position().toPoint())) emit tapped();
        }
        // A long press has already been handled: the view does not see its release as a click.
        else if (mouse->button() == Qt::LeftButton) {
            return true;
        }
    }
    return false;
}

}  // namespace km
