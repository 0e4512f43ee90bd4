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

QFont headlineSmall();
QFont headlineMedium();
QFont bodyMedium();
QFont labelLarge();

inline QColor toQColor(Color c) {
    return QColor::fromRgba(c.argb);
}

}  // namespace km::Theme
