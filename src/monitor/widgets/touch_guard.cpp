/*
 * Decides whether a press may act on the view under the finger, from where marked views stood and
 * which keys were touched lately. The TouchGuard functions pass on to one TouchWatch, which
 * filters the application's events. Moves, resizes, shows and hides arm a timer, and once the
 * screen is quiet look() records where each visible key stands and since when. refusesPress()
 * compares the live place with that record; callers report accepted touches through touched() and
 * finger scrolling through fingerScrolled(), which later presses are judged by.
 */
#include "touch_guard.h"

#include <limits>
#include <optional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

namespace km {

namespace {

// Half the minimum, because `now - since` would overflow from the minimum itself with a clock at
// zero or above.
constexpr std::int64_t kPlacedLongAgo = std::numeric_limits<std::int64_t>::min() / 2;
// The touches remembered for the same-touch rule; the oldest goes first.
constexpr std::size_t kRememberedTouches = 32;

std::int64_t touchClockMs() {
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

std::int64_t guardNow() {
    const auto& clock = TouchGuard::settings().clock;
    return clock ? clock() : touchClockMs();
}

// Where a marked thing stands: its rect on the screen less what fingers scrolled the areas around
// it by, which stays the same while only a finger moves it; and since when it stands there.
struct PlacedTarget {
    QRect held;
    std::int64_t since = kPlacedLongAgo;
};

struct PastTouch {
    QString key;
    std::uint64_t timestamp;
};

// The marked views, the areas fingers scrolled, and where each marked thing stood at the last look.
// It looks again once the screen has settled after anything moved.
class TouchWatch : public QObject {
  public:
    TouchWatch() : QObject(qApp) {
        _settle.setSingleShot(true);
        connect(&_settle, &QTimer::timeout, this, [this] { settled(); });
        qApp->installEventFilter(this);
    }

    void mark(QWidget* view, const QString& key) {
        if (!_marked.contains(view))
            connect(view, &QObject::destroyed, this, [this](QObject* gone) { _marked.remove(gone); });
        _marked.insert(view, key);
        changed();
    }

    const QWidget* targetAt(const QWidget* widget) const {
        for (const QWidget* w = widget; w; w = w->parentWidget())
            if (_marked.contains(w)) return w;
        return nullptr;
    }
    QString keyOf(const QWidget* target) const { return _marked.value(target); }

    // The touch rule comes first and needs no geometry: with sameTouchMs 400, a touch at 1000
    // refuses its key at 1399 and lets 1400 through. The move rule passes over a target that is
    // not visible.
    bool refuses(const QWidget* target, std::uint64_t timestamp) const {
        const QString key = keyOf(target);
        const TouchGuard::Settings& s = TouchGuard::settings();
        for (const PastTouch& t : _touches)
            if (t.key == key && timestamp >= t.timestamp &&
                timestamp - t.timestamp < std::uint64_t(s.sameTouchMs))
                return true;
        if (s.movedMs <= 0) return false;
        const std::optional<QRect> held = heldRect(target);
        if (!held) return false;
        const auto placed = _placed.constFind(key);
        // Moved, or come where another stood, since the last look: just now.
        if (placed == _placed.cend()) return stoodThere(*held, key);
        // Only the corner counts, so a view that grows in place has not moved. A differing corner
        // is a move look() has not recorded yet.
        if (placed->held.topLeft() != held->topLeft()) return true;
        return guardNow() - placed->since < s.movedMs;
    }

    void touched(const QString& key, std::uint64_t timestamp) {
        if (_touches.size() >= kRememberedTouches) _touches.erase(_touches.begin());
        _touches.push_back({key, timestamp});
    }

    // The sum stays as long as the area lives: the recorded places include it, so clearing it
    // would look like a move of everything inside.
    void fingerScrolled(const QWidget* area, QPoint delta) {
        auto shift = _shifts.find(area);
        if (shift == _shifts.end()) {
            shift = _shifts.insert(area, {});
            connect(area, &QObject::destroyed, this, [this](QObject* gone) { _shifts.remove(gone); });
        }
        *shift += delta;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                // Any widget counts, marked or not: when a parent moves, its children stand
                // elsewhere but get no Move event of their own.
                if (!_marked.isEmpty() && watched->isWidgetType()) changed();
                break;
            default:
                break;
        }
        return false;
    }

  private:
    // Something moved: look once the screen has settled.
    void changed() {
        _lastChange = touchClockMs();
        // A running timer is left alone and settled() waits out the rest: with settleMs 40 and
        // changes at 0 and 30, it fires at 40, finds 10 ms of quiet, and looks at 70.
        if (!_settle.isActive()) _settle.start(TouchGuard::settings().settleMs);
    }

    void settled() {
        const std::int64_t quiet = touchClockMs() - _lastChange;
        const int settleMs = TouchGuard::settings().settleMs;
        if (quiet < settleMs) {
            _settle.start(int(settleMs - quiet));
            return;
        }
        look();
    }

    // Adds up the positions below the window and maps the sum to the screen. A finger scroll that
    // raises the bar by 30 takes a row from y 200 to 170 while the area's sum gains 30, so the
    // result stays 200.
    std::optional<QRect> heldRect(const QWidget* view) const {
        QPoint at;
        QPoint scrolled;
        const QWidget* w = view;
        for (; w && !w->isWindow(); w = w->parentWidget()) {
            at += w->pos();
            if (const auto shift = _shifts.constFind(w); shift != _shifts.cend()) scrolled += *shift;
        }
        if (!w || !view->isVisible()) return std::nullopt;
        return QRect(w->mapToGlobal(at) + scrolled, view->size());
    }

    bool stoodThere(const QRect& held, const QString& key) const {
        for (auto it = _placed.cbegin(); it != _placed.cend(); ++it)
            if (it.key() != key && it->held.intersects(held)) return true;
        return false;
    }

    // Compares with the previous look throughout: _placed is replaced only at the end, so a
    // newcomer still finds what has just gone. On the first look nothing stood before, and things
    // keep kPlacedLongAgo.
    void look() {
        const std::int64_t t = guardNow();
        QHash<QString, PlacedTarget> next;
        next.reserve(_marked.size());
        for (auto it = _marked.cbegin(); it != _marked.cend(); ++it) {
            if (next.contains(it.value())) continue;
            const std::optional<QRect> held = heldRect(static_cast<const QWidget*>(it.key()));
            if (!held) continue;
            PlacedTarget placed{*held};
            if (const auto before = _placed.constFind(it.value()); before != _placed.cend())
                placed.since = before->held.topLeft() == held->topLeft() ? before->since : t;
            else if (stoodThere(*held, it.value()))
                placed.since = t;
            next.insert(it.value(), placed);
        }
        _placed = std::move(next);
    }

    QHash<const QObject*, QString> _marked;
    QHash<const QObject*, QPoint> _shifts;
    QHash<QString, PlacedTarget> _placed;
    std::vector<PastTouch> _touches;
    QTimer _settle;
    std::int64_t _lastChange = 0;
};

TouchWatch& touchWatch() {
    // The watch is a child of qApp and goes with it; the pointer then turns null, and the next
    // call builds another.
    static QPointer<TouchWatch> instance;
    if (!instance) instance = new TouchWatch;
    return *instance;
}

}  // namespace

namespace TouchGuard {

Settings& settings() {
    static Settings s;
    return s;
}

void mark(QWidget* view, const QString& key) {
    touchWatch().mark(view, key);
}

void markNew(QWidget* view) {
    // A fresh number means no remembered touch has this key; a bounce is refused by the move rule,
    // when the view overlaps another key's recorded place.
    static std::uint64_t opened = 0;
    touchWatch().mark(view, QStringLiteral("opened:%1").arg(++opened));
}

QString keyAt(const QWidget* widget) {
    const QWidget* target = touchWatch().targetAt(widget);
    return target ? touchWatch().keyOf(target) : QString();
}

bool refusesPress(const QWidget* pressed, std::uint64_t timestamp, QString* key) {
    TouchWatch& watch = touchWatch();
    const QWidget* target = watch.targetAt(pressed);
    if (key) *key = target ? watch.keyOf(target) : QString();
    return target && watch.refuses(target, timestamp);
}

void touched(const QString& key, std::uint64_t timestamp) {
    if (!key.isEmpty()) touchWatch().touched(key, timestamp);
}

void fingerScrolled(const QWidget* area, QPoint delta) {
    touchWatch().fingerScrolled(area, delta);
}

}  // namespace TouchGuard

}  // namespace km
