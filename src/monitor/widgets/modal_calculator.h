#pragma once

#include <cstdint>
#include <optional>

#include <QStringList>
#include <QWidget>

#include "calculator_widget.h"

namespace km {

class DialogRoute;
class TargetTitle;

// The keypad as a dialog's content: one fifth of the screen wide, on light grey, clipped to the
// dialog's rounded shape. Open it with Functions::showCustomDialog; the route gives the keypad's
// result (see CalculatorWidget), or none when the dialog is dismissed.
class ModalCalculator : public QWidget {
    Q_OBJECT
  public:
    ModalCalculator(DialogRoute& route, std::int64_t value, CalculatorType type,
                    std::optional<QString> suffix = std::nullopt,
                    CalculatorSettings settings = CalculatorSettings::current(), QWidget* parent = nullptr);

    CalculatorWidget* calculator() const { return _calculator; }
    // Names what the keypad acts on (see targetParts) in a title above its display, once; none
    // without.
    void setTarget(const QStringList& parts);
    TargetTitle* target() const { return _target; }

    static constexpr int kCornerRadius = 28;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    CalculatorWidget* _calculator;
    TargetTitle* _target = nullptr;
};

}  // namespace km
