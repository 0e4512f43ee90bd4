#pragma once

#include <QScrollBar>

class QAbstractScrollArea;

namespace km {

// A list's vertical scroll bar that stands, while the list overflows, over the right edge of the
// view rather than beside it: the list keeps the area's whole width whether the bar shows or not,
// so that no text in it wraps otherwise when the bar comes or goes. The bar is its handle alone,
// drawn with plain fills: a finger drags the handle, and a touch anywhere else along the edge
// reaches the row under it.
class OverlayScrollBar : public QScrollBar {
    Q_OBJECT
  public:
    static constexpr int kWidth = 8;

    // Gives the area such a bar in place of its own vertical one; before the area's bar is followed.
    static OverlayScrollBar* install(QAbstractScrollArea* area);

    // Where the handle stands in the bar.
    QRect handle() const;

  protected:
    void sliderChange(SliderChange change) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    OverlayScrollBar();
    void _keepToHandle();
};

}  // namespace km
