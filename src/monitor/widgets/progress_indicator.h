#pragma once

#include <QColor>
#include <QRectF>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace km {

// An indeterminate circular progress indicator: an arc that turns while the view is shown.
class ProgressIndicator : public QWidget {
    Q_OBJECT
  public:
    explicit ProgressIndicator(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {36, 36}; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

  private:
    QTimer _timer;
    int _angle = 0;
};

// An arc of three quarters of the outline (a circle, or a bar with round ends), `stroke` wide
// inside it, turned by `angle` degrees clockwise from the top.
void paintTurningArc(QPainter& painter, const QRectF& outline, int angle, qreal stroke, const QColor& color);

// A progress indicator centred in a view of its own.
QWidget* centredProgressIndicator();

}  // namespace km
