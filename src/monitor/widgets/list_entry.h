#pragma once

#include <functional>

#include <QFrame>

class QLabel;

namespace km {

// A touchable list entry: a leading view, a label (ending in "…" when it does not fit) and the
// action that a tap runs. The entry's accessible name is its label.
class ListEntry : public QFrame {
    Q_OBJECT
  public:
    ListEntry(const QString& objectName, QWidget* leading, const QString& label, const QFont& font,
              std::function<void()> onTap, QWidget* parent = nullptr);

    QLabel* label() const { return _label; }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QLabel* _label;
    std::function<void()> _onTap;
};

}  // namespace km
