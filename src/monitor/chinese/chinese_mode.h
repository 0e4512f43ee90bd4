#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "foundation/date_time.h"
#include "model/orders/kitchen_order.h"
#include "monitor/chinese/received_rows.h"

class QHBoxLayout;
class QPushButton;
class QScrollArea;

namespace km {

class ChineseTile;
class TileStrip;
class WorkProcess;

// The bar above the dish tiles: the filter chips "Ordinato", "Pronto", "Consegnato" on the left
// and "Accorpa" on the right, enabled only under "Ordinato". It keeps no state of its own.
class ChineseActionBar : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> showPending;
        std::function<void()> showStopped;
        std::function<void(bool selected)> switchMerging;
        std::function<void()> showDelivered;
    };

    ChineseActionBar(std::string_view filterStatus, bool merging, Actions actions, QWidget* parent = nullptr);

    QPushButton* chip(const QString& label) const;
    // Checks the chip of the filter and "Accorpa" while merging; "Accorpa" only under "Ordinato".
    void setState(std::string_view filterStatus, bool merging);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<QPushButton*> _chips;
};

// The display mode "chinese": one tile per dish line in a strip that scrolls sideways, filtered by
// working status; under "Ordinato" the cook may merge equal dishes ordered before a moment.
//
// The groups it is given hold one row each, as the server gave it, with `parentLocation` set to
// the location of its order; the group's `createdAt` is the time the row is shown with (its
// kitchen order's own), and its `sortedAt`, when set, the time it is sorted under instead (moved
// for an urgent order). A touch sends the row as it was given, without the display time and the
// location, to the location's order.
class ChineseMode : public QWidget {
    Q_OBJECT
  public:
    using SharedGroups = std::vector<std::shared_ptr<const KitchenOrderGroup>>;

    // Shared groups are shown as they are and never changed.
    explicit ChineseMode(SharedGroups groups, QWidget* parent = nullptr);
    explicit ChineseMode(std::vector<KitchenOrderGroup> groups, QWidget* parent = nullptr);
    ~ChineseMode() override;

    // Shows new groups with the kept filter, grouping time and scroll position: a view at the left
    // end stays there, one scrolled away keeps the tiles in view where they stand.
    void setGroups(SharedGroups groups);
    void setGroups(std::vector<KitchenOrderGroup> groups);
    // Puts the view at the left end, where the strip opens, as when the mode is shown anew or
    // "Accorpa" is switched.
    void showOpeningEnd();

    const std::string& filterStatus() const { return _filterStatus; }
    const std::optional<DateTime>& groupingTime() const { return _groupingTime; }
    ChineseActionBar* actionBar() const { return _bar; }
    // The tiles on show, in order.
    std::vector<ChineseTile*> tiles() const;

    // The clock that "Accorpa" reads (tests set it).
    std::function<DateTime()> clock = &DateTime::nowLocal;

    // The groups to show for the filter: those whose first row has the status and goes to one of
    // the printers, oldest first by the time they are sorted under and, of equal ones, by the time
    // they show, merged under "pending" as the grouping time asks. The rows show their group's
    // time, which alone decides what merges.
    static std::vector<KitchenOrderGroup> shownGroups(const std::vector<KitchenOrderGroup>& groups,
                                                      std::string_view filterStatus,
                                                      const std::optional<DateTime>& groupingTime,
                                                      const std::set<std::string>& printerNames);

    // Merges each group, sorted oldest first, into the last earlier one with the same description
    // and variants when its row was created before the grouping time; without a grouping time
    // every group stays on its own. The groups given do not change.
    static std::vector<KitchenOrderGroup> _aggregateKitchenOrders(
        const std::optional<DateTime>& groupingTime, const std::vector<KitchenOrderGroup>& groups);

    // Sends a cook's action on the row to the server: a new order for the row's parent location
    // with a "PartialEvasion" to the finished quantity and a correction of the type. The row goes
    // without its parent location. Gives none when the server took it; otherwise, with the
    // failure logged, the message that tells the cook what became of it (orderFailureMessage).
    static QCoro::Task<std::optional<std::string>> addOrRemoveKitchenOrderRow(OrderRow row,
                                                                              int finishedQuantity,
                                                                              std::string correctionType,
                                                                              WorkProcess& work);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _rebuild();
    void _makeBar();
    // Builds the tiles within a screen or two of the view and lets go of those farther away.
    void _buildNearView();

    SharedGroups _groups;
    std::string _filterStatus;
    std::optional<DateTime> _groupingTime;
    ChineseActionBar* _bar = nullptr;
    QScrollArea* _strip = nullptr;
    TileStrip* _content = nullptr;
    // The tiles on the strip by the rows and revisions they show (rows given twice make tiles
    // alike), with the time they show them at, for the filter and grouping time they were made
    // under.
    struct BuiltTile {
        ChineseTile* tile;
        DateTime shownAt;
        std::uint64_t pass;  // the last rebuild that showed it
        std::size_t place;   // its place on the strip at that rebuild
    };
    std::unordered_multimap<std::string, BuiltTile> _built;
    // The entries of the tiles on the strip, from the left (the map keeps its elements in place).
    using BuiltEntry = std::unordered_multimap<std::string, BuiltTile>::value_type;
    std::vector<BuiltEntry*> _shownEntries;
    std::uint64_t _pass = 0;
    std::pair<std::string, std::optional<DateTime>> _builtFor;
    // Whether the first row of each group given goes to the monitor's printers, for the printers it
    // was found for, by the group's address while the group lives.
    std::unordered_map<const KitchenOrderGroup*, std::pair<std::weak_ptr<const KitchenOrderGroup>, bool>>
        _routed;
    std::set<std::string> _routedFor;
    // The first row of each tile on the strip, from the left.
    std::vector<std::string> _placed;
    // The tiles built because they were near the view.
    std::vector<QPointer<ChineseTile>> _nearView;
    // The next rebuild puts the view at the left end.
    bool _toOpeningEnd = false;
    struct Work;
    std::unique_ptr<Work> _work;
};

}  // namespace km
