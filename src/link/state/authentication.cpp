/*
 * Setters store the value before signalling, so directly connected listeners read the new state;
 * the rights check draws on both values.
 */
#include "authentication.h"

namespace km {

void Authentication::setOperator(std::optional<Operator> op) {
    _operator = std::move(op);
    emit changed();
}

void Authentication::setCustomerCode(std::optional<std::string> code) {
    _customerCode = std::move(code);
    emit changed();
}

bool Authentication::hasRightAtQuilbrentaFor(std::string_view operation) const {
    // Keeps the dereferences below off an empty optional.
    if (!_operator || !_customerCode) return false;
    return _operator->canDoOperationOnProgram(*_customerCode, operation);
}

}  // namespace km
