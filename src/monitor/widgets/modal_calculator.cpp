/*
 * Wraps a CalculatorWidget in a view of fixed width for a dialog. The constructor lays out the
 * keypad alone, setTarget can later put a title above it, and each resize cuts the view to its
 * rounded outline again.
 */
#include "modal_calculator.h"

#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

#include "monitor/dialog_route.h"
#include "monitor/theme.h"
#include "monitor/widgets/target_title.h"

namespace km {

ModalCalculator::ModalCalculator(DialogRoute& route, std::int64_t value, CalculatorType type,
                                 std::optional<QString> suffix, CalculatorSettings settings, QWidget* parent)
    : QWidget(parent) {
    const QScreen* screen = route.screen();
    // Integer division: a screen 1920 wide gives 384. The width is fixed here, so setTarget can
    // rely on width() before the view is shown.
    setFixedWidth(screen ? screen->geometry().width() / 5 : 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _calculator =
        new CalculatorWidget(&route, value, type, std::move(suffix), Theme::grey300(), settings, this);
    layout->addWidget(_calculator);
}

void ModalCalculator::setTarget(const QStringList& parts) {
    if (_target || parts.isEmpty()) return;
    // Within the rounded corners, on the keypad's grey.
    constexpr int kMargin = kCornerRadius / 2;
    setAutoFillBackground(true);
    QPalette shade = palette();
    shade.setColor(QPalette::Window, Theme::grey300());
    setPalette(shade);
    _target = new TargetTitle(parts, width() - 2 * kMargin, Theme::titleMedium(), this);
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The indexes depend on this order: margin at 0, title at 1, gap at 2, which moves the keypad
    // to 3.
    column->insertSpacing(0, kMargin);
    column->insertWidget(1, _target, 0, Qt::AlignHCenter);
    column->insertSpacing(2, 8);
}

void ModalCalculator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

}  // namespace km
