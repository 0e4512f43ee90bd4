#include "text_lines.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include "bounded_text.h"
#include "fitted_text.h"

namespace km {

namespace {

constexpr QChar kEllipsis(0x2026);

// The paragraphs of a text, split at its line breaks.
QStringList paragraphsOf(const QString& text) {
    QStringList paragraphs;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\n') && c != QChar::LineSeparator && c != QChar::ParagraphSeparator) continue;
        // A carriage return before a line feed belongs to the break.
        const qsizetype end =
            i > start && c == QLatin1Char('\n') && text[i - 1] == QLatin1Char('\r') ? i - 1 : i;
        paragraphs << text.mid(start, end - start);
        start = i + 1;
    }
    paragraphs << text.mid(start);
    return paragraphs;
}

// The widest piece of the paragraphs that no line may split, in the font: a word with what clings
// to it, such as its punctuation, where the lines wrap; else a whole paragraph.
QString widestPiece(const QStringList& paragraphs, const QFont& font, bool wraps) {
    const QFontMetricsF metrics(font);
    QString widest;
    qreal most = -1;
    const auto consider = [&](const QString& piece) {
        const qreal advance = metrics.horizontalAdvance(piece);
        if (advance <= most) return;
        most = advance;
        widest = piece;
    };
    for (const QString& paragraph : paragraphs) {
        if (!wraps) {
            consider(paragraph);
            continue;
        }
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph);
        qsizetype start = 0;
        for (qsizetype end = finder.toNextBoundary(); end > start; end = finder.toNextBoundary()) {
            consider(paragraph.mid(start, end - start).trimmed());
            start = end;
        }
    }
    return widest;
}

// A line of text laid out once, to be drawn again and again: aligned in the width as a label draws
// its text, so that it shows exactly as a label's would.
std::unique_ptr<QTextLayout> lineLayout(const QString& text, const QFont& font, int width,
                                        Qt::Alignment horizontal) {
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option(horizontal);
    option.setWrapMode(QTextOption::ManualWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

}  // namespace

TextLines::Laid::Laid() = default;
TextLines::Laid::Laid(Laid&&) noexcept = default;
TextLines::Laid& TextLines::Laid::operator=(Laid&&) noexcept = default;
TextLines::Laid::~Laid() = default;

void TextLines::Laid::draw(QPainter& painter, const QRect& area, Qt::Alignment vertical) const {
    qreal y = area.top();
    if (vertical & Qt::AlignVCenter)
        y += (area.height() - height) / 2.0;
    else if (vertical & Qt::AlignBottom)
        y += area.height() - height;
    for (const auto& layout : layouts) {
        layout->draw(&painter, QPointF(area.left(), y));
        y += layout->lineAt(0).height();
    }
}

TextLines::TextLines(TextShape shape) : _shape(shape) {}

TextLines::~TextLines() = default;

void TextLines::setShape(const TextShape& shape) {
    if (shape == _shape) return;
    _shape = shape;
    _measured.reset();
}

const TextLines::Measured& TextLines::measured(const QString& text, const QFont& font) const {
    if (_measured && _measured->text == text && _measured->font == font) return *_measured;
    Measured m;
    m.text = text;
    m.font = font;
    const bool oneLine = _shape.maxLines == 1 && !_shape.wraps;
    // On one line, the text's own line breaks read as blanks.
    m.shown = oneLine ? boundedText(text, kCharactersPerLine, kCharactersPerLine)
                      : boundedText(text, _shape.maxLines);
    m.cut = m.shown != text;
    if (oneLine) {
        for (QChar& c : m.shown)
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
                c == QChar::ParagraphSeparator)
                c = QLatin1Char(' ');
    }
    m.paragraphs = paragraphsOf(m.shown);
    _measured = std::move(m);
    for (Entry& e : _entries) e = Entry{};
    return *_measured;
}

const QString& TextLines::shown(const QString& text, const QFont& font) const {
    return measured(text, font).shown;
}

const std::vector<std::pair<QFont, int>>& TextLines::widest(const Measured& m) const {
    // Measured once for the text.
    if (m.widest.empty()) {
        const QString piece = widestPiece(m.paragraphs, m.font, _shape.wraps);
        const int least = _shape.leastPixelSize > 0 ? _shape.leastPixelSize : FittedText::pixelSizeOf(m.font);
        QFont sized = m.font;
        for (int size = FittedText::pixelSizeOf(m.font);; --size) {
            sized.setPixelSize(size);
            _measured->widest.emplace_back(sized, FittedText::advanceOf(piece, sized));
            if (size <= std::max(1, least)) break;
        }
    }
    return m.widest;
}

