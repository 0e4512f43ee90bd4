/*
 * Implements the rows of an order: reading and writing them as JSON, copying them, walking and
 * searching their children, and deciding whether two rows count as the same. Reading runs through
 * a table of fields, and a row's item may be shared with an equal one read earlier while a
 * SharedItemSnapshots scope is alive on the thread. Comparison is recursive: compareTo calls
 * compareChild, which sorts the children of both rows and calls compareTo on each pair.
 */
#include "order_row.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/json.h"
#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "foundation/text_set.h"
#include "foundation/uuid.h"
#include "model/catalogue/lenient_codecs.h"
#include "model/orders/pricing.h"
#include "model/table_record.h"

namespace km {

namespace {

// The innermost scope alive on this thread, or null when there is none. Being per thread, it needs
// no lock, and a scope has no effect on reads made by other threads.
thread_local SharedItemSnapshots* currentSnapshots = nullptr;

// A row's item, shared with an identical snapshot read before (SharedItemSnapshots).
struct ItemSnapshot : json::Record<Item> {
    SharedBox<Item> make(const json::value& v) const { return SharedItemSnapshots::read(v); }
};

const json::Fields<OrderRowWeight>& weightFields() {
    using W = OrderRowWeight;
    static const json::Fields<W> f{
        json::field("weight", &W::weight, json::MoneyOrNull{}),
        json::field("scale", &W::scale, json::Text{}),
    };
    return f;
}

// Always "OrderRow"; never read.
json::Field<OrderRow> rowTypeField() {
    return json::custom<OrderRow>(
        "rowType", [](OrderRow&, const json::value&) {},
        [](const OrderRow&, auto& out) { out.plainString("OrderRow"); }, json::WriteOnly);
}

const json::Fields<OrderRow>& rowFields() {
    using R = OrderRow;
    // "rowType" and "parentLocation" are written but not read, so a row that is written and read
    // back has lost its parent location. The orElse steps supply what a row lacks, which lets
    // fromJson start from an unstamped one.
    static const json::Fields<R> f{
        // A row that comes without id is new.
        json::field("id", &R::id, json::Text{}).orElse([](R& r) { r.id = uuidV4(); }),
        json::field("version", &R::version, json::Int<>{}),
        json::field("productType", &R::productType, json::ProductType{}),
        json::field("block", &R::block, json::IntOnly<>{}, json::Required),
        json::field("level", &R::level, json::IntOnly<>{}, json::Required),
        json::listOrEmptyField("notes", &R::notes, json::TextList{}),
        json::field("priceListId", &R::priceListId, json::Text{}),
        json::field("menuId", &R::menuId, json::Text{}),
        json::field("item", &R::item, ItemSnapshot{}),
        json::field("payment", &R::payment, json::Record<BillPayment>{}),
        json::field("orderId", &R::orderId, json::Text{}),
        json::listOrEmptyField("statTags", &R::statTags, json::TextList{}),
        json::listOrEmptyField("child", &R::child, json::List<json::Record<OrderRow>>{}),
        json::field("weight", &R::weight, json::Record<OrderRowWeight>{}),
        json::field("quantity", &R::quantity, json::IntOnly<>{}, json::Required),
        json::field("measureUnit", &R::measureUnit, json::Text{}),
        json::field("imposedPrice", &R::imposedPrice, json::Money{}),
        json::field("computedPrice", &R::computedPrice, json::Money{}),
        json::field("computedRowTotal", &R::computedRowTotal, json::Money{}),
        json::field("discountedRowTotal", &R::discountedRowTotal, json::Money{}),
        json::field("isPrinted", &R::isPrinted, json::Bool{}),
        json::field("isProcessed", &R::isProcessed, json::Bool{}),
        json::field("isHandledByTrackingLogic", &R::isHandledByTrackingLogic, json::Bool{}),
        json::field("isReadOnly", &R::isReadOnly, json::Bool{}),
        json::field("unitPrice", &R::unitPrice, json::Money{}),
        json::field("netUnitPrice", &R::netUnitPrice, json::Money{}),
        json::field("taxValue", &R::taxValue, json::Money{}),
        json::field("taxRounding", &R::taxRounding, json::Money{}),
        json::field("taxRate", &R::taxRate, json::Money{}),
        json::field("composedItemPart", &R::composedItemPart, json::Money{}),
        json::field("discountedComposedItemPart", &R::discountedComposedItemPart, json::Money{}),
        json::field("sellDepartment", &R::sellDepartment, json::Record<SellDepartment>{}),
        json::field("parentQuantity", &R::parentQuantity, json::Int<>{}),
        // Without a readable time the row is created now (UTC).
        json::field("createdAt", &R::createdAt, json::DateOrDefault{}).orElse([](R& r) {
            r.createdAt = DateTime::nowUtc();
        }),
        rowTypeField(),
        json::field("isOffered", &R::isOffered, json::Bool{}),
        json::field("forcedDescription", &R::forcedDescription, json::Text{}),
        json::field("message", &R::message, json::Text{}),
        json::field("messagePrinters", &R::messagePrinters, json::TextList{}),
        json::field("isSplitBill", &R::isSplitBill, json::Bool{}),
        json::field("splitBillRowDetail", &R::splitBillRowDetail, json::Record<SplitBillRowDetail>{}),
        json::field("composedItem", &R::composedItem, json::Record<ComposedItem>{}),
        json::field("composedItemReference", &R::composedItemReference,
                    json::Record<ComposedItemReference>{}),
        json::field("kmWorkingStatus", &R::kmWorkingStatus, json::Record<OrderRowWorkingStatus>{})
            .orElse([](R& r) { r.kmWorkingStatus = OrderRowWorkingStatus(); }),
        json::field("parentLocation", &R::parentLocation, json::Record<OrderLocation>{}, json::WriteOnly),
        json::field("menuRowTag", &R::menuRowTag, json::Text{}),
        json::field("magneticItemContext", &R::magneticItemContext, json::Record<MagneticItemContext>{}),
        json::field("prodTime", &R::prodTime, json::Int<>{}),
        json::field("tipPercentageBase", &R::tipPercentageBase, json::TipPercentageBaseCodec{}),
        json::field("doseId", &R::doseId, json::Text{}),
        json::field("dosePercent", &R::dosePercent, json::Money{}),
    };
    return f;
}

// A row without item and a row whose item has no id give the same none; compareTo relies on a
// later check to tell them apart.
std::optional<std::string> itemId(const OrderRow& r) {
    return r.item ? r.item->id : std::nullopt;
}

bool magnetic(const OrderRow& r) {
    return r.item && r.item->extraProps && r.item->extraProps->magnet;
}

std::optional<std::string> magneticRowId(const OrderRow& r) {
    return r.magneticItemContext ? r.magneticItemContext->rowId : std::nullopt;
}

bool hasChildren(const OrderRow& r) {
    return r.child && !r.child->empty();
}

// What the kitchen must do with a row beyond its item: its notes (none and an empty list alike),
// its dose and where the kitchen stands with it. Rows that differ here are different dishes.
bool sameKitchenWork(const OrderRow& a, const OrderRow& b) {
    // Static because the lambda returns a reference, which must outlive the call. The notes are
    // then compared in order: the same two notes in reverse order make different work.
    static const std::vector<std::string> kNoNotes;
    const auto notes = [](const OrderRow& r) -> const std::vector<std::string>& {
        return r.notes ? *r.notes : kNoNotes;
    };
    if (notes(a) != notes(b)) return false;
    if (a.doseId != b.doseId || a.dosePercent != b.dosePercent) return false;
    return a.kmWorkingStatus.workingStatus() == b.kmWorkingStatus.workingStatus() &&
           a.kmWorkingStatus.finishedQuantity == b.kmWorkingStatus.finishedQuantity;
}

// The key by which variants are ordered.
std::string variantKey(const OrderRow& r) {
    // A row without item sorts under this word among the real ids, while an item without id has an
    // empty key and comes first.
    if (!r.item) return "invalid";
    return r.item->id.value_or("");
}

void addPrinters(std::vector<std::string>& set, const std::vector<std::string>& names) {
    for (const auto& n : names) addToTextSet(set, n);
}

}  // namespace

// Scopes nest as a stack: the new one remembers the one before it and takes over. It starts
// without snapshots and does not look into the outer scope's. Scopes must end in reverse order on
// the thread that opened them, or the pointer would be left on a destroyed one.
SharedItemSnapshots::SharedItemSnapshots() : _outer(currentSnapshots) {
    currentSnapshots = this;
}

SharedItemSnapshots::~SharedItemSnapshots() {
    currentSnapshots = _outer;
}

// Sharing needs an open scope and an object with a textual "_id"; anything else is read as an item
// of its own. Otherwise the snapshots kept under that id are compared, and an identical one hands
// over its item, so both rows hold the same one.
SharedBox<Item> SharedItemSnapshots::read(const json::value& v) {
    SharedItemSnapshots* const shared = currentSnapshots;
    const json::object* o = shared ? v.if_object() : nullptr;
    const json::value* id = o ? o->if_contains("_id") : nullptr;
    if (!id || !id->is_string()) return Item::sharedFromJson(v);
    std::vector<Read>& same = shared->_byId[std::string_view(id->get_string())];
    // An edited item has a new "updatedAt": a snapshot whose time differs is passed over unwalked.
    const json::value* updated = o->if_contains("updatedAt");
    // The newest snapshot is tried first. Different times rule a candidate out cheaply, but equal
    // times prove nothing, so the whole JSON is still compared; when either side lacks the time,
    // that comparison alone decides.
    for (auto earlier = same.rbegin(); earlier != same.rend(); ++earlier) {
        const json::value* earlierUpdated = earlier->json->get_object().if_contains("updatedAt");
        if (updated && earlierUpdated && !json::identical(*updated, *earlierUpdated)) continue;
        if (json::identical(*earlier->json, v)) return earlier->item;
    }
    SharedBox<Item> item = Item::sharedFromJson(v);
    // At most kCompared snapshots are kept for each id, the oldest leaving first. This bounds the
    // comparisons per row; an item that leaves is merely read again if it comes back.
    if (same.size() == kCompared) same.erase(same.begin());
    // Only the address of the JSON is kept, so the parsed document must stay alive and unmoved for
    // as long as the scope is used for reading.
    same.push_back({&v, item});
    return item;
}

OrderRowWeight OrderRowWeight::fromJson(const boost::json::value& v) {
    return json::readRecord(weightFields(), v);
}

KM_TABLE_RECORD_WRITE(OrderRowWeight, weightFields)

OrderRow OrderRow::create(std::int64_t block, std::int64_t level, std::int64_t quantity) {
    OrderRow r;
    r.id = uuidV4();
    r.block = block;
    r.level = level;
    r.quantity = quantity;
    r.createdAt = DateTime::nowUtc();
    return r;
}

OrderRow OrderRow::fromJson(const boost::json::value& v) {
    // The fields give what costs (a new id, now, a new working status) only when the row lacks it.
    return json::readRecord(rowFields(), v, OrderRow(OrderRowWorkingStatus::Unstamped{}));
}

KM_TABLE_RECORD_WRITE(OrderRow, rowFields)

OrderRow OrderRow::copy() const {
    // The copy keeps the row's id and creation time, so it stands for the same row. The two
    // discount sums are reset, and as children go through copy() themselves, theirs are reset at
    // every depth.
    OrderRow c = *this;
    c.discountsBeforeTotal = Decimal();
    c.discountsAfterTotal = Decimal();
    if (child) c.child = copyListOfClasses(*child, [](const OrderRow& r) { return r.copy(); });
    if (parentLocation) c.parentLocation = parentLocation->copy();
    return c;
}

// Calls fn on this row and then on its direct children, not on deeper ones. What fn did before a
// throw stays done.
void OrderRow::apply(const std::function<void(OrderRow&)>& fn) {
    fn(*this);
    if (!child) return;
    // Counted after the call on the row itself, so fn may still change the child list at that
    // point, but no longer once the children are being walked.
    const std::size_t count = child->size();
    for (std::size_t i = 0; i < count; ++i) {
        // Checked before each access so that the index stays in range; the check after the loop
        // catches a change made by the last call. Only the count is compared, so fn may alter the
        // children themselves.
        if (!child || child->size() != count)
            throw std::logic_error("the children of a row changed while it was walked");
        fn((*child)[i]);
    }
    if (!child || child->size() != count)
        throw std::logic_error("the children of a row changed while it was walked");
}

// Collects from the children at every depth first, then from the row's own item. The message
// printers count only when there is a message to print.
std::vector<std::string> OrderRow::usedPrinters() const {
    std::vector<std::string> set;
    if (child)
        for (const auto& c : *child) addPrinters(set, c.usedPrinters());
    if (item && item->stampante) addPrinters(set, *item->stampante);
    if (message && messagePrinters) addPrinters(set, *messagePrinters);
    return set;
}

// The pointer leads into the row's item and holds only as long as that item and its doses stay in
// place. Null means that no dose is chosen or that the item does not list the chosen one.
const Dose* OrderRow::selectedDose() const {
    if (!doseId || !item || !item->extraProps || !item->extraProps->dosi) return nullptr;
    for (const auto& d : *item->extraProps->dosi)
        if (d.id == *doseId) return &d;
    return nullptr;
}

bool OrderRow::isRowRelatedToOther() const {
    return magneticRowId(*this).has_value() || isComposedItemRow();
}

// Reaches the row and its direct children; rows further down keep the order id they had.
void OrderRow::bindOrderId(const std::string& id_) {
    orderId = id_;
    if (child)
        for (auto& c : *child) c.orderId = id_;
}

// Several tests refuse a row as soon as either side has the property, even with equal values: a
// payment, an imposed price, a sale by weight, a forced description or a message. Such a row does
// not even match itself, so this is no plain equality.
bool OrderRow::compareTo(const OrderRow& other, bool checkQuantity, bool ignoreComposedItem) const {
    if (version != other.version || block != other.block) return false;
    if (itemId(*this) != itemId(other)) return false;
    if (payment || other.payment) return false;
    if (!compareChild(other)) return false;
    if (pricing::soldByWeight(*this) || pricing::soldByWeight(other)) return false;
    if (measureUnit != other.measureUnit) return false;
    if (imposedPrice || other.imposedPrice) return false;
    if (checkQuantity && quantity != other.quantity) return false;
    if (priceListId != other.priceListId) return false;
    // Two rows without item have passed the id test above as equal; they are refused here, which
    // also protects the uses of item below.
    if (!item) return false;
    const ItemPrice* price = item->getItemPrice(priceListId);
    if (!price) return false;
    // The price list is the same on both sides by now, but each price comes from the row's own
    // item snapshot. Rows of one item taken before and after a price change can therefore differ.
    const ItemPrice* otherPrice = other.item ? other.item->getItemPrice(other.priceListId) : nullptr;
    if (!price->compareTo(otherPrice)) return false;
    if (forcedDescription || message || other.forcedDescription || other.message) return false;
    if (!sameKitchenWork(*this, other)) return false;
    // The flag lifts this test for the row itself only; it is not handed down to the children.
    if (!ignoreComposedItem && (composedItemReference || other.composedItemReference)) return false;
    if (magneticRowId(*this) != magneticRowId(other)) return false;
    if (magnetic(*this) || magnetic(other)) return false;
    if (item->checkBoolFlag("f11") || (other.item && other.item->checkBoolFlag("f11"))) return false;
    return true;
}

// The order of the children does not matter across different items: lists with items "b", "a" and
// "a", "b" both sort to "a", "b" and are compared pairwise. Their quantities must always agree,
// whatever the caller chose for the rows above. A missing list equals an empty one.
bool OrderRow::compareChild(const OrderRow& other) const {
    const bool mine = hasChildren(*this);
    if (mine != hasChildren(other)) return false;
    if (!mine) return true;
    if (child->size() != other.child->size()) return false;
    const std::vector<OrderRow> a = sortedVariants();
    const std::vector<OrderRow> b = other.sortedVariants();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!a[i].compareTo(b[i], true)) return false;
    return true;
}

