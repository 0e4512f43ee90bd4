#pragma once

#include <QLabel>
#include <QStringList>

namespace km {

// A plain text on as many lines as it needs at its width: it wraps at word boundaries and breaks a
// word that does not fit the width anywhere, so that every character shows whatever the text (a
// long name, a note without blanks). Nothing is ever cut; the label is as narrow as its widest
// character.
class WrappedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit WrappedLabel(const QString& text, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The lines the text takes at the width, in order.
    QStringList lines(int width) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The text as laid out, with a paragraph break as a line break.
    QString laidOutText() const;
    // The height of the text at the width; the last answer is kept, asked again and again by layouts.
    mutable QString _measuredText;
    mutable QFont _measuredFont;
    mutable int _measuredWidth = -1;
    mutable int _measuredHeight = 0;
};

}  // namespace km
