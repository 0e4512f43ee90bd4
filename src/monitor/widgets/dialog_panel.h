#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace km {

// The surface of an alert-style dialog: a title, the content and a row of actions at the end,
// on a rounded panel between 280 and 560 wide.
class DialogPanel : public QFrame {
    Q_OBJECT
  public:
    explicit DialogPanel(const QString& title, Qt::Alignment titleAlignment = Qt::AlignLeft,
                         QWidget* parent = nullptr);

    QLabel* title() const { return _title; }
    // Adds a view to the content, below the title; the panel takes ownership.
    void addContent(QWidget* content);
    // Adds an action at the end of the actions row.
    void addAction(QWidget* action);

  private:
    QLabel* _title;
    QVBoxLayout* _content;
    QHBoxLayout* _actions;
};

}  // namespace km