// Sorts a copy, so the row's own children keep their order. Children with the same key stay in
// list order, which decides how compareChild pairs them.
std::vector<OrderRow> OrderRow::sortedVariants() const {
    if (!child) return {};
    std::vector<OrderRow> sorted = *child;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const OrderRow& a, const OrderRow& b) { return variantKey(a) < variantKey(b); });
    return sorted;
}

// The result is -1, 0 or 1: keys 5 and 3 give 1 - 0 = 1, keys 3 and 5 give 0 - 1 = -1. Comparing
// instead of subtracting avoids overflow with distant keys. A missing item or key counts as 0.
OrderRow::Compare OrderRow::compareBy(std::function<std::optional<std::int64_t>(const Item&)> key) {
    return [key = std::move(key)](const OrderRow& a, const OrderRow& b) {
        const std::int64_t ka = a.item ? key(*a.item).value_or(0) : 0;
        const std::int64_t kb = b.item ? key(*b.item).value_or(0) : 0;
        return (ka > kb) - (ka < kb);
    };
}

// Looks at a row, then at everything below it, then at the next row, and stops at the first match.
// The result names the list that directly holds the row and its index there, so it is valid only
// until that list changes.
std::optional<OrderRowWithIndex> deepSearchRowById(std::vector<OrderRow>& rows, const std::string& id) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id == id) return OrderRowWithIndex{&rows, i};
        if (rows[i].child)
            if (auto found = deepSearchRowById(*rows[i].child, id)) return found;
    }
    return std::nullopt;
}

// A negative result means "before", which gives the strict order std::stable_sort needs; rows that
// compare as 0 keep their relative places.
void stableSort(std::vector<OrderRow>& rows, const OrderRow::Compare& compare) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&compare](const OrderRow& a, const OrderRow& b) { return compare(a, b) < 0; });
}

}  // namespace km
