#pragma once

#include <QString>

namespace km {

// A text from outside (a dish, a table, a name the server sends) cut to what a place on the
// screen can show before anything lays it out, so that no text, however long, takes the screen
// for longer than its place is worth. The text keeps at most `maxLines` lines (a line feed, or a
// line or paragraph separator, begins the next) and `maxCharacters` characters as a person sees
// them (grapheme clusters), and twice as many UTF-16 units; it is never cut inside a character,
// but a character longer than kCharacterUnits units (a letter under a run of combining marks)
// keeps only its first units. A text that was cut ends in "…"; one that fits is given back as it
// is.
inline constexpr int kCharacterUnits = 32;
// The characters a line of a tile or a dialog can show at most: a line of 300 pixels in the
// narrowest letters of the smallest font the screens use.
inline constexpr int kCharactersPerLine = 80;

QString boundedText(const QString& text, int maxLines, int maxCharacters);

// The same for a place of that many lines.
inline QString boundedText(const QString& text, int maxLines) {
    return boundedText(text, maxLines, maxLines * kCharactersPerLine);
}

// Whether the character (a grapheme cluster) begins a new line.
bool isLineBreak(QStringView character);

}  // namespace km
