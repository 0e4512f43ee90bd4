/*
 * Lays out a dialog's surface as one column: the title, a nested column for the content and a
 * nested row for the actions. The constructor builds this frame with both nested layouts empty of
 * views, and the add methods append to them, so the order of calls is the order on screen.
 */
#include "dialog_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "monitor/theme.h"

namespace km {

DialogPanel::DialogPanel(const QString& title, Qt::Alignment titleAlignment, QWidget* parent)
    : QFrame(parent) {
    // The selectors of the style sheet below match this name; under another name neither rule
    // would apply.
    setObjectName(QStringLiteral("dialogPanel"));
    // The panel's views lie on its surface whatever the window's own style says.
    setStyleSheet(QStringLiteral("#dialogPanel { background: %1; border-radius: 28px; }"
                                 "#dialogPanel QWidget { background: transparent; }")
                      .arg(Theme::dialogSurface().name()));
    setMinimumWidth(280);
    setMaximumWidth(560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);

    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("dialogTitle"));
    _title->setFont(Theme::headlineSmall());
    // Markup in a title shows as typed instead of being interpreted.
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setAlignment(titleAlignment | Qt::AlignVCenter);
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurface().name()));
    layout->addWidget(_title);
    layout->addSpacing(16);

    _content = new QVBoxLayout;
    _content->setSpacing(8);
    layout->addLayout(_content);
    layout->addSpacing(24);

    _actions = new QHBoxLayout;
    _actions->setSpacing(8);
    // The stretch comes before the actions and takes the spare width, which pushes them to the
    // row's end.
    _actions->addStretch();
    layout->addLayout(_actions);
}

void DialogPanel::addContent(QWidget* content) {
    _content->addWidget(content);
}

void DialogPanel::addAction(QWidget* action) {
    _actions->addWidget(action);
}

}  // namespace km
