#include "work_process.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <charconv>

#include "foundation/logger.h"
#include "link/custom_jrpc_peer.h"
#include "link/jrpc_client.h"
#include "link/json_rpc_error.h"
#include "link/link_helpers.h"
#include "link/reply_error.h"

namespace km {

namespace {

bool isVirtualComposedMember(const OrderRow& row) {
    return row.isComposedItemRow() && row.item->isVirtualComposedItem();
}

// Completes once the link's session is ready or after the pause, whichever comes first; the pause
// runs out even when the link goes away meanwhile.
QCoro::Task<> sessionReadyOrPause(JRPCClient* link, std::chrono::milliseconds pause) {
    Completer<Done> woken;
    QMetaObject::Connection ready;
    if (link)
        ready = QObject::connect(link, &JRPCClient::sessionReady, [woken]() mutable { woken.complete({}); });
    QTimer::singleShot(pause, QCoreApplication::instance(), [woken]() mutable { woken.complete({}); });
    QCoro::Task<Done> waiting = woken.future();
    co_await waiting;
    QObject::disconnect(ready);
}

}  // namespace

std::string orderFailureMessage(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const OrderOutcomeUnknownError& e) {
        return e.what();
    } catch (const JsonRpcError&) {
        return kOrderRefusedMessage;
    } catch (const ReplyError&) {
        return kOrderReplyUnreadableMessage;
    } catch (...) {
    }
    return OrderSubmissionError::kMessage;
}

std::vector<PrinterStatus> offlinePrinters(const std::map<std::string, PrinterStatus>& statuses) {
    std::vector<PrinterStatus> offline;
    for (const auto& [name, status] : statuses)
        if (!status.isOnline()) offline.push_back(status);
    return offline;
}

void removeVirtualComposedItemRows(Order& order) {
    for (OrderRow& row : order.child)
        if (row.isComposedItem() && row.child) std::erase_if(*row.child, isVirtualComposedMember);
    std::erase_if(order.child, isVirtualComposedMember);
}

WorkProcess::WorkProcess(QObject* parent) : QObject(parent) {}

WorkProcess::~WorkProcess() = default;

JRPCClient* WorkProcess::setupJRPCClient(const std::string& area) {
    if (_jrpcClient) return _jrpcClient.get();
    std::int64_t workArea = 0;
    const auto [end, error] = std::from_chars(area.data(), area.data() + area.size(), workArea);
    if (area.empty() || error != std::errc() || end != area.data() + area.size())
        throw std::invalid_argument("Area di lavoro non valida: indicare un numero intero.");
    _jrpcClient = std::make_unique<JRPCClient>(workArea);
    connect(_jrpcClient.get(), &JRPCClient::printerStatusStream, this, &WorkProcess::updatePrinterStatus);
    connect(_jrpcClient.get(), &JRPCClient::tadOrderStream, this, &WorkProcess::tadOrderReceived);
    connect(_jrpcClient.get(), &JRPCClient::totemOrderStream, this, &WorkProcess::totemOrderReceived);
    return _jrpcClient.get();
}

void WorkProcess::closeJRPCClient() {
    _jrpcClient.reset();
}

void WorkProcess::updatePrinterStatus(const PrinterStatus& status) {
    if (!status.printerName()) return;
    _printerStatuses.insert_or_assign(*status.printerName(), status);
    _offlinePrinters = km::offlinePrinters(_printerStatuses);
    emit offlinePrintersChanged(_offlinePrinters);
}

void WorkProcess::tadOrderReceived(const Order& order) {
    _tadOrder = order;
    emit tadOrderChanged(order);
    emit changed();
}

void WorkProcess::totemOrderReceived(const Order&) {
    emit changed();
}

QCoro::Task<OrderInformation> WorkProcess::addOrder(const Terminal& terminal, Order& order) {
    removeVirtualComposedItemRows(order);
    // Copies of their own: the caller's objects may be gone before the last attempt.
    return _submit(terminal, order);
}

void WorkProcess::_leaveLine(std::uint64_t ticket) {
    if (_unsent.erase(ticket) == 0) return;
    _lineMoved.complete(Done{});
    _lineMoved = Completer<Done>();
}

QCoro::Task<OrderInformation> WorkProcess::_submit(Terminal terminal, Order order) {
    QPointer<WorkProcess> self(this);
    const std::uint64_t ticket = _nextTicket++;
    _unsent.insert(ticket);
    for (int attempt = 1;; ++attempt) {
        // An earlier submission still waiting to be sent goes first.
        while (*_unsent.begin() != ticket) {
            QCoro::Task<Done> moved = _lineMoved.future();
            co_await moved;
            if (!self) throw OrderSubmissionError();
        }
        // A connection that is open and logging in takes the order once its log-in has ended: not
        // an attempt of its own, and bounded by the link's time limit for the log-in.
        while (_jrpcClient && _jrpcClient->peer() && _jrpcClient->peer()->isConnected() &&
               !_jrpcClient->isSessionReady()) {
            QCoro::Task<> login = sessionReadyOrPause(_jrpcClient.get(), resendPause);
            co_await login;
            if (!self) throw OrderSubmissionError();
        }
        bool closed = false;
        try {
            if (!_jrpcClient) throw JsonRpcStateError("The link to the server is not set up.");
            // A connection being opened takes the order only after its log-in.
            if (!_jrpcClient->isSessionReady())
                throw JsonRpcStateError("The link to the server is not ready.");
            QCoro::Task<OrderInformation> request = _jrpcClient->addOrder(terminal, order, true);
            // Not finished at once: the request is on its way, and the next submission may follow.
            if (!request.isReady()) _leaveLine(ticket);
            OrderInformation reply = co_await request;
            if (self) _leaveLine(ticket);
            co_return reply;
        } catch (const JsonRpcUnansweredError&) {
            // On the wire when the link closed: sent again, it could be carried out twice.
            if (self) {
                _leaveLine(ticket);
                linkLogger().w("Order sent, the link closed before the answer: not sent again");
            }
            throw OrderOutcomeUnknownError();
        } catch (const JsonRpcStateError&) {
            closed = true;
        } catch (...) {
            if (self) _leaveLine(ticket);
            throw;
        }
        if (!self) throw OrderSubmissionError();
        if (closed) _unsent.insert(ticket);
        linkLogger().w("Order not sent, the link is closed: attempt " + std::to_string(attempt) + " of " +
                       std::to_string(resendAttempts));
        // A link that is ready again ends the pause early, while attempts remain.
        QCoro::Task<> pause =
            sessionReadyOrPause(attempt < resendAttempts ? _jrpcClient.get() : nullptr, resendPause);
        co_await pause;
        if (!self) throw OrderSubmissionError();
        if (attempt >= resendAttempts) {
            _leaveLine(ticket);
            linkLogger().e(std::string("Order not sent after ") + std::to_string(attempt) + " attempts");
            throw OrderSubmissionError();
        }
    }
}

}  // namespace km
