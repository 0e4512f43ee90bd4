#include "drag_scroll.h"

#include <cstdlib>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

namespace km {

namespace {

constexpr char kProperty[] = "kmDragScroll";

// One filter for the whole application: a press anywhere inside an enabled area may become a drag.
class DragFilter : public QObject {
  public:
    explicit DragFilter(QObject* parent) : QObject(parent) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (_replaying) return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                return press(watched, static_cast<QMouseEvent*>(event));
            case QEvent::MouseMove:
                return move(static_cast<QMouseEvent*>(event));
            case QEvent::MouseButtonRelease:
                return release(static_cast<QMouseEvent*>(event));
            default:
                return false;
        }
    }

  private:
    bool press(QObject* watched, QMouseEvent* event) {
        _dragging = false;
        _pressed = nullptr;
        _area = nullptr;
        auto* widget = qobject_cast<QWidget*>(watched);
        // A scroll bar's own handle keeps its drag.
        if (event->button() != Qt::LeftButton || !widget || qobject_cast<QScrollBar*>(widget)) return false;
        for (QWidget* w = widget; w; w = w->parentWidget())
            if (w->property(kProperty).toBool()) {
                _pressed = widget;
                _start = event->globalPosition().toPoint();
                break;
            }
        return false;
    }

    bool move(QMouseEvent* event) {
        if (!_pressed || !(event->buttons() & Qt::LeftButton)) return false;
        const QPoint delta = event->globalPosition().toPoint() - _start;
        if (!_dragging) {
            if (delta.manhattanLength() < DragScroll::kThreshold) return false;
            const bool horizontal = std::abs(delta.x()) >= std::abs(delta.y());
            _area = areaFor(_pressed, horizontal);
            if (!_area) {
                _pressed = nullptr;  // nothing to scroll that way: the press stays the widget's
                return false;
            }
            _horizontal = horizontal;
            _bar = horizontal ? _area->horizontalScrollBar() : _area->verticalScrollBar();
            _startValue = _bar->value();
            _dragging = true;
            cancelPress();
        }
        if (!_area || !_bar) return true;
        _bar->setValue(_startValue - (_horizontal ? delta.x() : delta.y()));
        return true;
    }

    bool release(QMouseEvent*) {
        const bool dragging = _dragging;
        _dragging = false;
        _pressed = nullptr;
        _area = nullptr;
        return dragging;
    }

    // The innermost enabled area around the widget that can scroll in the direction.
    static QAbstractScrollArea* areaFor(QWidget* widget, bool horizontal) {
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(w);
            if (!area || !area->property(kProperty).toBool()) continue;
            const QScrollBar* bar = horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
            if (bar->maximum() > bar->minimum()) return area;
        }
        return nullptr;
    }

    // The widget under the press is released far outside itself: it takes no touch from the drag.
    void cancelPress() {
        if (!_pressed) return;
        const QPointF outside(-100000, -100000);
        QMouseEvent up(QEvent::MouseButtonRelease, outside, _pressed->mapToGlobal(outside), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        _replaying = true;
        QCoreApplication::sendEvent(_pressed, &up);
        _replaying = false;
    }

    QPointer<QWidget> _pressed;
    QPointer<QAbstractScrollArea> _area;
    QPointer<QScrollBar> _bar;
    QPoint _start;
    int _startValue = 0;
    bool _horizontal = true;
    bool _dragging = false;
    bool _replaying = false;
};

}  // namespace

namespace DragScroll {

void enable(QAbstractScrollArea* area) {
    static QPointer<DragFilter> filter;
    if (!filter) {
        filter = new DragFilter(qApp);
        qApp->installEventFilter(filter);
    }
    area->setProperty(kProperty, true);
}

}  // namespace DragScroll

}  // namespace km
