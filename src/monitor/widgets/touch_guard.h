#pragma once

#include <cstdint>
#include <functional>

#include <QPoint>
#include <QString>

class QWidget;

namespace km {

// Keeps a cook's touch on what the finger went down on. A view that a touch acts on (a row, a
// course, an order's header, a dish tile or card) is marked with a key naming what it shows; the
// views built anew for the same thing carry the same key. A press on a marked view, or on anything
// inside it, does nothing when
//  - the same thing took a touch less than `sameTouchMs` before, by the input's own times: a finger
//    that bounces or taps twice takes one step;
//  - it moved on the screen less than `movedMs` before, or came to stand where another marked view
//    stood: the finger reached for what was there. What a finger's own drag moves does not count.
// A press that does nothing still starts a drag (DragScroll asks here).
namespace TouchGuard {

struct Settings {
    int sameTouchMs = 400;
    int movedMs = 500;
    // Where things stand is looked at once nothing has moved for this long (the layouts of a change
    // take a few passes); a press meanwhile finds what moved since the last look.
    int settleMs = 40;
    // The time moves are told by, in milliseconds of a steady clock (tests set it).
    std::function<std::int64_t()> clock;
};
// The settings in force; tests change them and put them back.
Settings& settings();

// Marks the view as showing the thing `key` names.
void mark(QWidget* view, const QString& key);
// Marks a view that opens under the finger (a dialog a touch opened) as a thing of its own, new
// where others stood: a bounce of the touch that opened it takes nothing in it.
void markNew(QWidget* view);
// The key of the innermost marked view at or around the widget; empty when there is none.
QString keyAt(const QWidget* widget);

// Whether a press at `timestamp` (the input's milliseconds) on `pressed` is to do nothing; `key`
// receives the key of what it landed on.
bool refusesPress(const QWidget* pressed, std::uint64_t timestamp, QString* key);
// A press on what `key` names became a touch.
void touched(const QString& key, std::uint64_t timestamp);
// A finger scrolled the area's content by `delta` (the change of its scroll bars' values).
void fingerScrolled(const QWidget* area, QPoint delta);

}  // namespace TouchGuard

}  // namespace km
