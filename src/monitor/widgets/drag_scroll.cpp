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
        // The window hands each event to the widget under the finger, where the drag is told.
        if (_replaying || !watched->isWidgetType()) return false;
        switch (event->type()) {
            // A second press soon after the first comes as a double click.
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                return press(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
            case QEvent::MouseMove:
                return move(static_cast<QMouseEvent*>(event));
            case QEvent::MouseButtonRelease:
                return release(static_cast<QMouseEvent*>(event));
            default:
                return false;
        }
    }

  private:
    bool press(QWidget* widget, QMouseEvent* event) {
        // A press that no widget takes travels up through the parents of the widget touched, passing
        // this filter at each step: the first widget it reached is the one touched.
        if (_down && event->timestamp() == _pressTime && event->globalPosition() == _pressAt) return false;
        _down = true;
        _pressTime = event->timestamp();
        _pressAt = event->globalPosition();
        _dragging = false;
        _pressed = nullptr;
        _area = nullptr;
        // A scroll bar's own handle keeps its drag.
        if (event->button() != Qt::LeftButton || qobject_cast<QScrollBar*>(widget)) return false;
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
        _down = false;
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
    // The press under way, by which its copies on the way up are known.
    bool _down = false;
    quint64 _pressTime = 0;
    QPointF _pressAt;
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
