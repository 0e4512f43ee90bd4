/*
 * Maps a reservation to and from JSON, and stamps new ones with their creation time. One field
 * table pairs each key with a member and a codec, and the macro at the end uses it to supply the
 * reader and both writers. The table carries data without interpreting it: no field is computed
 * from another, so related values such as the start date and its text form travel separately.
 */
#include "reservation.h"

#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<Reservation>& reservationFields() {
    using R = Reservation;
    // The codec has to suit the member: dates, money, whole numbers and id lists each have their
    // own, and the duration is a nested record with its own JSON form. Most keys equal the
    // member's name, but the id is stored under "_id". The extra questions go through as a raw
    // object, so their inner keys need no entry here. "createdAt" is the only entry marked
    // required, which matches its member being a plain DateTime with no "not set" state, unlike
    // the other dates.
    static const json::Fields<R> f{
        json::field("_id", &R::id, json::Text{}),
        json::field("externalId", &R::externalId, json::Text{}),
        json::field("customerId", &R::customerId, json::Text{}),
        json::field("reservationConfigId", &R::reservationConfigId, json::Text{}),
        json::field("reservationDuration", &R::reservationDuration, json::Record<ReservationDuration>{}),
        json::field("notes", &R::notes, json::Text{}),
        json::field("createdBy", &R::createdBy, json::Text{}),
        json::field("paymentId", &R::paymentId, json::Text{}),
        json::field("paymentToken", &R::paymentToken, json::Text{}),
        json::field("paymentStatus", &R::paymentStatus, json::Text{}),
        json::field("shopLogin", &R::shopLogin, json::Text{}),
        json::field("customerFirstName", &R::customerFirstName, json::Text{}),
        json::field("customerLastName", &R::customerLastName, json::Text{}),
        json::field("customerPhone", &R::customerPhone, json::Text{}),
        json::field("customerEmail", &R::customerEmail, json::Text{}),
        json::field("reservationState", &R::reservationState, json::Text{}),
        json::field("startString", &R::startString, json::Text{}),
        json::field("endString", &R::endString, json::Text{}),
        json::field("tableIds", &R::tableIds, json::TextList{}),
        json::field("reservationConfigIds", &R::reservationConfigIds, json::TextList{}),
        json::field("productsId", &R::productsId, json::TextList{}),
        json::field("synced", &R::synced, json::Date{}),
        json::field("start", &R::start, json::Date{}),
        json::field("end", &R::end, json::Date{}),
        json::field("cost", &R::cost, json::Money{}),
        json::field("places", &R::places, json::Int<>{}),
        json::field("kidPlaces", &R::kidPlaces, json::Int<>{}),
        json::field("paid", &R::paid, json::Bool{}),
        json::field("internal", &R::internal, json::Bool{}),
        json::field("acceptedBeachRules", &R::acceptedBeachRules, json::Bool{}),
        json::field("acceptedPrivacyRules", &R::acceptedPrivacyRules, json::Bool{}),
        json::field("acceptedMarketingData", &R::acceptedMarketingData, json::Bool{}),
        json::field("acceptedNoRefundRules", &R::acceptedNoRefundRules, json::Bool{}),
        json::field("billPrinted", &R::billPrinted, json::Bool{}),
        json::field("generalPrivacyConsent", &R::generalPrivacyConsent, json::Bool{}),
        json::field("marketingPrivacyConsent", &R::marketingPrivacyConsent, json::Bool{}),
        json::field("profilingPrivacyConsent", &R::profilingPrivacyConsent, json::Bool{}),
        json::field("memorandumSent", &R::memorandumSent, json::Bool{}),
        json::field("memorandumSentDate", &R::memorandumSentDate, json::Date{}),
        json::field("extraQuestions", &R::extraQuestions, json::RawObject{}),
        json::field("tableRegionId", &R::tableRegionId, json::Text{}),
        json::field("createdAt", &R::createdAt, json::Date{}, json::Required),
        json::field("deletedAt", &R::deletedAt, json::Date{}),
        json::field("updatedAt", &R::updatedAt, json::Date{}),
        json::field("version", &R::version, json::Int<>{}),
    };
    return f;
}

}  // namespace

// Everything but the creation time keeps its initialiser: the state is "confirmed", the places are
// 0 and there is no id, so key() returns an empty text until the caller sets one.
Reservation Reservation::create() {
    Reservation r;
    r.createdAt = DateTime::nowUtc();
    return r;
}

// Supplies fromJson() as well as toJson() and writeJson(), so a key changed in the table changes
// in all three.
KM_TABLE_RECORD_JSON(Reservation, reservationFields)

}  // namespace km
