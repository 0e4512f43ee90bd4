#pragma once

#include <functional>

#include <QPushButton>

namespace km {

// A dialog button: filled for a confirming label ("ok", "sì", "conferma", "salva", "si" in any
// letter case), outlined otherwise. Pressing it runs the given action.
class CustomTextButton : public QPushButton {
    Q_OBJECT
  public:
    CustomTextButton(std::function<void()> action, const QString& label, QWidget* parent = nullptr);

    static bool isConfirmingLabel(const QString& label);
    bool isFilled() const { return _filled; }

  public slots:
    void onPressed();

  private:
    std::function<void()> _action;
    bool _filled;
};

}  // namespace km
