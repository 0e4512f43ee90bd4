/*
 * Supplies the fixed colours, fonts and one style sheet that the monitor's widgets draw with, each
 * handed back by value. The text styles copy the application's font and change its size and
 * weight, so they follow the family set on the application. The display font goes its own way,
 * with a family found on the first call and kept for later ones.
 */
#include "theme.h"

#include <QApplication>
#include <QFontDatabase>

namespace km::Theme {

namespace {
// Sizes are in pixels, not points, so a style keeps its height whatever the screen's dots per
// inch.
QFont font(int pixelSize, QFont::Weight weight) {
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}
}  // namespace

QColor primary() {
    return QColor(0x8B, 0x50, 0x00);
}
QColor onPrimary() {
    return QColor(0xFF, 0xFF, 0xFF);
}
QColor outline() {
    return QColor(0x84, 0x74, 0x69);
}
QColor onSurface() {
    return QColor(0x22, 0x1A, 0x14);
}
QColor dialogSurface() {
    return QColor(0xFA, 0xEC, 0xE2);
}
// The alpha 0x8A is 138 of 255, so what lies behind stays about 46 % visible.
QColor barrier() {
    return QColor(0, 0, 0, 0x8A);
}

QColor black54() {
    return QColor(0, 0, 0, 0x8A);
}
QColor black87() {
    return QColor(0, 0, 0, 0xDD);
}
// The track takes %1 and the handle %2. QColor::name() writes #rrggbb without the alpha, so both
// colours have to be opaque ones.
QString stripScrollBarStyle() {
    return QStringLiteral(
               "QScrollBar:horizontal { height: 14px; background: %1; border: none; margin: 0; }"
               "QScrollBar::handle:horizontal { background: %2; border-radius: 5px; min-width: 48px;"
               " margin: 2px 0; }"
               "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; border: none;"
               " background: none; }"
               "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")
        .arg(grey300().name(), outline().name());
}

QColor grey300() {
    return QColor(0xE0, 0xE0, 0xE0);
}
QColor blue500() {
    return QColor(0x21, 0x96, 0xF3);
}

QFont titleLarge() {
    return font(22, QFont::Normal);
}
QFont titleMedium() {
    return font(16, QFont::Medium);
}
QFont headlineLarge() {
    return font(32, QFont::Normal);
}
QFont bodyLarge() {
    return font(16, QFont::Normal);
}
QFont bodySmall() {
    return font(12, QFont::Normal);
}
QFont headlineSmall() {
    return font(24, QFont::Normal);
}
QFont headlineMedium() {
    return font(28, QFont::Normal);
}
QFont bodyMedium() {
    return font(14, QFont::Normal);
}
QFont labelLarge() {
    return font(14, QFont::Medium);
}

QFont displayFont(int pixelSize, QFont::Weight weight) {
    // Looked up once: the system's Orbitron when installed, else the bundled font file.
    static const QString family = [] {
        const QString orbitron = QStringLiteral("Orbitron");
        if (QFontDatabase::hasFamily(orbitron)) return orbitron;
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/km/fonts/DejaVuSansMono.ttf"));
        // A font file that fails to load gives the id -1, for which Qt returns no families; the
        // system's fixed-width font then stands in.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
                                  : families.first();
    }();
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

}  // namespace km::Theme
