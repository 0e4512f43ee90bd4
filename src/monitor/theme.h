#pragma once

#include <QColor>
#include <QFont>

#include "foundation/functions.h"

// Colours and text styles of the monitor's light theme (a scheme generated from an orange
// seed) that the shared controls and dialogs draw with.
namespace km::Theme {

QColor primary();
QColor onPrimary();
QColor outline();
QColor onSurface();
QColor dialogSurface();
// The dimming layer behind a dialog.
QColor barrier();

// Standard palette shades used beside the theme's scheme.
QColor black54();
QColor black87();
QColor grey300();
QColor blue500();

// The style sheet of a strip's scroll bar: a dark handle on a light track, so that it shows where
// the view stands along the strip.
QString stripScrollBarStyle();

QFont titleLarge();
QFont titleMedium();
QFont headlineSmall();
QFont headlineLarge();
QFont bodyLarge();
QFont bodySmall();
QFont headlineMedium();
QFont bodyMedium();
QFont labelLarge();

// The display font of the keypad at the given pixel size and weight: the Orbitron family when
// the system has it, else the monospaced font bundled with the application.
QFont displayFont(int pixelSize, QFont::Weight weight = QFont::Normal);

inline QColor toQColor(Color c) {
    return QColor::fromRgba(c.argb);
}

}  // namespace km::Theme

namespace km {

// A text style: the font and the colour a text is drawn in.
struct TextStyle {
    QFont font;
    QColor color = QColor(Qt::black);
};

}  // namespace km
