#pragma once

#include <set>

#include <QEvent>
#include <QObject>

namespace km::test {

// The objects moved or painted while it is installed on the application.
struct EventWatch : QObject {
    std::set<QObject*> moved, painted;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Move) moved.insert(o);
        if (e->type() == QEvent::Paint) painted.insert(o);
        return false;
    }
};

}  // namespace km::test
