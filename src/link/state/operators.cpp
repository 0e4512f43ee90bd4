#include "operators.h"

#include <QPointer>

#include "link/jrpc_client.h"
#include "model/shop/operators_cache.h"

namespace km {

Operators::Operators(QObject* parent) : QObject(parent), writeCache(&OperatorsCache::write) {}

QCoro::Task<> Operators::syncOperators(JRPCClient& link) {
    QPointer<Operators> self(this);
    QCoro::Task<std::vector<Operator>> request = link.getOperators();
    std::vector<Operator> operators = co_await request;
    if (!self) co_return;
    _operators = std::move(operators);
    // The cache file is the operators' copy for a start without the server; a failed write is
    // logged by the writer and does not fail the synchronisation.
    if (writeCache) writeCache(_operators);
    emit changed();
}

}  // namespace km
