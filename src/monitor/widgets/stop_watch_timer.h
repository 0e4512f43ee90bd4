#pragma once

#include <chrono>
#include <optional>

#include <QTimer>
#include <QWidget>

#include "foundation/date_time.h"
#include "monitor/theme.h"

class QLabel;

namespace km {

// A running stopwatch: the time since the start ("mm:ss") and, with a target, " / " and the
// target beside it, both in the given style. It reads the clock once, when it is made, and then
// adds one second per tick; a new start time needs a new stopwatch.
class StopWatchTimer : public QWidget {
    Q_OBJECT
  public:
    StopWatchTimer(std::optional<DateTime> startTime, std::optional<std::chrono::seconds> target,
                   const TextStyle& style, QWidget* parent = nullptr);

    std::chrono::microseconds duration() const { return _duration; }
    // What the stopwatch shows: the elapsed time, then " / " and the target when there is one.
    QString text() const;
    // The time between ticks (one second; tests shorten it).
    void setTickInterval(std::chrono::milliseconds interval) { _timer.setInterval(interval); }

    // Total whole minutes, ":" and the remaining whole seconds, each at least two digits: 65 s
    // read "01:05", 125 min 7 s "125:07"; a negative time reads "00:00".
    static QString getText(std::chrono::microseconds duration);

  private:
    void _tick();

    std::chrono::microseconds _duration{0};
    QTimer _timer;
    QLabel* _elapsed;
    QLabel* _target = nullptr;
};

}  // namespace km
