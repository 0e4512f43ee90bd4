/*
 * Reads, writes and copies kitchen orders, and answers which rows concern a set of printers and
 * whether those rows are done. The finished and delivered checks both run through allRowsDone,
 * which takes its rows from usedPrinterOrderRows; the overloads without names use the printers of
 * this terminal's kitchen monitor. Row lists hold pointers into the order or block they were asked
 * of, so they must not outlive it or a change to its rows.
 */
#include "kitchen_order.h"

#include <algorithm>
#include <atomic>

#include "foundation/json_error.h"
#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "foundation/uuid.h"
#include "model/shop/terminal.h"
#include "model/table_record.h"

namespace km {

namespace {

// Derived from the order's location when written; on reading it must be a text and is dropped.
json::Field<KitchenOrder> orderIdField() {
    return json::custom<KitchenOrder>(
        "orderId", [](KitchenOrder&, const json::value& v) { json::asText(v); },
        [](const KitchenOrder& k, auto& out) {
            if (const std::optional<std::string> id = k.orderId()) {
                out.string(*id);
            } else {
                out.null();
            }
        });
}

const json::Fields<KitchenOrder>& kitchenOrderFields() {
    using K = KitchenOrder;
    // The blocks that orderUrgent looks at have no entry here, so this table neither reads nor
    // writes them.
    static const json::Fields<K> f{
        // A kitchen order that comes without id or time is new: a new UUID, created now (UTC).
        json::field("id", &K::id, json::Text{}).orElse([](K& k) { k.id = uuidV4(); }),
        json::field("createdAt", &K::createdAt, json::Date{}).orElse([](K& k) {
            k.createdAt = DateTime::nowUtc();
        }),
        json::field("type", &K::type, json::Text{}),
        json::field("order", &K::order, json::Record<Order>{}),
        json::field("location", &K::location, json::Record<OrderLocation>{}),
        json::field("kitchenWorkingBlock", &K::kitchenWorkingBlock, json::Int<>{}),
        json::field("relatedOrderIds", &K::relatedOrderIds, json::TextList{}),
        json::field("relatedPrinters", &K::relatedPrinters, json::TextList{}),
        json::field("busyPlaces", &K::busyPlaces, json::Int<>{}),
        orderIdField(),
    };
    return f;
}

// One shared printer is enough: a row using A and B matches the set {A}. A row without printers
// matches no set.
bool goesToAny(const OrderRow& row, const std::set<std::string>& printerNames) {
    const std::vector<std::string> used = row.usedPrinters();
    return std::any_of(used.begin(), used.end(),
                       [&](const std::string& p) { return printerNames.contains(p); });
}

// Each printer of the row must be in the set, so a row using A and B doesn't match {A}. A row
// without printers matches whatever the set, because all_of is true for an empty range; goesToAny
// gives the opposite answer there.
bool goesOnlyTo(const OrderRow& row, const std::set<std::string>& printerNames) {
    const std::vector<std::string> used = row.usedPrinters();
    return std::all_of(used.begin(), used.end(),
                       [&](const std::string& p) { return printerNames.contains(p); });
}

}  // namespace

std::vector<const OrderRow*> KitchenBlock::rowListForPrinter(
    const std::set<std::string>& printerNames) const {
    std::vector<const OrderRow*> out;
    for (const auto& r : rows)
        if (goesOnlyTo(r, printerNames)) out.push_back(&r);
    return out;
}

KitchenOrder KitchenOrder::create() {
    KitchenOrder k;
    k.id = uuidV4();
    k.createdAt = DateTime::nowUtc();
    return k;
}

KitchenOrder KitchenOrder::fromJson(const boost::json::value& v) {
    return json::readRecord(kitchenOrderFields(), v);
}

std::vector<KitchenOrder> KitchenOrder::listFromJson(const boost::json::value& list,
                                                     const std::function<void(const JsonError&)>& leaveOut) {
    // A value that is not an array throws even when leaveOut is given; the callback only covers
    // single elements.
    if (!list.is_array()) throw JsonError::wrongType("list", list.kind());
    const boost::json::array& elements = list.get_array();
    // Not const: the rows read below record their snapshots in it through the thread's pointer.
    SharedItemSnapshots shared;
    std::vector<KitchenOrder> orders;
    orders.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        try {
            orders.push_back(fromJson(elements[i]));
        } catch (JsonError& e) {
            // The position is added to the caught error itself, before it is passed on, so the
            // rethrown error and the one given to leaveOut both carry it. After an element is left
            // out, positions in the result no longer match those in the list.
            e.prefixIndex(i);
            if (!leaveOut) throw;
            leaveOut(e);
        }
    }
    return orders;
}

