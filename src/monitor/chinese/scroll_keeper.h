#pragma once

#include <memory>

#include <QMetaObject>
#include <QScrollBar>

namespace km {

// Puts a scroll bar back at an earlier position once its new content has been laid out: a view
// that is built again keeps the place the cook had scrolled to.
inline void restoreScrollPosition(QScrollBar* bar, int position) {
    if (position <= 0) return;
    bar->setValue(position);
    if (bar->value() == position) return;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, position, connection](int, int max) {
            if (max <= 0) return;
            bar->setValue(position);
            QObject::disconnect(*connection);
        });
}

}  // namespace km
