#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

class QPainter;
class QTextLayout;

namespace km {

// How a text takes its place: on how many lines in all, wrapped or each paragraph on a line of
// its own, and how small its font may be drawn before a word breaks or a line is cut.
struct TextShape {
    int maxLines = 1;
    // Wrapped at word boundaries, a word wider than the whole line anywhere; else each paragraph on
    // one line, cut with "…" where it is too long.
    bool wraps = true;
    // Above 0: a text whose words (or, unwrapped, whose paragraphs) are too wide for the line is
    // first drawn smaller, down to that size, and only then broken or cut.
    int leastPixelSize = 0;
    bool operator==(const TextShape&) const = default;
};

// The lines that a text from outside takes at a width, as the text views draw them. The text is
// first cut to what its lines can show (boundedText), then laid out: each paragraph on its lines,
// the last line shown ending in "…" where the text goes on past it. A layout is kept until the
// text, the font, the shape or the width changes, so that a view draws again what it laid out; the
// last widths asked are kept, as a layout asks a view for its height at more than one.
class TextLines {
  public:
    struct Laid {
        // The font the lines are drawn in: the one given, or smaller.
        QFont font;
        // The lines as shown, in order.
        QStringList lines;
        int height = 0;
        // Some of the text does not show.
        bool cut = false;
        // One layout for each line, aligned in the width as asked.
        std::vector<std::unique_ptr<QTextLayout>> layouts;

        Laid();
        Laid(Laid&&) noexcept;
        Laid& operator=(Laid&&) noexcept;
        ~Laid();
        // Draws the lines inside the area, as wide as the width they were laid out at; the block of
        // them aligned in it as given, at its top, centre or bottom.
        void draw(QPainter& painter, const QRect& area, Qt::Alignment vertical) const;
    };

    explicit TextLines(TextShape shape = {});
    ~TextLines();

    const TextShape& shape() const { return _shape; }
    void setShape(const TextShape& shape);

    // The lines at the width, each aligned in it as given (left, right or centre), as a label
    // draws its text.
    const Laid& at(const QString& text, const QFont& font, int width,
                   Qt::Alignment horizontal = Qt::AlignLeft) const;
    // The text as it is laid out: cut to the lines of the shape, a line break between paragraphs.
    const QString& shown(const QString& text, const QFont& font) const;
    // Whether the widest piece that no line may break (a word, or a paragraph unwrapped) fits the
    // width in the least size the shape allows: the text then shows with no word broken or cut.
    bool piecesFit(const QString& text, const QFont& font, int width) const;
    // The width of the widest paragraph of the shown text on one line, in the font given, and the
    // height of the lines at that width.
    qreal naturalWidth(const QString& text, const QFont& font) const;
    int naturalHeight(const QString& text, const QFont& font) const;

  private:
    // What does not depend on the width.
    struct Measured {
        QString text;
        QFont font;
        QString shown;
        // The shown text leaves some of the text out.
        bool cut = false;
        QStringList paragraphs;
        // The advance of the widest piece that no line may break (a word, or a paragraph
        // unwrapped) in the font at each size from its own down to the least; measured when first
        // asked.
        std::vector<std::pair<QFont, int>> widest;
        std::optional<qreal> naturalWidth;
    };
    struct Entry {
        int width = -1;
        Qt::Alignment alignment;
        // When it was last asked for: the one asked the longest ago is laid out anew.
        std::uint64_t used = 0;
        Laid laid;
    };

    const Measured& measured(const QString& text, const QFont& font) const;
    // The advance of the widest piece at each size, from the font's own down to the least; only
    // the font's own without a least size.
    const std::vector<std::pair<QFont, int>>& widest(const Measured& measured) const;
    Laid layOut(const Measured& measured, int width, Qt::Alignment horizontal) const;

    TextShape _shape;
    mutable std::optional<Measured> _measured;
    // A layout settles a view at a few widths in turn: its hint, its least, the one it gives it.
    mutable std::array<Entry, 4> _entries;
    mutable std::uint64_t _uses = 0;
};

}  // namespace km
