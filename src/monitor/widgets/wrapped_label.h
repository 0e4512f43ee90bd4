#pragma once

#include <QLabel>
#include <QStringList>

#include "text_lines.h"

namespace km {

// A plain text on as many lines as it needs at its width, up to its most lines: it wraps at word
// boundaries and breaks a word wider than the whole line anywhere, so that every character of a
// long name or a note without blanks shows. Past its most lines (kMaxLines unless set) the text is
// cut, its last line shown ending in "…"; a text from outside is cut to what those lines can show
// before it is laid out, and the layout is kept until the text, the font or the width changes.
// With a least pixel size, a word too wide for the line is first drawn smaller, down to that size,
// before any word breaks. The label is as narrow as its widest character.
class WrappedLabel : public QLabel {
    Q_OBJECT
  public:
    static constexpr int kMaxLines = 24;

    explicit WrappedLabel(const QString& text, QWidget* parent = nullptr);

    // The most lines, whether they wrap (else each paragraph takes one line, cut where too long)
    // and the least pixel size (0: the label's font).
    void setShape(const TextShape& shape);
    const TextShape& shape() const { return _lines.shape(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The lines the text takes at the width of its contents, in order, and their font.
    QStringList lines(int width) const;
    QFont shownFont(int width) const;
    // Whether some of the text does not show at that width.
    bool isCut(int width) const;
    // Whether every word shows whole at the width of its contents, in the least size the shape
    // allows.
    bool keepsWordsWhole(int width) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const TextLines::Laid& laidAt(int width) const;

    TextLines _lines{TextShape{.maxLines = kMaxLines}};
};

}  // namespace km
