#include "bounded_text.h"

#include <algorithm>

#include <QTextBoundaryFinder>

namespace km {

bool isLineBreak(QStringView character) {
    return character.contains(QLatin1Char('\n')) || character == QChar(QChar::LineSeparator) ||
           character == QChar(QChar::ParagraphSeparator);
}

QString boundedText(const QString& text, int maxLines, int maxCharacters) {
    maxLines = std::max(1, maxLines);
    maxCharacters = std::max(1, maxCharacters);
    const qsizetype maxUnits = qsizetype(maxCharacters) * 2;
    // A text too short to break any bound, the dishes and tables of every day, is not walked.
    if (text.size() <= std::min<qsizetype>(kCharacterUnits, maxCharacters) &&
        text.count(QLatin1Char('\n')) < maxLines && !text.contains(QChar(QChar::LineSeparator)) &&
        !text.contains(QChar(QChar::ParagraphSeparator)))
        return text;
    // The characters are looked for in the part of the text that can be kept, and a character
    // more: the rest of a long text is never read.
    const qsizetype window = std::min(text.size(), maxUnits + kCharacterUnits + 1);
    const QStringView part = QStringView(text).left(window);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part);
    QString kept;
    int characters = 0, lines = 1;
    qsizetype start = 0;
    bool cut = false;
    for (qsizetype end = finder.toNextBoundary(); end > start; end = finder.toNextBoundary()) {
        const QStringView character = part.mid(start, end - start);
        // Where the part ends before the text, its last character may go on past it.
        const bool endUnknown = end == window && window < text.size();
        if (isLineBreak(character) && ++lines > maxLines) {
            cut = true;
            break;
        }
        const qsizetype units = std::min<qsizetype>(character.size(), kCharacterUnits);
        if (characters == maxCharacters || kept.size() + units > maxUnits) {
            cut = true;
            break;
        }
        if (character.size() <= kCharacterUnits) {
            kept += character;
        } else {
            // A letter under a run of marks keeps its first ones, never half of a surrogate pair.
            qsizetype first = kCharacterUnits;
            if (character[first - 1].isHighSurrogate()) --first;
            kept += character.left(first);
        }
        ++characters;
        start = end;
        if (endUnknown) {
            cut = true;
            break;
        }
    }
    if (!cut && start == text.size() && kept.size() == text.size()) return text;
    if (!cut && start < text.size()) cut = true;
    return cut ? kept + QChar(0x2026) : kept;
}

}  // namespace km
