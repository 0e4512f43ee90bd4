// A finger on a window as the windowing system hands its input on: in the window's own
// coordinates, so that the window picks the widget under the finger and an unaccepted press travels
// up through its parents; the input's times are the test's own.
#pragma once

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace km::test {

class Finger {
  public:
    explicit Finger(QWidget& window) : _top(window) {}

    // The point of a widget, in the window.
    QPoint at(QWidget* widget, QPoint local) const { return widget->mapTo(&_top, local); }

    void drag(QPoint from, QPoint by) {
        down(from);
        // A few steps, as a finger moves: the first ones within the threshold of a touch.
        const QPoint steps[] = {by / 10, by / 4, by / 2, by};
        for (QPoint step : steps) moveTo(from + step);
        up(from + by);
    }
    void tap(QPoint at) { QTest::mouseClick(window(), Qt::LeftButton, {}, at); }
    // A drag in parts: the finger goes down, moves and comes up.
    void down(QPoint at) { QTest::mousePress(window(), Qt::LeftButton, {}, at); }
    void moveTo(QPoint at) { QTest::mouseMove(window(), at); }
    void up(QPoint at) { QTest::mouseRelease(window(), Qt::LeftButton, {}, at); }
    // The next press comes soon after the last, where the platform makes it a double click.
    void soon() { QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 1; }
    // The input's time of the next press, and a time set for it (milliseconds).
    int time() const { return QTest::lastMouseTimestamp + 1; }
    void setTime(int ms) { QTest::lastMouseTimestamp = ms - 1; }

  private:
    // The window once it is shown.
    QWindow* window() const { return _top.windowHandle(); }
    QWidget& _top;
};

}  // namespace km::test
