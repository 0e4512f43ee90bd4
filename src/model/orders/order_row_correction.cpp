/*
 * Turns a typed change into a record that holds an order row before and after it, and reads and
 * writes that record as JSON. create and reapply both go through build, which checks the argument
 * that the type needs, copies the row and lets apply make the changed one. apply records the delta
 * before it edits the row, since the delta is measured against the old quantity and price.
 * fromJson does not run apply: it recomputes the delta with recordDelta and takes the changed row
 * from the JSON.
 */
#include "order_row_correction.h"

#include <limits>
#include <stdexcept>

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "foundation/uuid.h"

namespace km {

namespace {

using RC = OrderRowCorrection;

// Serves writing alone: fromJson reads these keys by hand, so a key that changes here must change
// there too.
const json::Fields<RC>& headFields() {
    static const json::Fields<RC> f{
        json::field("uuid", &RC::uuid, json::Text{}, json::Required),
        json::field("creationTime", &RC::creationTime, json::Date{}, json::Required),
        json::field("originalRow", &RC::originalRow, json::Record<OrderRow>{}, json::Required),
        json::field("changedRow", &RC::changedRow, json::Record<OrderRow>{}),
        json::field("type", &RC::type, json::Text{}, json::Required),
    };
    return f;
}

// The arguments of a change, in writer order after the head.
const json::Fields<RC>& entityFields() {
    // Serves both directions: a key added here is read by fromJson and written by writeTo. The
    // table requires none of them; missingArgument checks what a type needs.
    static const json::Fields<RC> f{
        json::field("changedChildType", &RC::changedChildType, json::Text{}),
        json::field("changedChildId", &RC::changedChildId, json::Text{}),
        json::field("decimalEntity", &RC::decimalEntity, json::Money{}),
        json::field("integerEntity", &RC::integerEntity, json::Int<>{}),
        json::field("reason", &RC::reason, json::Text{}),
        json::field("deltaDecimalEntity", &RC::deltaDecimalEntity, json::Money{}),
        json::field("deltaIntegerEntity", &RC::deltaIntegerEntity, json::Int<>{}),
        json::field("stringEntity", &RC::stringEntity, json::Text{}),
        json::field("objectEntity", &RC::objectEntity, json::Raw{}),
    };
    return f;
}

// For these types apply dereferences integerEntity, so a new type that does the same belongs here.
// ChangeProductTime stays out because it copies the optional: no integer clears the time.
bool needsInteger(std::string_view type) {
    return type == RC::kChangeQty || type == RC::kPartialPay || type == RC::kPartialEvasion;
}

// ChangeWeight and AccumulateMagneticTotal read decimalEntity too, but without one apply leaves
// the weight or the context as it was.
bool needsDecimal(std::string_view type) {
    return type == RC::kImposePrice;
}

// The argument that the type requires and the correction lacks, if any.
const char* missingArgument(const RC& c) {
    if (needsInteger(c.type) && !c.integerEntity) return "integerEntity";
    if (needsDecimal(c.type) && !c.decimalEntity) return "decimalEntity";
    return nullptr;
}

// The working status that a status type sets, if it is one.
const char* statusOf(std::string_view type) {
    if (type == RC::kStartWorkingOnRow) return OrderRowWorkingStatus::kStarted;
    if (type == RC::kStopWorkingOnRow) return OrderRowWorkingStatus::kStopped;
    if (type == RC::kNotWorkingOnRow) return OrderRowWorkingStatus::kPending;
    if (type == RC::kDelivered) return OrderRowWorkingStatus::kDelivered;
    return nullptr;
}

// Builds the correction from `c`, which holds the type and the arguments.
OrderRowCorrection build(const OrderRow& row, OrderRowCorrection c) {
    // Must come before apply, which dereferences the argument.
    if (const char* missing = missingArgument(c))
        throw std::invalid_argument("a correction of type " + c.type + " needs " + missing);
    c.uuid = uuidV4();
    c.creationTime = DateTime::nowUtc();
    c.originalRow = row.copy();
    c.changedRow.reset();
    // An empty changedRow has two meanings: the type removes the row, or it is "ChangeChild", for
    // which apply is not run.
    if (c.type != RC::kChangeChild) c.changedRow = c.apply(row.copy());
    return c;
}

}  // namespace

OrderRowCorrection OrderRowCorrection::create(const OrderRow& row, std::string_view type,
                                              OrderRowCorrection arguments) {
    // The type parameter wins over a type set in the arguments.
    arguments.type = std::string(type);
    return build(row, std::move(arguments));
}

// Tests first the types that remove the row, then those that edit one field; a type that matches
// no case changes nothing but the computed row total. A direct caller must have set the argument
// that missingArgument asks for.
std::optional<OrderRow> OrderRowCorrection::apply(OrderRow row) {
    // After the edit, a change from 2 to 5 would compare 5 with 5 and record 0 instead of 3.
    recordDelta(row);
    if (type == kRemove || type == kClearRow || type == kCoverFix) return std::nullopt;
    if (type == kMoveOrderToNewLocation) return std::nullopt;
    // The integer is the quantity that the row keeps, so 0 removes the row. No delta is recorded
    // for this type.
    if (type == kPartialPay && integerEntity == 0) return std::nullopt;

    if (type == kChangeQty) {
        row.quantity = *integerEntity;
    } else if (type == kImposePrice) {
        row.imposedPrice = decimalEntity;
    } else if (type == kPartialPay) {
        row.quantity = *integerEntity;
    } else if (type == kChangeWeight) {
        // Replaces the whole weight record: without stringEntity the old scale is dropped as well.
        if (decimalEntity) row.weight = OrderRowWeight{.weight = decimalEntity, .scale = stringEntity};
    } else if (type == kAccumulateMagneticTotal) {
        if (decimalEntity && row.magneticItemContext) row.magneticItemContext->accumulate(*decimalEntity);
    } else if (type == kPartialEvasion) {
        // Set directly, so updatedAt keeps its stamp; the status types below go through the
        // setter, which renews it.
        row.kmWorkingStatus.finishedQuantity = *integerEntity;
    } else if (const char* status = statusOf(type)) {
        row.kmWorkingStatus.setWorkingStatus(status);
    } else if (type == kChangeProductTime) {
        row.prodTime = integerEntity;
    }
    // Order::total counts a missing row total as zero, so the row has to be priced again before
    // its amount shows there.
    row.computedRowTotal.reset();
    return row;
}

void OrderRowCorrection::recordDelta(const OrderRow& row) {
    if (type == kRemove || type == kClearRow || type == kCoverFix) {
        // Removal counts as a change to 0: a row of 4 records -4.
        deltaIntegerEntity = quantityDelta(0, row.quantity);
    } else if (type == kChangeQty) {
        deltaIntegerEntity = quantityDelta(*integerEntity, row.quantity);
    } else if (type == kImposePrice) {
        const Decimal quantity = Decimal::fromInt64(row.quantity);
        // A row without a computed price counts as 0. Imposing 5 on 3 pieces computed at 7 gives
        // 15 - 21 = -6.
        deltaDecimalEntity = *decimalEntity * quantity - row.computedPrice.value_or(Decimal()) * quantity;
    }
}

std::int64_t OrderRowCorrection::quantityDelta(std::int64_t to, std::int64_t from) {
    std::int64_t d = 0;
    if (!__builtin_sub_overflow(to, from, &d)) return d;
    // The sign of from tells which limit was passed: going from -1 to the largest integer gives
    // the maximum, from 1 to the smallest gives the minimum.
    return from < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The deltas are copied along: recordDelta overwrites the one it computes, and for the other types
// the earlier values stay. The child's id and type are not carried over.
OrderRowCorrection OrderRowCorrection::reapply(const OrderRow& row) const {
    OrderRowCorrection arguments;
    arguments.type = type;
    arguments.decimalEntity = decimalEntity;
    arguments.integerEntity = integerEntity;
    arguments.reason = reason;
    arguments.deltaDecimalEntity = deltaDecimalEntity;
    arguments.deltaIntegerEntity = deltaIntegerEntity;
    arguments.stringEntity = stringEntity;
    arguments.objectEntity = objectEntity;
    return build(row, std::move(arguments));
}

OrderRowCorrection OrderRowCorrection::fromJson(const boost::json::value& v) {
    const json::object& o = json::asObject(v);
    const json::value* rowValue = json::member(o, "originalRow");
    if (!rowValue) throw JsonError::missing().prefixKey("originalRow");
    OrderRow row = json::underKey("originalRow", [&] { return OrderRow::fromJson(*rowValue); });

    // The row is read below: its place starts as a reader's row, without a stamp.
    OrderRowCorrection c{.originalRow = OrderRow(OrderRowWorkingStatus::Unstamped{})};
    const json::value* typeValue = json::member(o, "type");
    if (!typeValue) throw JsonError::missing().prefixKey("type");
    c.type = json::underKey("type", [&] { return std::string(json::asText(*typeValue)); });
    json::readFields(entityFields(), o, c);
    if (const char* missing = missingArgument(c)) throw JsonError::missing().prefixKey(missing);

    // What building the correction from the row would give and the stored keys do not replace:
    // the original row, and the deltas that applying the type recomputes. The new id, time and
    // changed row that building makes are replaced below, so they are not made.
    c.recordDelta(row);
    // The row is moved away here, so recordDelta has to read it first. Running after readFields,
    // it also replaces the stored delta of a type that it handles.
    c.originalRow = std::move(row);
    const json::value* uuid = json::member(o, "uuid");
    if (!uuid) throw JsonError::missing().prefixKey("uuid");
    c.uuid = json::underKey("uuid", [&] { return std::string(json::asText(*uuid)); });
    const json::value* time = json::member(o, "creationTime");
    if (!time) throw JsonError::missing().prefixKey("creationTime");
    json::underKey("creationTime", [&] { json::Date{}.read(*time, c.creationTime); });
    const json::value* changed = json::member(o, "changedRow");
    c.changedRow.reset();
    if (changed) c.changedRow = json::underKey("changedRow", [&] { return OrderRow::fromJson(*changed); });
    return c;
}

// One body for both writers keeps the keys and their order the same in the tree and in the text.
template <class W>
void OrderRowCorrection::writeTo(W& out) const {
    out.beginObject();
    json::writeFields(headFields(), *this, out);
    json::writeFields(entityFields(), *this, out);
    out.endObject();
}

boost::json::value OrderRowCorrection::toJson() const {
    json::TreeWriter out;
    writeTo(out);
    return out.release();
}

void OrderRowCorrection::writeJson(json::TextWriter& out) const {
    writeTo(out);
}

}  // namespace km
