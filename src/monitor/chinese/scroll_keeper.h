#pragma once

#include <QObject>
#include <QScrollBar>

namespace km {

// Puts a scroll bar at a position once its new content has been laid out: a view that is built
// again keeps the place the cook had scrolled to. The latest position asked for wins: one still
// waiting for the content is forgotten.
inline void restoreScrollPosition(QScrollBar* bar, int position) {
    static const QString kWaiting = QStringLiteral("scrollKeeperWaiting");
    delete bar->findChild<QObject*>(kWaiting, Qt::FindDirectChildrenOnly);
    bar->setValue(position);
    if (bar->value() == position || position <= bar->minimum()) return;
    // The connection lives as long as this object, which goes once the position is reached.
    auto* waiting = new QObject(bar);
    waiting->setObjectName(kWaiting);
    QObject::connect(bar, &QScrollBar::rangeChanged, waiting, [bar, position, waiting](int, int max) {
        if (max <= 0 || waiting->objectName().isEmpty()) return;
        bar->setValue(position);
        waiting->setObjectName(QString());
        waiting->deleteLater();
    });
}

}  // namespace km
