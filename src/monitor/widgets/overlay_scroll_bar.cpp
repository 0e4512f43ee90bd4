#include "overlay_scroll_bar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSlider>

#include "monitor/theme.h"

namespace km {

namespace {

// Plain fills: the platform style draws its bars with gradients, which cost more to paint than the
// rest of a column.
class OverlayBarStyle : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        // The area lays its view under the bar by as much as the bar overlaps it: all of it.
        if (metric == PM_ScrollBarExtent || metric == PM_ScrollView_ScrollBarOverlap)
            return OverlayScrollBar::kWidth;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        if (control != CC_ScrollBar) return QProxyStyle::drawComplexControl(control, option, painter, widget);
        const QRect handle =
            subControlRect(control, option, SC_ScrollBarSlider, widget).adjusted(1, 1, -1, -1);
        if (handle.isEmpty()) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::outline());
        painter->drawRoundedRect(handle, 3, 3);
        painter->restore();
    }
};

QStyle* overlayBarStyle() {
    // Owned by the application, so that it outlives every bar and goes with it.
    static QStyle* const style = [] {
        auto* s = new OverlayBarStyle;
        s->setParent(qApp);
        return s;
    }();
    return style;
}

}  // namespace

OverlayScrollBar::OverlayScrollBar() : QScrollBar(Qt::Vertical) {
    setStyle(overlayBarStyle());
}

OverlayScrollBar* OverlayScrollBar::install(QAbstractScrollArea* area) {
    auto* bar = new OverlayScrollBar;
    area->setVerticalScrollBar(bar);
    bar->_keepToHandle();
    return bar;
}

QRect OverlayScrollBar::handle() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void OverlayScrollBar::sliderChange(SliderChange change) {
    QScrollBar::sliderChange(change);
    _keepToHandle();
}

void OverlayScrollBar::resizeEvent(QResizeEvent* event) {
    QScrollBar::resizeEvent(event);
    _keepToHandle();
}

void OverlayScrollBar::moveEvent(QMoveEvent* event) {
    QScrollBar::moveEvent(event);
    _keepToHandle();
}

void OverlayScrollBar::_keepToHandle() {
    // The area holds its bar in a holder of the bar's size; a touch outside the handle passes through
    // both to the view under them. An empty region would lift the mask: a handle has a pixel at least.
    const QRect shown = handle().isEmpty() ? QRect(0, 0, 1, 1) : handle();
    setMask(shown);
    QWidget* holder = parentWidget();
    if (holder && !qobject_cast<QAbstractScrollArea*>(holder)) holder->setMask(shown.translated(pos()));
}

}  // namespace km
