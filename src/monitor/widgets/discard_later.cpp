/*
 * Retires a widget in a fixed order: focus moved, widget hidden, deletion queued for later.
 */
#include "discard_later.h"

#include <QApplication>
#include <QWidget>

namespace km {

void discardLater(QWidget* widget, QWidget* keeper) {
    if (widget->isAncestorOf(QApplication::focusWidget())) keeper->setFocus(Qt::OtherFocusReason);
    widget->hide();
    widget->deleteLater();
}

}  // namespace km
