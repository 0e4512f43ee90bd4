#pragma once

#include <QTimer>
#include <QWidget>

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

// A progress indicator centred in a view of its own.
QWidget* centredProgressIndicator();

}  // namespace km
