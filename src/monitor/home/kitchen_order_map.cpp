#include "kitchen_order_map.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "model/config/configuration.h"
#include "model/shop/terminal.h"

namespace km {

namespace {

constexpr std::string_view kTableClear = "tableClear";
constexpr std::string_view kOrderStatusUpdate = "orderStatusUpdate";
constexpr std::string_view kTableMove = "tableMove";
constexpr std::string_view kTableBillPrinted = "tableBillPrinted";

// The order cut for the printer, with every row kept apart under its own id: the corrections that
// follow, and the cook's touches, name single rows, which a packed row would hide. An order the
// cut cannot make (a row it cannot price) keeps the rows routed to the printer as they were
// received: pricing never hides an order from the cook.
Order cutForPrinter(const Order& order, const Printer& printer) {
    try {
        return order.orderFilteredForPrinter(printer, Order::EqualRows::apart);
    } catch (...) {
        // The error names the fault, never the record's content.
        Logging::logger().e("Kitchen order shown without the cut for \"" + printer.name +
                            "\": " + describeError(std::current_exception()));
    }
    Order kept = order.copy(false, true);
    std::erase_if(kept.child, [&](const OrderRow& row) {
        const std::vector<std::string> printers = row.usedPrinters();
        return std::find(printers.begin(), printers.end(), printer.name) == printers.end();
    });
    return kept;
}

// Equal item snapshots of the stored rows share one record. A kitchen gets the same dishes over and
// over, and each row comes with its own copy of its item as the catalogue held it: shared, the
// snapshots of a busy service take the room of the menu and not of every row.
class SnapshotPool {
  public:
    void share(SharedBox<Item>& item) {
        const Item* mine = std::as_const(item).get();
        if (!mine || !mine->id) return;
        std::vector<SharedBox<Item>>& same = _byId[*mine->id];
        // The newest snapshots of the item are the likely matches; older ones are not compared.
        const std::size_t from = same.size() > kCompared ? same.size() - kCompared : 0;
        for (std::size_t i = same.size(); i-- > from;) {
            if (same[i].sharesWith(item)) return;
            if (*std::as_const(same[i]) == *mine) {
                item = same[i];
                return;
            }
        }
        same.push_back(item);
        if (++_count >= _sweepAt) _sweep();
    }

    void shareAll(std::vector<OrderRow>& rows) {
        for (OrderRow& row : rows) shareAll(row);
    }
    void shareAll(OrderRow& row) {
        share(row.item);
        if (row.child) shareAll(*row.child);
    }

  private:
    static constexpr std::size_t kCompared = 4;

    // Forgets the snapshots that no stored row holds any more.
    void _sweep() {
        _count = 0;
        for (auto it = _byId.begin(); it != _byId.end();) {
            std::erase_if(it->second, [](const SharedBox<Item>& kept) { return kept.soleHolder(); });
            _count += it->second.size();
            it = it->second.empty() ? _byId.erase(it) : std::next(it);
        }
        _sweepAt = std::max<std::size_t>(kFirstSweep, 2 * _count);
    }

