#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QObject>

#include "model/shop/operator.h"

namespace km {

// Who works at the monitor: the shop code, set at the end of the set-up, and the operator chosen
// at the login. Neither is cleared during the run.
class Authentication : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    const std::optional<Operator>& loggedOperator() const { return _operator; }
    void setOperator(std::optional<Operator> op);
    const std::optional<std::string>& customerCode() const { return _customerCode; }
    void setCustomerCode(std::optional<std::string> code);

    // Whether the logged-in operator may do the operation at this shop; false with nobody logged
    // in and while the shop code is not known.
    bool hasRightAtQuilbrentaFor(std::string_view operation) const;

  signals:
    void changed();

  private:
    std::optional<Operator> _operator;
    std::optional<std::string> _customerCode;
};

}  // namespace km
