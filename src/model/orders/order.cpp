/*
 * Turns an order to and from JSON, copies it, gathers its printer names and files corrections
 * against its rows. One field table drives both reading and writing, while copying names the
 * members by hand. The setters for a cook's work build corrections from a row and leave `child` as
 * it is; what they record passes through addCorrection, which keeps one list per row id. Filed
 * records are shared between the copies of an order, so a change puts a new record in the list
 * instead of editing the old one.
 */
#include "order.h"

#include <stdexcept>

#include "foundation/json_fields.h"
#include "foundation/logger.h"
#include "foundation/money.h"
#include "foundation/text_set.h"
#include "foundation/uuid.h"
#include "model/config/configuration.h"
#include "model/table_record.h"

namespace km {

namespace {

// Each list element is a correction object; the records are shared by the copies.
struct CorrectionList {
    bool read(const json::value& v, OrderRowCorrections& out) const {
        const json::array& a = json::asArray(v);
        out.clear();
        out.reserve(a.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            try {
                out.push_back(std::make_shared<const OrderRowCorrection>(OrderRowCorrection::fromJson(a[i])));
            } catch (JsonError& e) {
                // Puts the element's position into the error's path before passing it on, so that
                // a failure deep in a correction can be traced to its list entry.
                e.prefixIndex(i);
                throw;
            }
        }
        return true;
    }
    template <class W>
    void write(W& out, const OrderRowCorrections& list) const {
        out.beginArray();
        for (const auto& c : list) json::Record<OrderRowCorrection>{}.write(out, *c);
        out.endArray();
    }
    json::value write(const OrderRowCorrections& list) const { return json::valueOf(*this, list); }
};

// `flags` is declared in the base class, so its member pointer has the base's type and the field
// must name both classes.
json::Field<Order> orderFlagsField() {
    return json::baseField<Order, ObjectWithGenericFlags>("flags", &ObjectWithGenericFlags::flags,
                                                          json::TextMap{});
}

const json::Fields<Order>& orderFields() {
    using O = Order;
    static const json::Fields<O> f{
        json::field("_id", &O::id, json::Text{}, json::Required),
        json::field("type", &O::type, json::Text{}),
        json::field("location", &O::location, json::Record<OrderLocation>{}),
        json::field("status", &O::status, json::Record<OrderStatus>{}, json::Required),
        json::field("notes", &O::notes, json::Text{}),
        json::field("orderCounter", &O::orderCounter, json::Text{}),
        json::field("currency", &O::currency, json::Text{}),
        json::field("child", &O::child, json::List<json::Record<OrderRow>>{}, json::Required),
        json::field("corrections", &O::corrections, json::Map<CorrectionList>{}, json::Required),
        json::field("totals", &O::totals, json::Record<OrderTotals>{}),
        json::field("dailyCashDelta", &O::dailyCashDelta, json::Money{}),
        json::field("isSplitPayment", &O::isSplitPayment, json::Bool{}),
        json::field("customercode", &O::customercode, json::Text{}),
        json::field("printedAt", &O::printedAt, json::Date{}),
        json::field("createdAt", &O::createdAt, json::Date{}, json::Required),
        json::field("updatedAt", &O::updatedAt, json::Date{}),
        json::field("deletedAt", &O::deletedAt, json::Date{}),
        json::field("version", &O::version, json::Int<>{}),
        json::field("globals", &O::globals, json::Record<DataContext>{}, json::Required),
        json::field("getsNumberFromPrinter", &O::getsNumberFromPrinter, json::Bool{}, json::Required),
        json::field("counterValueObject", &O::counterValueObject, json::Record<CounterValue>{}),
        orderFlagsField(),
    };
    return f;
}

void addNonEmpty(std::vector<std::string>& set, const std::vector<std::string>& names) {
    for (const auto& n : names)
        if (!n.empty()) addToTextSet(set, n);
}

}  // namespace

Order Order::create(std::optional<OrderLocation> location) {
    Order o;
    o.id = uuidV4();
    o.location = std::move(location);
    o.status = OrderStatus::create();
    o.createdAt = DateTime::roundedNowUtc();
    o.version = 1;
    o.customercode = Configuration::instance().shopCode;
    return o;
}

Order Order::fromJson(const boost::json::value& v) {
    return json::readRecord(orderFields(), v);
}

KM_TABLE_RECORD_WRITE(Order, orderFields)

Order Order::copy(bool skipChild, bool skipCorrections) const {
    return copyFiltering(skipChild, skipCorrections);
}

// Starts from a default order and takes over the members one by one: a member added to the class
// is lost in copies, and so in packed orders, until it gets a line here.
Order Order::copyFiltering(bool skipChild, bool skipCorrections) const {
    Order c;
    if (location) c.location = location->copy();
    c.type = type;
    c.notes = notes;
    c.currency = currency;
    c.isSplitPayment = isSplitPayment;
    c.id = id;
    c.status = status.copy();
    c.orderCounter = orderCounter;
    if (!skipChild) c.child = copyListOfClasses(child, [](const OrderRow& r) { return r.copy(); });
    if (!skipCorrections) c.corrections = corrections;  // new lists of the same records
    c.printedAt = printedAt;
    c.createdAt = createdAt;
    c.updatedAt = updatedAt;
    c.deletedAt = deletedAt;
    c.counterValueObject = counterValueObject;
    c.version = version;
    c.totals = totals;
    c.customercode = customercode;
    c.dailyCashDelta = dailyCashDelta;
    c.flags = flags;
    return c;
}

std::vector<std::string> Order::usedPrinters() const {
    std::vector<std::string> set;
    for (const auto& r : child) addNonEmpty(set, r.usedPrinters());
    // The row as it was before a correction counts too, so a printer stays in the list even when
    // no current row goes to it any more.
    for (const auto& [rowId, list] : corrections)
        for (const auto& c : list) addNonEmpty(set, c->originalRow.usedPrinters());
    return set;
}

void Order::addAllRows(std::vector<OrderRow> rows) {
    for (auto& r : rows) {
        // Binding comes before the move, because `r` no longer holds the row afterwards.
        r.bindOrderId(id);
        child.push_back(std::move(r));
    }
}

void Order::addCorrection(OrderRowCorrection correction) {
    // The key is a copy, not a reference: it is still used after the correction has been moved
    // from.
    const std::string key = correction.originalRow.id;
    if (key.empty()) throw std::invalid_argument("a correction of a row without id cannot be filed");
    OrderRowCorrections* list = corrections.get(key);
    if (!list) {
        corrections.set(key, {std::make_shared<const OrderRowCorrection>(std::move(correction))});
        return;
    }
    for (auto& filed : *list) {
        // One row can have corrections of several types side by side; only one of the same type is
        // replaced, and otherwise the loop falls through to the append below.
        if (filed->originalRow.id != key || filed->type != correction.type) continue;
        if (!correction.canBeMerged()) return;
        Logging::logger().d("Merging orderRowCorrection");
        // Only this order's pointer is replaced, so copies that share the old record keep seeing
        // it. The base is the filed original row, not the one in the new correction: when a
        // quantity goes from 5 to 3 and then to 2, the record left is built on the row with 5. The
        // new record is complete before the old one is released.
        filed = std::make_shared<const OrderRowCorrection>(correction.reapply(filed->originalRow));
        return;
    }
    list->push_back(std::make_shared<const OrderRowCorrection>(std::move(correction)));
}

void Order::setWorkQuantityAndStatus(std::int64_t doneQuantity, const OrderRow& row,
                                     std::string_view statusType) {
    OrderRowCorrection evasion = OrderRowCorrection::create(
        row, OrderRowCorrection::kPartialEvasion,
        {.integerEntity = doneQuantity,
         .deltaIntegerEntity = OrderRowCorrection::quantityDelta(doneQuantity, row.quantity)});
    // The status correction starts from the row with its new finished quantity.
    OrderRowCorrection status = OrderRowCorrection::create(*evasion.changedRow, statusType);
    // Filing moves the evasion away, so it has to wait until the status correction has been built
    // from its changed row.
    addCorrection(std::move(evasion));
    addCorrection(std::move(status));
}

void Order::setProductTime(std::int64_t minutes, const OrderRow& row) {
    addCorrection(
        OrderRowCorrection::create(row, OrderRowCorrection::kChangeProductTime, {.integerEntity = minutes}));
}

}  // namespace km