    static constexpr std::size_t kFirstSweep = 1024;
    std::unordered_map<std::string, std::vector<SharedBox<Item>>> _byId;
    std::size_t _count = 0;
    std::size_t _sweepAt = kFirstSweep;
};

// The maps live on the thread of the screen that shows them.
SnapshotPool& snapshots() {
    thread_local SnapshotPool pool;
    return pool;
}

void storeItemRows(KitchenOrderMap& map, const KitchenOrder& k, const Printer* singlePrinter) {
    if (!k.order || k.order->items().empty()) return;
    KitchenOrder stored = k.copy();
    if (singlePrinter) stored.order = cutForPrinter(*k.order, *singlePrinter);
    snapshots().shareAll(stored.order->child);
    map.set(k.order->id, std::move(stored));
}

// Whether a row that a correction names, and that the stored cut of the single printer lacks, is
// one the cook must see: an item row of the printer with a quantity (the cut leaves out rows of
// quantity 0, which a correction can raise).
bool shownOnThePrinter(const OrderRow& row, const Printer& printer) {
    if (!row.item || row.quantity == 0) return false;
    const std::vector<std::string> printers = row.usedPrinters();
    return std::find(printers.begin(), printers.end(), printer.name) != printers.end();
}

void applyCorrections(KitchenOrderMap& map, const KitchenOrder& k, const Printer* singlePrinter) {
    if (!k.order) return;
    for (const auto& [rowId, corrections] : k.order->corrections) {
        if (corrections.empty() || !corrections.back()) continue;
        const OrderRowCorrection& c = *corrections.back();
        if (!c.originalRow.orderId) continue;
        const std::string& targetId = *c.originalRow.orderId;
        KitchenOrder* target = map.get(targetId);
        if (!target || !target->order) continue;
        std::vector<OrderRow>& rows = target->order->child;
        target->revision = nextKitchenRevision();
        if (!c.changedRow) {
            std::erase_if(rows, [&](const OrderRow& r) { return r.id == c.originalRow.id; });
            if (rows.empty()) map.erase(targetId);
            continue;
        }
        auto at = std::find_if(rows.begin(), rows.end(),
                               [&](const OrderRow& r) { return r.id == c.changedRow->id; });
        if (at == rows.end()) {
            if (!singlePrinter || !shownOnThePrinter(*c.changedRow, *singlePrinter)) continue;
            // Taken in with the rows of its course, before those of the later courses.
            at = rows.insert(std::find_if(rows.begin(), rows.end(),
                                          [&](const OrderRow& r) { return r.block > c.changedRow->block; }),
                             OrderRow());
        }
        // The stored row becomes a copy of the changed row: the correction itself stays as received.
        OrderRow changed = *c.changedRow;
        if (k.isNew) {
            target->isNew = true;
            changed.kmWorkingStatus.isNew = true;
        }
        if (changed.kmWorkingStatus.workingStatus() == OrderRowWorkingStatus::kStopped)
            changed.kmWorkingStatus.isNew = false;
        snapshots().shareAll(changed);
        *at = std::move(changed);
    }
}

void applyToRelatedOrders(KitchenOrderMap& map, const KitchenOrder& k) {
    for (const std::string& id : k.relatedOrderIds) {
        KitchenOrder* t = map.get(id);
        if (!t) continue;
        t->revision = nextKitchenRevision();
        if (k.type == kTableClear) {
            map.erase(id);
        } else if (k.type == kOrderStatusUpdate) {
            t->createdAt = k.createdAt;
            t->kitchenWorkingBlock = k.kitchenWorkingBlock;
        } else if (k.type == kTableMove) {
            if (t->order) t->order->location = k.location;
        } else if (k.type == kTableBillPrinted) {
            if (!t->order) continue;
            for (OrderRow& row : t->order->child) {
                row.kmWorkingStatus.setWorkingStatus(OrderRowWorkingStatus::kStopped);
                if (row.child)
                    for (OrderRow& child : *row.child)
                        child.kmWorkingStatus.setWorkingStatus(OrderRowWorkingStatus::kStopped);
            }
        }
    }
}

}  // namespace

std::vector<std::string> monitorPrinterNameList() {
    const auto me = Terminal::me();
    std::vector<std::string> names;
    if (!me->kitchenMonitor || !me->kitchenMonitor->virtualPrinterName) return names;
    const std::string& text = *me->kitchenMonitor->virtualPrinterName;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

std::vector<Printer> monitorPrinters() {
    const auto me = Terminal::me();
    std::vector<Printer> printers;
    if (!me->kitchenMonitor) return printers;
    const std::optional<std::set<std::string>> names = me->kitchenMonitor->virtualPrinterNames();
    if (!names || names->empty()) return printers;
    for (const Printer& p : Configuration::instance().printers)
        if (names->contains(p.name)) printers.push_back(p);
    return printers;
}

std::string emptyMonitorText() {
    std::string text = "MONITOR {";
    const std::vector<std::string> names = monitorPrinterNameList();
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
    return text + "}";
}

std::vector<KitchenOrder> firstOfEachId(std::vector<std::vector<KitchenOrder>> replies) {
    std::vector<KitchenOrder> kept;
    std::set<std::string> seen;
    for (auto& reply : replies)
        for (auto& k : reply)
            if (seen.insert(k.id).second) kept.push_back(std::move(k));
    return kept;
}

KitchenOrderMap& _addToListAndUpdate(KitchenOrderMap& map, const KitchenOrder& kitchenOrder,
                                     const Printer* singlePrinter) {
    storeItemRows(map, kitchenOrder, singlePrinter);
    applyCorrections(map, kitchenOrder, singlePrinter);
    applyToRelatedOrders(map, kitchenOrder);
    return map;
}

}  // namespace km

namespace km {

bool mergeKitchenOrder(KitchenOrderMap& map, const KitchenOrder& kitchenOrder, const Printer* singlePrinter) {
    try {
        _addToListAndUpdate(map, kitchenOrder, singlePrinter);
        return true;
    } catch (...) {
        // The error names the fault, never the record's content.
        Logging::logger().e("Kitchen order not merged: " + describeError(std::current_exception()));
        return false;
    }
}

}  // namespace km
