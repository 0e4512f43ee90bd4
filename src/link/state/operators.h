#pragma once

#include <functional>
#include <vector>

#include <QObject>

#include <qcoro/qcorotask.h>

#include "model/shop/operator.h"

namespace km {

class JRPCClient;

// The shop's operators, as last received from the server.
class Operators : public QObject {
    Q_OBJECT
  public:
    explicit Operators(QObject* parent = nullptr);

    const std::vector<Operator>& operators() const { return _operators; }

    // Asks the server for the operators; they replace the list and are written to the operators
    // cache file before the listeners hear of them. A failed request fails the call and leaves
    // the list as it was.
    QCoro::Task<> syncOperators(JRPCClient& link);

    // Writes the operators cache file (tests write elsewhere).
    std::function<bool(const std::vector<Operator>&)> writeCache;

  signals:
    void changed();

  private:
    std::vector<Operator> _operators;
};

}  // namespace km
