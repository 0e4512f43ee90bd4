#pragma once

#include <QAbstractButton>

namespace km {

// The round button that switches the display mode: two vertical arrows ("swap_vert") or two
// horizontal ones ("swap_horiz"), drawn on the theme's primary colour, without elevation.
class SwapButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit SwapButton(QWidget* parent = nullptr);

    bool vertical() const { return _vertical; }
    void setVertical(bool vertical);
    // "swap_vert" or "swap_horiz".
    QString iconName() const;

    QSize sizeHint() const override { return {56, 56}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    bool _vertical = true;
};

}  // namespace km
