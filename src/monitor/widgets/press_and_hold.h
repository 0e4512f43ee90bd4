#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

namespace km {

// Tells a touch from a long press on a view: a press held for `holdMs` emits held at once and
// the release that follows taps nothing; a shorter press emits tapped on its release inside the
// view. The view's own mouse handling goes on as before.
class PressAndHold : public QObject {
    Q_OBJECT
  public:
    explicit PressAndHold(QWidget* view, int holdMs = 500);

    QTimer& holdTimer() { return _timer; }

  signals:
    void tapped();
    void held();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* _view;
    QTimer _timer;
    bool _pressed = false;
};

}  // namespace km
