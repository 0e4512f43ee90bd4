#pragma once

#include <QLabel>

#include "text_lines.h"

namespace km {

// A plain text on one line that ends in "…" where the width it is given is too narrow for it; it
// asks for the width of the whole text and takes any. With a least pixel size, a text too wide is
// first drawn smaller, down to that size, and cut only where it does not fit even then: a table's
// number further on in its name still shows. A text from outside is cut to what the line can show
// before it is laid out, and the line is kept until the text, the font or the width changes.
class ElidedLine : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLine(const QString& text = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // 0, the default: the text is cut at the label's font.
    void setLeastPixelSize(int pixelSize);
    // The font and the text as shown at the label's width.
    QFont shownFont() const;
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const TextLines::Laid& laid() const;

    TextLines _line{TextShape{.maxLines = 1, .wraps = false}};
};

}  // namespace km
