#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "model/orders/kitchen_order.h"
#include "model/orders/order.h"

class QLabel;

namespace km {

// The top of an italian column: the order's time and waiting time, table, counter, room,
// operator, customer and the waiting-time bar. It redraws itself every 10 seconds.
class ItalianOrderHeader : public QWidget {
    Q_OBJECT
  public:
    explicit ItalianOrderHeader(std::shared_ptr<const KitchenOrder> kitchenOrder, QWidget* parent = nullptr);
    // Whole minutes since the order was created, towards zero.
    std::int64_t minutesElapsed() const;
    QColor barColor() const;
    QTimer& refreshTimer() { return _refreshTimer; }
    // The clock the waiting time is read from (tests move it).
    std::function<DateTime()> now = &DateTime::nowUtc;

  private:
    void _refresh();
    std::shared_ptr<const KitchenOrder> _kitchenOrder;
    QTimer _refreshTimer;
    QLabel* _elapsed;
    QWidget* _bar;
};

// The courses of an italian column with their rows. A cook's touch on a course or a row becomes
// an order of row corrections sent to the server; the column itself changes only when the
// corrected kitchen order comes back. A submission that fails is told to the cook.
//
// A touch works on copies taken when it begins: when the column is built anew while a dialog
// waits for the cook (the order pushed again, or loaded again after a reconnect), the cook's
// choice is still sent. A touch whose rows have all left the map meanwhile closes its dialog or
// keypad, tells the cook and sends nothing; so does a touch whose home screen has gone, silently.
class ItalianOrderBody : public QWidget {
    Q_OBJECT
  public:
    // Asks the cook for a working-status correction type; none when the dialog closed without one.
    // `target` names what the dialog acts on in its title (see targetParts).
    using AskStatus = std::function<QCoro::Task<std::optional<std::string>>(
        QWidget* context, bool deliveredEnabled, std::string currentStatus,
        std::optional<std::string> blockStatus, bool startStopEnabled, QStringList target)>;
    // Asks for a whole number on the keypad of the given kind (quantity or time), starting at
    // `value`; none when the keypad closed without one. `target` as above.
    using AskNumber = std::function<QCoro::Task<std::optional<std::int64_t>>(
        QWidget* context, std::int64_t value, bool isTime, QStringList target)>;

    // The courses share the kitchen order, which the body keeps for the location of its corrections.
    ItalianOrderBody(std::shared_ptr<const KitchenOrder> kitchenOrder, std::string selectedFilter,
                     QWidget* parent = nullptr);

    // The dialogs; tests replace them.
    AskStatus askStatus = defaultAskStatus;
    AskNumber askNumber = defaultAskNumber;

    // A touch on a whole course (without `orderRowForUpdate`) or on one of its rows. A keypad
    // closed without a number leaves its row as it is.
    QCoro::Task<void> onTap(KitchenBlock block, std::optional<std::string> blockStatus,
                            std::optional<OrderRow> orderRowForUpdate, bool startStopEnabled);
    // The pieces of the row done after a touch under "pending"; none when the keypad was closed
    // without a number.
    QCoro::Task<std::optional<std::int64_t>> setOrderRowsQuantity(OrderRow row);
    // A touch on a started product row's pill: a new production time.
    QCoro::Task<void> onProductionTime(OrderRow row);

    static QCoro::Task<std::optional<std::string>> defaultAskStatus(QWidget* context, bool deliveredEnabled,
                                                                    std::string currentStatus,
                                                                    std::optional<std::string> blockStatus,
                                                                    bool startStopEnabled,
                                                                    QStringList target);
    static QCoro::Task<std::optional<std::int64_t>> defaultAskNumber(QWidget* context, std::int64_t value,
                                                                     bool isTime, QStringList target);

    // The title of a dialog about the course ("PORTATA 1", "PORTATA URGENTE") or the row of this
    // column: its table, its order and that course or dish.
    QStringList targetOf(const KitchenBlock& block) const;
    QStringList targetOf(const OrderRow& row) const;

  private:
    struct Touch;
    Touch _touch() const;
    static QCoro::Task<std::optional<std::int64_t>> _piecesDone(OrderRow row, AskNumber askNumber,
                                                                QPointer<QWidget> context,
                                                                QStringList target);
    // Sends the order through the application's work process, the views of `waiting` showing
    // meanwhile that they wait; a failure opens an alert.
    static QCoro::Task<void> _submit(QPointer<QWidget> screen, Order order, std::vector<QString> waiting);
    std::shared_ptr<const KitchenOrder> _kitchenOrder;
    std::string _filter;
};

}  // namespace km
