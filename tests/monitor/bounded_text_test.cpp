/*
 * Checks boundedText by running a table of texts through it with a number of lines and of
 * characters, and comparing the result with the exact text each case expects. Two helpers look at
 * the same result in another way: one splits it into grapheme clusters, the other searches for
 * half a surrogate pair. So each case is held both to its own expected text and to general limits
 * on lines, characters and UTF-16 units.
 */
#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

#include "monitor/widgets/bounded_text.h"

using km::boundedText;

namespace {

// One UTF-16 unit and one character, which is why the size limits checked below allow one more
// than the text itself may take.
const QChar kCut(0x2026);

QString copiesOf(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The characters as a person sees them (grapheme clusters) of the text.
QStringList charactersOf(const QString& text) {
    QStringList characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // Once no boundary is left the finder returns -1, which is not above start, so the loop ends
    // there; an empty text gives an empty list.
    for (qsizetype end = finder.toNextBoundary(); end > start; end = finder.toNextBoundary()) {
        characters << text.mid(start, end - start);
        start = end;
    }
    return characters;
}

bool hasLoneSurrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The end of the text is tested before the neighbour is read, so a high surrogate in last
        // place counts as lone without an index past the end. The next line does the same for a
        // low surrogate in first place.
        if (text[i].isHighSurrogate() && (i + 1 == text.size() || !text[i + 1].isLowSurrogate())) return true;
        if (text[i].isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate())) return true;
    }
    return false;
}

}  // namespace

// A text is cut to its lines and characters at a boundary between characters as a person sees
// them, a cut text ends in "…", and a letter under a run of marks keeps only its first ones.
TEST(BoundedText, ATextKeepsWhatItsPlaceShowsAndNoCharacterIsCutInside) {
    // Four emoji of two units each and three joiners make 11 units that show as one character.
    // Fourteen copies take 154 units; a fifteenth would need 165, over the 160 that 80 characters
    // allow.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    // Two regional indicators, four units, one character. Forty flags fill 160 units exactly, so
    // the units end the text here although only 40 of the 80 characters are used.
    const QString flag = QString::fromUtf8("\U0001F1EE\U0001F1F9");
    // Two units but one character: 40 copies fit a limit of 40 characters because their 80 units
    // are still within twice that limit.
    const QString accented = QStringLiteral("e") + QChar(0x301);
    // A letter under marks outside the basic plane, each a surrogate pair.
    const QString musical = QStringLiteral("a") + copiesOf(QString::fromUtf8("\U0001D167"), 40);
    struct Case {
        const char* name;
        QString text;
        int lines, characters;
        // What is kept, before the "…" when cut.
        QString kept;
        // False does not mean unchanged: a letter that only loses its surplus marks, such as Z
        // under 40 of them, gets no "…".
        bool cut;
    };
    // The pair case shows why the unit limit alone is not enough: with 31 marks kept after a
    // letter, 32 units would hold "a", 15 pairs and half of a sixteenth. The expected text
    // therefore stops one unit earlier, at 31 units.
    const Case cases[] = {
        {"a dish that fits", QStringLiteral("CAPRICCIOSA"), 2, 160, QStringLiteral("CAPRICCIOSA"), false},
        {"an empty text", QString(), 1, 80, QString(), false},
        {"a name on its lines", QStringLiteral("TAVOLO\n12"), 2, 160, QStringLiteral("TAVOLO\n12"), false},
        {"more lines than the place", QStringLiteral("A\nB\r\nC\nD"), 2, 160, QStringLiteral("A\nB"), true},
        {"line and paragraph separators", QStringLiteral("A") + QChar(0x2028) + "B" + QChar(0x2029) + "C", 2,
         160, QStringLiteral("A") + QChar(0x2028) + "B", true},
        {"100,000 line feeds", QString(100000, QLatin1Char('\n')), 3, 240, QStringLiteral("\n\n"), true},
        {"100,000 letters", QString(100000, QLatin1Char('x')), 1, 80, QString(80, QLatin1Char('x')), true},
        {"letters just within", QString(80, QLatin1Char('x')), 1, 80, QString(80, QLatin1Char('x')), false},
        {"a marked letter counts once", copiesOf(accented, 40), 1, 40, copiesOf(accented, 40), false},
        // Eleven units each: 14 of them within the line's 160 units.
        {"emoji sequences whole", copiesOf(family, 20), 1, 80, copiesOf(family, 14), true},
        {"flags whole", copiesOf(flag, 50), 1, 80, copiesOf(flag, 40), true},
        {"100,000 marks on one letter", QStringLiteral("A") + QString(100000, QChar(0x301)), 1, 80,
         QStringLiteral("A") + QString(km::kCharacterUnits - 1, QChar(0x301)), true},
        {"1,000 marks on one letter, then a word",
         QStringLiteral("A") + QString(1000, QChar(0x301)) + " PIZZA", 1, 80,
         QStringLiteral("A") + QString(km::kCharacterUnits - 1, QChar(0x301)), true},
        {"letters under 40 marks each keep 31", copiesOf(QStringLiteral("Z") + QString(40, QChar(0x301)), 3),
         1, 80, copiesOf(QStringLiteral("Z") + QString(km::kCharacterUnits - 1, QChar(0x301)), 3), false},
        {"marks in pairs never halved", musical, 1, 80, musical.left(km::kCharacterUnits - 1), false},
        {"100,000 bidi overrides", QString(100000, QChar(0x202E)) + "ABC", 1, 80, QString(80, QChar(0x202E)),
         true},
        {"100,000 control characters", QString(100000, QChar(0x01)), 1, 80, QString(80, QChar(0x01)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bounded = boundedText(c.text, c.lines, c.characters);
        EXPECT_EQ(bounded, c.cut ? c.kept + kCut : c.kept)
            << bounded.left(40).toStdString() << " (" << bounded.size() << " units)";
        // Would catch a cut that falls between the two units of an emoji or of a musical mark.
        EXPECT_FALSE(hasLoneSurrogate(bounded));
        // A text of n lines holds at most n - 1 line feeds. With 3 lines the 100,000 feeds shrink
        // to two, and the "…" stands on the third line.
        EXPECT_LE(bounded.count(QLatin1Char('\n')), c.lines - 1);
        EXPECT_LE(charactersOf(bounded).size(), c.characters + 1);
        // Two units per character and one for the "…": at 80 characters nothing may exceed 161
        // units, however many marks the input piles up.
        EXPECT_LE(bounded.size(), 2 * c.characters + 1);
    }
}
