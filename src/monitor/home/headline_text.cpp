/*
 * Makes a wrapping label that shows its text literally, so markup in it is not interpreted.
 */
#include "headline_text.h"

#include <QLabel>

#include "monitor/theme.h"

namespace km {

QLabel* headlineText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("headlineText"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(Theme::headlineLarge());
    return label;
}

}  // namespace km