KM_TABLE_RECORD_WRITE(KitchenOrder, kitchenOrderFields)

std::uint64_t nextKitchenRevision() {
    // The counter is atomic, so concurrent callers get different numbers. The first call returns
    // 1, and counting starts again with each process.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

KitchenOrder KitchenOrder::copy() const {
    // The copy is made field by field, so a new member is lost unless it is added here. The blocks
    // are not carried over; the copy keeps the id and creation time.
    KitchenOrder c;
    c.id = id;
    c.createdAt = createdAt;
    c.type = type;
    c.order = copyClass(order, [](const Order& o) { return o.copy(); });
    c.location = copyClass(location, [](const OrderLocation& l) { return l.copy(); });
    c.kitchenWorkingBlock = kitchenWorkingBlock;
    c.relatedOrderIds = relatedOrderIds;
    c.relatedPrinters = relatedPrinters;
    c.busyPlaces = busyPlaces;
    return c;
}

std::optional<std::string> KitchenOrder::orderId() const {
    // The id comes from the location inside the order, not from the kitchen order's own location
    // field.
    if (!order || !order->location) return std::nullopt;
    return order->location->identity();
}

bool KitchenOrder::hasMoreThanOneBlock() const {
    if (!order || order->child.empty()) return false;
    // Comparing with the first row suffices: blocks 2, 2, 2 are one course, while 1, 2 are
    // several.
    const std::int64_t first = order->child.front().block;
    return std::any_of(order->child.begin(), order->child.end(),
                       [first](const OrderRow& r) { return r.block != first; });
}

std::vector<const OrderRow*> KitchenOrder::usedPrinterOrderRows(
    const std::set<std::string>& printerNames) const {
    std::vector<const OrderRow*> out;
    if (!order) return out;
    for (const auto& r : order->child)
        if (goesToAny(r, printerNames)) out.push_back(&r);
    return out;
}

std::vector<const OrderRow*> KitchenOrder::usedPrinterOrderRows() const {
    return usedPrinterOrderRows(monitorPrinterNames());
}

// True when no row of these printers holds the order back, which includes having no such row.
// Example with rows in blocks 1 and 2, the first delivered and the second not: with working block
// 1 the second is not reached yet and the result is true; with working block 2 it counts and the
// result is false.
bool KitchenOrder::allRowsDone(const std::set<std::string>& printerNames, bool deliveredOnly) const {
    // Judged over the whole order, not just these printers' rows. In an order whose rows are all
    // in block 2, nothing is excused as a later course.
    const bool severalCourses = hasMoreThanOneBlock();
    // Without a working block, -1 makes each course above 1 count as not reached, while rows of
    // block 1 must still be done.
    const std::int64_t workingBlock = kitchenWorkingBlock.value_or(-1);
    for (const OrderRow* r : usedPrinterOrderRows(printerNames)) {
        const std::string& status = r->kmWorkingStatus.workingStatus();
        const bool done = status == OrderRowWorkingStatus::kDelivered ||
                          (!deliveredOnly && status == OrderRowWorkingStatus::kStopped);
        // A later course that the kitchen has not reached yet does not hold the order back.
        const bool notReached = severalCourses && r->block > 1 && r->block > workingBlock;
        if (!done && !notReached) return false;
    }
    return true;
}

bool KitchenOrder::orderFinished(const std::set<std::string>& printerNames) const {
    return allRowsDone(printerNames, false);
}

bool KitchenOrder::orderFinished() const {
    return orderFinished(monitorPrinterNames());
}

bool KitchenOrder::orderDelivered(const std::set<std::string>& printerNames) const {
    // Stricter than orderFinished: a stopped row satisfies that check but not this one.
    return allRowsDone(printerNames, true);
}

bool KitchenOrder::orderDelivered() const {
    return orderDelivered(monitorPrinterNames());
}

bool KitchenOrder::orderUrgent() const {
    // Urgency is read from the blocks, not from the order's rows, so it is false while the blocks
    // are empty.
    return std::any_of(blocks.begin(), blocks.end(), [](const KitchenBlock& b) { return b.block == -1; });
}

// Empty when there is no current terminal, no kitchen monitor or no printer names. The overloads
// without names then select no rows, and orderFinished() and orderDelivered() return true.
std::set<std::string> KitchenOrder::monitorPrinterNames() {
    const auto me = Terminal::me();
    if (!me || !me->kitchenMonitor) return {};
    return me->kitchenMonitor->virtualPrinterNames().value_or(std::set<std::string>{});
}

}  // namespace km
