/*
 * Makes a push button whose look is settled once, in the constructor: the label decides whether it
 * is filled, that flag picks one of two style sheets, and a click runs the stored action. A later
 * change of the button's text alters neither the flag nor the style.
 */
#include "custom_text_button.h"

#include "monitor/theme.h"

namespace km {

namespace {
// The radius is half the minimum height, so at 40 px the ends are half circles.
QString buttonStyle(bool filled) {
    const QString primary = Theme::primary().name();
    const QString common = QStringLiteral("min-height: 40px; padding: 0 24px; border-radius: 20px;");
    if (filled) {
        // One arg() call with four strings fills the places in a single pass, so nothing in an
        // inserted string is taken for a place itself.
        return QStringLiteral(
                   "QPushButton { %1 background: %2; color: %3; border: none; }"
                   "QPushButton:pressed { background: %4; }"
                   "QPushButton:disabled { background: rgba(34,26,20,0.12); color: rgba(34,26,20,0.38); }")
            .arg(common, primary, Theme::onPrimary().name(), Theme::primary().darker(125).name());
    }
    return QStringLiteral(
               "QPushButton { %1 background: transparent; color: %2; border: 1px solid %3; }"
               "QPushButton:pressed { background: rgba(139,80,0,0.12); }"
               "QPushButton:disabled { color: rgba(34,26,20,0.38); border-color: rgba(34,26,20,0.12); }")
        .arg(common, primary, Theme::outline().name());
}
}  // namespace

CustomTextButton::CustomTextButton(std::function<void()> action, const QString& label, QWidget* parent)
    : QPushButton(label, parent), _action(std::move(action)), _filled(isConfirmingLabel(label)) {
    // Enter in a dialog must not press a button that has no focus.
    setAutoDefault(false);
    setFont(Theme::labelLarge());
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(buttonStyle(_filled));
    connect(this, &QPushButton::clicked, this, &CustomTextButton::onPressed);
}

bool CustomTextButton::isConfirmingLabel(const QString& label) {
    static const QStringList confirming{QStringLiteral("ok"), QStringLiteral("sì"),
                                        QStringLiteral("conferma"), QStringLiteral("salva"),
                                        QStringLiteral("si")};
    // The whole label must match once lowered: "OK" is confirming, "OK!" or " ok" is not.
    return confirming.contains(label.toLower());
}

void CustomTextButton::onPressed() {
    // Calling an empty std::function would throw, so a button without an action does nothing.
    if (_action) _action();
}

}  // namespace km