bool TextLines::piecesFit(const QString& text, const QFont& font, int width) const {
    return widest(measured(text, font)).back().second <= width;
}

qreal TextLines::naturalWidth(const QString& text, const QFont& font) const {
    const Measured& m = measured(text, font);
    if (!m.naturalWidth) {
        const QFontMetricsF metrics(font);
        qreal widest = 0;
        for (const QString& paragraph : m.paragraphs)
            widest = std::max(widest, metrics.horizontalAdvance(paragraph));
        _measured->naturalWidth = widest;
    }
    return *_measured->naturalWidth;
}

const TextLines::Laid& TextLines::at(const QString& text, const QFont& font, int width,
                                     Qt::Alignment horizontal) const {
    const Measured& m = measured(text, font);
    width = std::max(1, width);
    horizontal &= Qt::AlignHorizontal_Mask;
    ++_uses;
    Entry* oldest = &_entries.front();
    for (Entry& e : _entries) {
        if (e.width == width && e.alignment == horizontal) {
            e.used = _uses;
            return e.laid;
        }
        if (e.used < oldest->used) oldest = &e;
    }
    oldest->width = width;
    oldest->alignment = horizontal;
    oldest->used = _uses;
    oldest->laid = layOut(m, width, horizontal);
    return oldest->laid;
}

int TextLines::naturalHeight(const QString& text, const QFont& font) const {
    // Each paragraph on one line, as many as the shape shows.
    const Measured& m = measured(text, font);
    const int lines = int(std::min<qsizetype>(m.paragraphs.size(), std::max(1, _shape.maxLines)));
    return lines * int(std::ceil(QFontMetricsF(font).height()));
}

TextLines::Laid TextLines::layOut(const Measured& m, int width, Qt::Alignment horizontal) const {
    Laid laid;
    laid.font = m.font;
    if (_shape.leastPixelSize > 0) {
        // The largest size, down to the least, at which the widest piece fits the line.
        const auto& sizes = widest(m);
        laid.font = sizes.back().first;
        for (const auto& [font, advance] : sizes)
            if (advance <= width) {
                laid.font = font;
                break;
            }
        // The font as given, where the text fits it, stays as it was given.
        if (sizes.front().second <= width) laid.font = m.font;
    }
    const QFontMetricsF metrics(laid.font);
    laid.cut = m.cut;
    qreal height = 0;
    const auto addLine = [&](const QString& line) {
        laid.lines << line;
        laid.layouts.push_back(lineLayout(line, laid.font, width, horizontal));
        height += laid.layouts.back()->lineAt(0).height();
    };
    const int maxLines = std::max(1, _shape.maxLines);
    for (qsizetype p = 0; p < m.paragraphs.size() && laid.lines.size() < maxLines; ++p) {
        const QString& paragraph = m.paragraphs[p];
        // Where the text goes on past the last line this paragraph may take.
        const qsizetype room = maxLines - laid.lines.size();
        std::vector<std::pair<qsizetype, qsizetype>> spans;
        if (_shape.wraps) {
            QTextLayout layout(paragraph, laid.font);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                spans.emplace_back(line.textStart(), line.textLength());
                if (qsizetype(spans.size()) == room) break;
            }
            layout.endLayout();
        }
        if (spans.empty()) spans.emplace_back(0, paragraph.size());
        const auto& [lastStart, lastLength] = spans.back();
        const bool goesOn = lastStart + lastLength < paragraph.size() ||
                            (qsizetype(spans.size()) == room && p + 1 < m.paragraphs.size());
        for (std::size_t i = 0; i + 1 < spans.size(); ++i)
            addLine(paragraph.mid(spans[i].first, spans[i].second));
        QString last = paragraph.mid(lastStart);
        if (goesOn) last += kEllipsis;
        // Wrapped, the paragraph's own last line fits.
        if (goesOn || (!_shape.wraps && metrics.horizontalAdvance(last) > width)) {
            // The last line this paragraph shows ends in "…" where the text goes on or is too long.
            last = metrics.elidedText(last, Qt::ElideRight, width);
            laid.cut = true;
        }
        addLine(last);
    }
    laid.height = int(std::ceil(height));
    return laid;
}

}  // namespace km
