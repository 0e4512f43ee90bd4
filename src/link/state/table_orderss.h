#pragma once

#include <string>
#include <vector>

#include <QObject>

#include <qcoro/qcorotask.h>

#include "model/orders/kitchen_order.h"

namespace km {

class JRPCClient;

// The kitchen-order fetch of the home screen.
class TableOrderss : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // The kitchen orders that the server holds for the printer; every failure of the request
    // reaches the caller.
    QCoro::Task<std::vector<KitchenOrder>> getKitchenOrders(JRPCClient& link, std::string printer);

  signals:
    void changed();
};

}  // namespace km
