#pragma once

#include <QObject>

namespace km {

// The kitchen-order fetch of the home screen.
class TableOrderss : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  signals:
    void changed();
};

}  // namespace km
