// The order cut for one printer: packed rows (or each apart), the printer's own and joined rows, by
// course.

#include <algorithm>

#include "foundation/logger.h"
#include "model/catalogue/item_description.h"
#include "model/config/configuration.h"
#include "model/orders/order.h"
#include "model/orders/pricing.h"
#include "model/printing/printer.h"

namespace km {

namespace {

bool contains(const std::vector<std::string>& set, const std::string& name) {
    return std::find(set.begin(), set.end(), name) != set.end();
}

// True for an empty `names`, whatever the set holds.
bool containsAll(const std::vector<std::string>& set, const std::vector<std::string>& names) {
    return std::all_of(names.begin(), names.end(), [&](const std::string& n) { return contains(set, n); });
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& n : names) text += (text.empty() ? "" : ",") + n;
    return text;
}

// The group of rows that belong to no other group, ranked after every other group.
Tag catchAllGroup() {
    Tag group = Tag::create();
    group.tipo = ProductTypes::Tag;
    group.descriptions = ItemDescriptionContextHelpers::generateDescription("ALTRI");
    group.orderOrdering = 999999999;
    group.billOrdering = 999999999;
    return group;
}

// The copy starts its own list of merged rows with itself as first entry. Later merges append to
// that list without checking that it exists, so item rows must enter a packed order through here.
OrderRow packedCopy(const OrderRow& row, const std::string& orderId) {
    OrderRow c = row.copy();
    c.packedRowsSpecs = std::vector<PackedRowSpec>{{row.id, row.quantity}};
    c.bindOrderId(orderId);
    return c;
}

// Rows are large records: the sorts order positions, and each row moves once into its place.
using Positions = std::vector<std::size_t>;

template <class Key>
void stableSortPositions(Positions& positions, const std::vector<OrderRow>& rows, Key key) {
    std::stable_sort(positions.begin(), positions.end(),
                     [&](std::size_t a, std::size_t b) { return key(rows[a]) < key(rows[b]); });
}

// Leaves moved-from rows behind in `rows`, so each position may occur only once and the source
// must not be read for those rows afterwards.
std::vector<OrderRow> takeInOrder(std::vector<OrderRow>& rows, const Positions& positions) {
    std::vector<OrderRow> out;
    out.reserve(positions.size());
    for (std::size_t p : positions) out.push_back(std::move(rows[p]));
    return out;
}

// Sorts the rows of one course as the printer and the configuration ask; stable throughout.
void sortCourse(Positions& course, const std::vector<OrderRow>& rows, const Printer& printer) {
    const Configuration& config = Configuration::instance();
    if (printer.checkBoolFlag("prefix_group_on_order") || printer.checkBoolFlag("sort_by_group_on_order")) {
        // No row carries a group of its own: every row falls in the catch-all group, so the rows
        // keep their order and the configuration's item sorting does not apply.
        const Tag group = catchAllGroup();
        // The dereference relies on catchAllGroup setting both ranks.
        const std::int64_t rank =
            *(printer.checkBoolFlag("sort_by_group_on_bill") ? group.billOrdering : group.orderOrdering);
        // With the same rank for every row, the stable sort leaves the course in its order.
        stableSortPositions(course, rows, [rank](const OrderRow&) { return rank; });
        return;
    }
    const bool orderPrinter = printer.isOrderPrinter.value_or(false);
    std::optional<std::int64_t> GenericItem::*field = nullptr;
    // The two conditions exclude each other through `orderPrinter`, so at most one field is
    // chosen; a printer whose isOrderPrinter is unset follows the bill setting.
    if (config.enableItemSortingOnOrder && orderPrinter) field = &GenericItem::orderOrdering;
    if (config.enableItemSortingOnBill && !orderPrinter) field = &GenericItem::billOrdering;
    if (!field) return;
    stableSortPositions(course, rows, [field](const OrderRow& r) {
        // Rows without an item, and items without a rank, count as 0 and so come before an item
        // ranked 5.
        return r.item ? ((*r.item).*field).value_or(0) : std::int64_t{0};
    });
}

}  // namespace

std::vector<JoinedPrinterRule> Order::_applicableJoinedPrinterRules() const {
    const Configuration& config = Configuration::instance();
    if (!config.joinedPrinters) return {};
    // Includes the printers of corrected rows, so a rule's other printers may be met by a row's
    // earlier routing, while `candidates` holds current rows only.
    const std::vector<std::string> orderPrinters = usedPrinters();
    std::vector<std::vector<std::string>> candidates;
    auto collect = [&](auto&& rows) {
        for (const OrderRow& r : rows) candidates.push_back(r.usedPrinters());
    };
    if (config.doNotConsiderComposedItemInJoinedRulesEvaluation)
        collect(itemsWithComposedItemRows());
    else
        collect(allItems());

    std::vector<JoinedPrinterRule> rules;
    for (const JoinedPrinterRule& rule : *config.joinedPrinters) {
        const bool routed = std::any_of(candidates.begin(), candidates.end(), [&](const auto& printers) {
            return contains(printers, rule.printerName);
        });
        // A rule for A with B and C applies when some candidate row goes to A and the order uses
        // both B and C; these may be three different rows.
        if (!routed || !containsAll(orderPrinters, rule.withPrinters())) continue;
        Logging::logger().d([&rule] {
            return "Found valid JoinRule: " + rule.printerName + " => " + joined(rule.withPrinters());
        });
        rules.push_back(rule);
    }
    return rules;
}

