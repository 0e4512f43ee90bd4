#pragma once

#include <QLabel>

namespace km {

// A plain text on one line that ends in "…" where the width it is given is too narrow for it; it
// asks for the width of the whole text and takes any.
class ElidedLine : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLine(const QString& text = {}, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    // The text as shown at the label's width.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace km
