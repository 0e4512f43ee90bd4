#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <QObject>

#include <qcoro/qcorotask.h>
#include <boost/json/object.hpp>

#include "link/completer.h"
#include "model/orders/order.h"
#include "model/orders/order_information.h"
#include "model/printing/printer_status.h"
#include "model/shop/terminal.h"

namespace km {

class JRPCClient;

// A cook's order that could not reach the server: the link stayed closed through every attempt.
// what() is the Italian message for the screen.
class OrderSubmissionError : public std::runtime_error {
  public:
    static constexpr const char* kMessage = "Errore nella tramissione dell'ordine. Riprova.";
    OrderSubmissionError() : std::runtime_error(kMessage) {}
};

// A cook's order that was written to the link, whose connection closed before the server
// answered: the server may have taken it, so it is not sent again. what() is the Italian message
// for the screen.
class OrderOutcomeUnknownError : public std::runtime_error {
  public:
    static constexpr const char* kMessage =
        "Il server non ha risposto: la modifica potrebbe essere già registrata. Controllare il piatto "
        "quando torna il collegamento.";
    OrderOutcomeUnknownError() : std::runtime_error(kMessage) {}
};

// The Italian message that tells the cook what became of an order whose addOrder failed: nothing
// left (OrderSubmissionError's), it left and no answer came (OrderOutcomeUnknownError's), or the
// server answered with an error (kOrderRefusedMessage), a result it gave that cannot be read
// (kOrderReplyUnreadableMessage: the server took the change, so the cook must not make it again).
// Any other failure gives OrderSubmissionError's.
inline constexpr const char* kOrderRefusedMessage = "Il server non ha accettato la modifica.";
inline constexpr const char* kOrderReplyUnreadableMessage =
    "Il server ha risposto in modo non leggibile: la modifica è probabilmente registrata. Controllare il "
    "piatto prima di ripeterla.";
std::string orderFailureMessage(const std::exception_ptr& failure);

// The statuses that are not online, in the collection's order.
std::vector<PrinterStatus> offlinePrinters(const std::map<std::string, PrinterStatus>& statuses);

// Removes, in place, the rows that only stand for a composed item's blocks: the placeholder
// members under each composed item's head row, and placeholder members at the top.
void removeVirtualComposedItemRows(Order& order);

// The work of the running monitor: it creates the server link once and keeps it for the rest of
// the run, follows the printer statuses and the take-away and totem orders the server pushes, and
// submits the cooks' orders, waiting out a closed link.
class WorkProcess : public QObject {
    Q_OBJECT
  public:
    explicit WorkProcess(QObject* parent = nullptr);
    ~WorkProcess() override;

    // Creates the link for the work area (its text, a whole number) and listens to its streams.
    // The link is made once: a later call gives the same link. Throws std::invalid_argument, with
    // a message for people, for a text that is not a whole number.
    JRPCClient* setupJRPCClient(const std::string& area);
    JRPCClient* jrpcClient() const { return _jrpcClient.get(); }
    // Closes and forgets the link, for a set-up stopped before it found the server: the waits on
    // it fail, and the next setupJRPCClient makes a new one.
    void closeJRPCClient();

    // Sends the order, cleaned of its placeholder rows in place, with "print" true: the reply.
    // A connection being opened takes the order only once its "login" has ended. While the link
    // is closed and the order has not left (a state error), it tries again after resendPause or
    // as soon as the link is logged in again, whichever comes first, at most resendAttempts tries
    // in all, and then fails with OrderSubmissionError. An order written to the link whose
    // connection closes before the reply is never sent again: the server may have taken it, and
    // the call fails with OrderOutcomeUnknownError. Any other failure reaches the caller at once.
    // Calls made one after another reach the server in their order: a call does not send while
    // an earlier one is still waiting to be sent.
    QCoro::Task<OrderInformation> addOrder(const Terminal& terminal, Order& order);

    // The stream listeners.
    void updatePrinterStatus(const PrinterStatus& status);
    void tadOrderReceived(const Order& order);
    void totemOrderReceived(const Order& order);

    // The latest status by printer name.
    const std::map<std::string, PrinterStatus>& printerStatuses() const { return _printerStatuses; }
    const std::vector<PrinterStatus>& offlinePrinters() const { return _offlinePrinters; }
    const std::optional<Order>& tadOrder() const { return _tadOrder; }

    // Timings (tests shorten them).
    int resendAttempts = 10;
    std::chrono::milliseconds resendPause{500};

  signals:
    void changed();
    void offlinePrintersChanged(const std::vector<km::PrinterStatus>& offline);
    void tadOrderChanged(const km::Order& order);

  private:
    QCoro::Task<OrderInformation> _submit(Terminal terminal, Order order);
    void _leaveLine(std::uint64_t ticket);

    std::unique_ptr<JRPCClient> _jrpcClient;
    std::map<std::string, PrinterStatus> _printerStatuses;
    std::vector<PrinterStatus> _offlinePrinters;
    std::optional<Order> _tadOrder;
    // The submissions not yet sent, by the order of their calls, and the signal that the first
    // of them may have changed.
    std::set<std::uint64_t> _unsent;
    std::uint64_t _nextTicket = 0;
    Completer<Done> _lineMoved;
};

}  // namespace km