Order Order::packRows(bool ignoreComposedItem) const {
    return _packRows(ignoreComposedItem, EqualRows::packed);
}

// Builds on a copy of the header without rows or corrections. Item and message rows go straight
// into the packed list, payment rows wait in `side`, and a row with none of the three is left out.
Order Order::_packRows(bool ignoreComposedItem, EqualRows equalRows) const {
    Order packed = copy(true, true);
    packed.child.reserve(child.size());
    std::vector<OrderRow> side;
    for (const OrderRow& row : child) {
        if (row.item) {
            if (row.quantity == 0) continue;
            // For rows kept apart the search result is the end iterator from the start, so every
            // item row takes the path that adds a new one.
            const auto same =
                equalRows == EqualRows::apart
                    ? packed.child.end()
                    : std::find_if(packed.child.begin(), packed.child.end(), [&](const OrderRow& r) {
                          return r.compareTo(row, false, ignoreComposedItem);
                      });
            if (same == packed.child.end()) {
                packed.child.push_back(packedCopy(row, packed.id));
                continue;
            }
            // The first of the equal rows keeps its id and place and takes the sum: rows a with 2
            // and b with 3 become row a with 5, listing a:2 and b:3.
            same->quantity = pricing::saturatingAdd(same->quantity, row.quantity);
            same->packedRowsSpecs->push_back({row.id, row.quantity});
        } else if (row.payment) {
            side.push_back(row.copy());
        } else if (row.message) {
            packed.child.push_back(packedCopy(row, packed.id));  // message rows never merge
        }
    }
    // By course, with the tip rows after all others: one stable sort by (tip, course).
    Positions order(packed.child.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // False sorts before true, so a tip in course 1 still follows a dish in course 3; the urgent
    // course -1 comes before course 0.
    stableSortPositions(order, packed.child, [](const OrderRow& r) { return std::pair(r.isTip(), r.block); });
    packed.child = takeInOrder(packed.child, order);
    // Appended after the sort, so that payment rows stay last whatever their course.
    packed.addAllRows(std::move(side));
    // Needs the payment rows in place, since the tip may be positioned relative to them.
    packed.total();
    return packed;
}

Order Order::orderFilteredForPrinter(const Printer& printer, EqualRows equalRows) const {
    // Evaluated on this order rather than the packed one, which has lost the corrections that
    // usedPrinters() also reads.
    std::vector<JoinedPrinterRule> rules = _applicableJoinedPrinterRules();
    std::erase_if(rules, [&](const JoinedPrinterRule& r) { return r.printerName != printer.name; });
    // The totals set here cover all the packed rows; they are not computed again after the cut
    // below.
    Order packed = _packRows(printer.checkBoolFlag("aggregate_composed_item_elements"), equalRows);

    Positions selected;
    std::vector<bool> own(packed.child.size(), false);  // routed to the printer, not joined
    for (std::size_t i = 0; i < packed.child.size(); ++i) {
        OrderRow& row = packed.child[i];
        const std::vector<std::string> printers = row.usedPrinters();
        if (contains(printers, printer.name)) {
            own[i] = true;
            selected.push_back(i);
        } else if (std::any_of(rules.begin(), rules.end(), [&](const JoinedPrinterRule& rule) {
                       return containsAll(printers, rule.withPrinters());
                   })) {
            row.isPrinted = true;
            selected.push_back(i);
        }
    }
    // Brings each course together, which the loop below relies on to find its end. Packing put
    // tips behind all courses, so blocks 1, 2, 3 and a tip in 1 become 1, tip, 2, 3.
    stableSortPositions(selected, packed.child, [](const OrderRow& r) { return r.block; });

    Positions placed;
    placed.reserve(selected.size());
    for (auto begin = selected.begin(); begin != selected.end();) {
        const std::int64_t block = packed.child[*begin].block;
        const auto end = std::find_if(begin, selected.end(),
                                      [&](std::size_t p) { return packed.child[p].block != block; });
        Positions course(begin, end);
        sortCourse(course, packed.child, printer);
        // Two passes over the sorted course keep its order within each half: own a, joined b, own
        // c gives a, c, b.
        for (bool ownRows : {true, false})
            for (std::size_t p : course)
                if (own[p] == ownRows) placed.push_back(p);
        begin = end;
    }
    // Rows move only now, because `own` and the positions refer to places in packed.child; the
    // rows not selected go when the list is replaced.
    std::vector<OrderRow> rows = takeInOrder(packed.child, placed);
    packed.child = std::move(rows);
    return packed;
}

}  // namespace km
