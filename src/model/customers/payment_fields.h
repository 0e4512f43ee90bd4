/*
 * Describes the JSON shape of a payment once, so that a payment and a record extending it read and
 * write the same keys. A caller builds the field list for its own record type, keeps it, and
 * passes it to read() or write(). Reading fills a starting record and then its descriptions;
 * writing emits both into one object, either to a streaming writer or to a tree. Filling in a
 * missing id or name is a separate step that the caller runs after read().
 */
#pragma once

// Internal to the payment and discount sources: the JSON fields of a payment type, in writer
// order, for a payment or for a record that extends it. The five description keys follow them
// and are written by hand.

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "payment.h"

namespace km::payment_fields {

// Adapts a pointer to a Payment member to a field of `R`, which may be Payment itself or a type
// derived from it. It lets the list below serve either without repeating the base class at each
// entry.
template <class R, class T, class C>
json::Field<R> of(std::string key, T Payment::*member, C codec) {
    return json::baseField<R, Payment>(std::move(key), member, std::move(codec));
}

// Builds a new list at each call, so callers should hold the result, as payment.cpp does in a
// function-local static.
template <class R>
json::Fields<R> paymentFields() {
    using P = Payment;
    // Reordering these entries reorders the written keys. The flags come last and name their own
    // base, since they are declared in ObjectWithGenericFlags and not in Payment.
    return {
        of<R>("id", &P::id, json::Text{}),
        of<R>("type", &P::type, json::Text{}),
        of<R>("group", &P::group, json::Text{}),
        of<R>("code", &P::code, json::Text{}),
        of<R>("name", &P::name, json::Text{}),
        of<R>("currency", &P::currency, json::Text{}),
        of<R>("extraFields", &P::extraFields, json::TextMap{}),
        of<R>("value", &P::value, json::Money{}),
        of<R>("isPaymentHandledByDevice", &P::isPaymentHandledByDevice, json::Bool{}),
        of<R>("externalHandlerType", &P::externalHandlerType, json::Text{}),
        of<R>("externalHandlerAddress", &P::externalHandlerAddress, json::Text{}),
        of<R>("fatturaElettronicaPaymentType", &P::fatturaElettronicaPaymentType, json::Text{}),
        of<R>("ibanCode", &P::ibanCode, json::Text{}),
        of<R>("valueCanBeModifiedOnBill", &P::valueCanBeModifiedOnBill, json::Bool{}),
        of<R>("isPreferredPayment", &P::isPreferredPayment, json::Bool{}),
        of<R>("isPreferredPaymentOnPreview", &P::isPreferredPaymentOnPreview, json::Bool{}),
        of<R>("moneyAcceptorIds", &P::moneyAcceptorIds, json::TextList{}),
        of<R>("isLotteryCashBack", &P::isLotteryCashBack, json::Bool{}),
        of<R>("isDelayedPayment", &P::isDelayedPayment, json::Bool{}),
        of<R>("isCashDrawal", &P::isCashDrawal, json::Bool{}),
        of<R>("canBeUsedOnPOS", &P::canBeUsedOnPOS, json::Bool{}),
        of<R>("canBeUsedOnHandheld", &P::canBeUsedOnHandheld, json::Bool{}),
        of<R>("canBeUsedOnApp", &P::canBeUsedOnApp, json::Bool{}),
        of<R>("canBeUsedOnTakeAway", &P::canBeUsedOnTakeAway, json::Bool{}),
        of<R>("canBeUsedOnDelivery", &P::canBeUsedOnDelivery, json::Bool{}),
        of<R>("canBeUsedOnSelfOrdering", &P::canBeUsedOnSelfOrdering, json::Bool{}),
        of<R>("costCenterId", &P::costCenterId, json::Text{}),
        of<R>("statTags", &P::statTags, json::TextList{}),
        of<R>("isDiscountToPay", &P::isDiscountToPay, json::Bool{}),
        of<R>("vatRate", &P::vatRate, json::MoneyOrNull{}),
        of<R>("forcedTender", &P::forcedTender, json::Text{}),
        of<R>("generatesWasteMovement", &P::generatesWasteMovement, json::Bool{}),
        of<R>("isGroupWide", &P::isGroupWide, json::Bool{}),
        of<R>("allowedOperators", &P::allowedOperators, json::TextList{}),
        json::baseField<R, ObjectWithGenericFlags>("flags", &ObjectWithGenericFlags::flags, json::TextMap{}),
    };
}

// The fields read and written, then the five description keys.
template <class R>
R read(const json::Fields<R>& fields, const boost::json::value& v, R start) {
    // `start` is a by-value copy, so the caller's record is untouched; it supplies the defaults
    // for keys that the object lacks.
    json::readFields(fields, json::asObject(v), start);
    // Assigned as a whole: descriptions already in `start` do not survive, even when the object
    // holds none.
    start.descriptions = ItemDescriptionContextHelpers::itemDescriptionByContextFromJson(v);
    return start;
}

// `W` can be any writer with the same interface, which keeps the text and tree forms identical in
// keys and order.
template <class R, class W>
void write(const json::Fields<R>& fields, const R& r, W& out) {
    out.beginObject();
    json::writeFields(fields, r, out);
    // Must stay between the begin and end calls, because the description keys sit beside the
    // payment's own keys rather than in a nested object.
    ItemDescriptionContextHelpers::writeItemDescriptions(r.descriptions, out);
    out.endObject();
}

template <class R>
boost::json::value write(const json::Fields<R>& fields, const R& r) {
    json::TreeWriter out;
    // Picks the three-argument overload above; the tree is released only once the object has been
    // closed.
    write(fields, r, out);
    return out.release();
}

// What the reader gives a payment or discount whose object lacks "id" or "name".
void completeIdAndName(Payment& p, const boost::json::value& v);

}  // namespace km::payment_fields
