/*
 * Builds a row from a leading view and a label that cuts itself to the width left, and runs the
 * stored action when the left button is released inside the row.
 */
#include "list_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include "monitor/theme.h"
#include "monitor/widgets/elided_line.h"

namespace km {

ListEntry::ListEntry(const QString& objectName, QWidget* leading, const QString& label, const QFont& font,
                     std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), _onTap(std::move(onTap)) {
    setObjectName(objectName);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 8, 8);
    layout->setSpacing(12);
    // The entry becomes the leading view's parent and so deletes it with itself.
    leading->setParent(this);
    layout->addWidget(leading);
    // A label too long for the entry ends in "…".
    _label = new ElidedLine(label, this);
    _label->setFont(font);
    _label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::onSurface().name()));
    // The stretch of 1 hands the label the spare width.
    layout->addWidget(_label, 1);
}

void ListEntry::mouseReleaseEvent(QMouseEvent* event) {
    // A finger that slides off before lifting runs nothing. A drag relies on this too: DragScroll
    // releases the pressed widget at a point far outside it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

}  // namespace km
