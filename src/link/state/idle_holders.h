#pragma once

#include <QObject>

namespace km {

// Holders of the application's shared scope that carry nothing in the kitchen monitor.
class Items : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
  signals:
    void changed();
};

class AppSettings : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
  signals:
    void changed();
};

class KitchenMonitorOrders : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
  signals:
    void changed();
};

}  // namespace km
