#include "drag_scroll.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

#include "monitor/widgets/touch_guard.h"

namespace km {

namespace {

constexpr char kProperty[] = "kmDragScroll";

// Set while a finger's drag moves a scroll bar: that move is the finger's.
bool fingerMoving = false;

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
            case QEvent::Hide:
                if (_down && watched == _pressed.data()) holdFinger();
                return false;
            default:
                return false;
        }
    }

  private:
    bool press(QWidget* widget, QMouseEvent* event) {
        // A press that no widget takes travels up through the parents of the widget touched, passing
        // this filter at each step: the first widget it reached is the one touched.
        if (_down && event->timestamp() == _pressTime && event->globalPosition() == _pressAt) return _void;
        _down = true;
        _pressTime = event->timestamp();
        _pressAt = event->globalPosition();
        _dragging = false;
        _void = false;
        _key.clear();
        letFingerGo();
        _areas.clear();
        _area = nullptr;
        // A scroll bar's own handle keeps its drag.
        if (event->button() != Qt::LeftButton || qobject_cast<QScrollBar*>(widget)) return false;
        // A press that is to do nothing never reaches the widget; it may still become a drag.
        _void = TouchGuard::refusesPress(widget, _pressTime, &_key);
        // The areas it may drag, innermost first, kept apart from the widget: the widget may go
        // while the finger is down (its view drawn anew) and the drag goes on.
        for (QWidget* w = widget; w; w = w->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w);
                area && area->property(kProperty).toBool())
                _areas.emplace_back(area);
        if (!_areas.empty()) {
            _pressed = widget;
            _window = widget->window();
            _start = event->globalPosition().toPoint();
            _pressedGoes = connect(widget, &QObject::destroyed, this, [this] {
                if (_down) holdFinger();
            });
        }
        return _void;
    }

    bool move(QMouseEvent* event) {
        if (_areas.empty()) return false;
        if (!(event->buttons() & Qt::LeftButton)) {
            letFingerGo();  // lifted where no release was told
            return false;
        }
        const QPoint delta = event->globalPosition().toPoint() - _start;
        if (!_dragging) {
            if (delta.manhattanLength() < DragScroll::kThreshold) return false;
            const bool horizontal = std::abs(delta.x()) >= std::abs(delta.y());
            _area = areaFor(horizontal);
            if (!_area) {
                _areas.clear();  // nothing to scroll that way: the press stays the widget's
                return false;
            }
            _horizontal = horizontal;
            _bar = horizontal ? _area->horizontalScrollBar() : _area->verticalScrollBar();
            _startValue = _bar->value();
            _dragging = true;
            if (!_void) cancelPress();
        }
        if (!_area || !_bar) return true;
        fingerMoving = true;
        _bar->setValue(_startValue - (_horizontal ? delta.x() : delta.y()));
        fingerMoving = false;
        return true;
    }

    bool release(QMouseEvent*) {
        _down = false;
        const bool dragging = _dragging;
        const bool refused = _void;
        if (!dragging && !refused) TouchGuard::touched(_key, _pressTime);
        _dragging = false;
        _void = false;
        letFingerGo();
        _areas.clear();
        _area = nullptr;
        return dragging || refused;
    }

    // The widget under the finger goes (it is drawn anew) while the finger is down: the toolkit
    // would drop the rest of the finger's input, so the window takes it until the finger lifts.
    void holdFinger() {
        if (_holder || !_window) return;
        _holder = _window;
        _holder->grabMouse();
    }
    void letFingerGo() {
        if (_holder) _holder->releaseMouse();
        _holder = nullptr;
        disconnect(_pressedGoes);
        _pressed = nullptr;
    }

    // The innermost enabled area still there that can scroll in the direction.
    QAbstractScrollArea* areaFor(bool horizontal) const {
        for (const QPointer<QAbstractScrollArea>& area : _areas) {
            if (!area) continue;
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
    QMetaObject::Connection _pressedGoes;
    // The window the press is on, and the same while it holds the finger's input.
    QPointer<QWidget> _window;
    QPointer<QWidget> _holder;
    std::vector<QPointer<QAbstractScrollArea>> _areas;
    QPointer<QAbstractScrollArea> _area;
    QPointer<QScrollBar> _bar;
    QPoint _start;
    int _startValue = 0;
    // The press under way, by which its copies on the way up are known.
    bool _down = false;
    quint64 _pressTime = 0;
    QPointF _pressAt;
    // What the press landed on, and whether it is to do nothing.
    QString _key;
    bool _void = false;
    bool _horizontal = true;
    bool _dragging = false;
    bool _replaying = false;
};

// Tells the touch guard how far a finger (a drag, or the scroll bar's handle) moved the area's content.
void followFinger(QAbstractScrollArea* area, QScrollBar* bar, bool horizontal) {
    auto last = std::make_shared<int>(bar->value());
    QObject::connect(bar, &QScrollBar::valueChanged, area, [area, bar, horizontal, last](int value) {
        const int moved = value - *last;
        *last = value;
        if (moved != 0 && (fingerMoving || bar->isSliderDown()))
            TouchGuard::fingerScrolled(area, horizontal ? QPoint(moved, 0) : QPoint(0, moved));
    });
}

}  // namespace

namespace DragScroll {

void enable(QAbstractScrollArea* area) {
    static QPointer<DragFilter> filter;
    if (!filter) {
        filter = new DragFilter(qApp);
        qApp->installEventFilter(filter);
    }
    if (area->property(kProperty).toBool()) return;
    area->setProperty(kProperty, true);
    followFinger(area, area->horizontalScrollBar(), true);
    followFinger(area, area->verticalScrollBar(), false);
}

}  // namespace DragScroll

}  // namespace km
