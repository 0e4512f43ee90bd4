#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QWidget>

#include "model/orders/kitchen_order.h"
#include "monitor/widgets/material_icon.h"

class QAbstractButton;
class QHBoxLayout;
class QScrollArea;
class QScrollBar;

namespace km {

class OrderRow;

// The italian display mode: one column per kitchen order, newest at the left, in a strip anchored
// at the right edge that opens at its right end, where the oldest and the urgent orders stand. Filter
// chips choose which orders show: still to do ("Ordinato"), ready ("Pronto") or delivered
// ("Consegnato"); the bar of the button and the chips stands above the strip's scroll bar, which
// stays within reach; above the columns the strip along the top stays clear for the home screen's
// banner (kNoticeStripHeight). Its status rules are shared by the italian columns and tiles, the course
// division of the orders container and the chinese tiles.
class ItalianMode : public QWidget {
    Q_OBJECT
  public:
    using SharedOrders = std::vector<std::shared_ptr<const KitchenOrder>>;

    // The orders with their courses; they are placed by their `sortedAt` where set, else their
    // `createdAt`, and of equal times by their `createdAt`. Shared orders are shown as they are and
    // never changed.
    explicit ItalianMode(SharedOrders orders, QWidget* parent = nullptr);
    explicit ItalianMode(std::vector<KitchenOrder> orders, QWidget* parent = nullptr);

    // Shows a fresh list, keeping the filter, the chips and the scroll position: a view at the right
    // end stays there, so that the orders arriving there show; one scrolled away keeps the orders in
    // view where they stand.
    void setOrders(SharedOrders orders);
    void setOrders(std::vector<KitchenOrder> orders);
    // Puts the view at the right end, where the strip opens, as when the mode is shown anew.
    void showOpeningEnd();

    // "pending", "stopped" or "delivered".
    const std::string& selectedFilter() const { return _filter; }
    void selectFilter(const std::string& filter);
    bool chipsShown() const { return _chipsShown; }
    // The kitchen-order ids of the columns, from left to right.
    std::vector<std::string> shownOrderIds() const;
    QScrollBar* horizontalScrollBar() const;

    static constexpr int kColumnWidth = 288;

    // Whether an order shows under a filter; every order shows under exactly one.
    static bool shownUnder(const KitchenOrder& order, std::string_view filter);

    // The summary status of the rows: the first of "pending", "started", "stopped", "delivered"
    // that occurs among their working statuses ("pending" for none); "started" counts as
    // "pending" unless the current terminal's kitchen-monitor section has start/stop enabled.
    static std::string getOrderRowListStatus(const std::vector<OrderRow>& rows);
    static std::string getOrderRowListStatus(const std::vector<const OrderRow*>& rows);

    // The working-status correction type that a touch on a row in `status` produces. Throws
    // std::invalid_argument for a status that is none of the four.
    static std::string_view getNewCorrectionStatus(std::string_view status, bool itsDone = true,
                                                   bool startStopEnabled = false);

    // The status icon; a row from another printer waits with a clock until it is done.
    static MaterialIcon getIcon(std::string_view status, bool isFromAnotherPrinter = false);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _rebuild();
    // Puts the columns on the strip in this order after the stretch, moving only those that are new
    // or out of place (each insertion into the layout scans it).
    void _placeColumns(const std::vector<QWidget*>& columns);
    QWidget* _buildColumn(const std::shared_ptr<const KitchenOrder>& order);
    // Builds the columns within a screen or two of the view and lets go of those farther away.
    void _buildNearView();
    // Gives an overflowing strip room at its left for more columns, and keeps the view out of it.
    void _reserveRoom();
    void _limitView();
    // Moves the view by the width of the columns added or removed outside it.
    void _keepColumnsInView(std::vector<std::string> fromRight);
    void _layoutBar();
    void _toggleChips();

    // Shared with the columns that show them.
    SharedOrders _orders;
    std::string _filter = "pending";
    bool _chipsShown = false;
    // How far the view stands from the right end of the strip.
    int _fromRightEnd = 0;
    // The width of an overflowing strip, with room at its left for more columns.
    int _reservedWidth = 0;
    bool _restoring = false;
    QScrollArea* _scroll;
    QWidget* _strip = nullptr;
    QHBoxLayout* _columns = nullptr;
    std::vector<std::string> _shownIds;
    // The order ids of the columns on the strip, from the right end.
    std::vector<std::string> _placedFromRight;
    // The columns on the strip by the revision of the order they show (copies of one order share
    // a revision).
    struct BuiltColumn {
        QWidget* widget;
        std::shared_ptr<const KitchenOrder> order;
    };
    std::unordered_multimap<std::uint64_t, BuiltColumn> _built;
    // The filter each order given shows under, for the monitor's printers it was found for.
    struct Filed {
        std::shared_ptr<const KitchenOrder> order;
        std::string_view filter;
    };
    std::unordered_map<const KitchenOrder*, Filed> _filed;
    std::set<std::string> _filedFor;
    std::string _builtFilter;
    QWidget* _bar;
    QWidget* _chips;
    std::vector<QAbstractButton*> _chipButtons;
};

}  // namespace km
