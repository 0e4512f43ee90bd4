/*
 * Converts delivery data, its status changes and its payment between JSON and records, and creates
 * new ones. Each record has one field table, which its fromJson reads through and the write macro
 * receives, so key names and required fields are settled there. Values for missing keys come from
 * three places: the member initializers, a fallback in the table, or the start record handed to
 * the reader.
 */
#include "delivery_information.h"

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "foundation/uuid.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<DeliveryStatusChange>& statusChangeFields() {
    using S = DeliveryStatusChange;
    // Built on the first call and shared afterwards; the language makes this initialization run
    // once even when several threads arrive together.
    static const json::Fields<S> f{
        json::field("status", &S::status, json::Text{}),
        json::field("date", &S::date, json::Date{}),
        json::field("operatorName", &S::operatorName, json::Text{}, json::Required),
    };
    return f;
}

const json::Fields<QELOrderPayment>& paymentFields() {
    using P = QELOrderPayment;
    static const json::Fields<P> f{
        json::field("when", &P::when, json::Text{}),
        json::field("how", &P::how, json::Text{}),
    };
    return f;
}

const json::Fields<DeliveryInformation>& deliveryInformationFields() {
    using D = DeliveryInformation;
    // The fallback for a missing id runs at each read, so reading the same text without an id
    // twice gives two records with different ids.
    static const json::Fields<D> f{
        json::field("id", &D::id, json::Text{}).orElse([](D& d) { d.id = uuidV4(); }),
        json::field("source", &D::source, json::Text{}, json::Required),
        json::field("externalId", &D::externalId, json::Text{}),
        json::field("type", &D::type, json::Text{}, json::Required),
        json::field("status", &D::status, json::Text{}),
        json::field("statusChanges", &D::statusChanges, json::List<json::Record<DeliveryStatusChange>>{}),
        json::field("customerRequestedDeliveryTime", &D::customerRequestedDeliveryTime, json::Date{},
                    json::Required),
        json::field("productionRequestedTime", &D::productionRequestedTime, json::Date{}),
        json::field("deliveryTime", &D::deliveryTime, json::Date{}),
        json::field("printRequestedAnticipation", &D::printRequestedAnticipation, json::Int<>{}),
        json::field("customerId", &D::customerId, json::Text{}),
        json::field("address", &D::address, json::Record<CustomerAddress>{}),
        json::field("notes", &D::notes, json::Text{}),
        json::field("load", &D::load, json::Int<>{}),
        json::field("paid", &D::paid, json::Bool{}),
        json::field("payment", &D::payment, json::Record<QELOrderPayment>{}),
        json::field("firstOrderNumber", &D::firstOrderNumber, json::Text{}),
        json::field("scheduleNow", &D::scheduleNow, json::Bool{}),
        json::field("rider", &D::rider, json::Record<Rider>{}),
        json::field("fidelityCard", &D::fidelityCard, json::Record<FidelityCard>{}),
        json::field("printed", &D::printed, json::Bool{}),
        json::field("billed", &D::billed, json::Bool{}),
        json::field("used", &D::used, json::Bool{}),
        json::field("total", &D::total, json::Money{}),
        json::field("deliveryCost", &D::deliveryCost, json::Money{}),
        json::field("discount", &D::discount, json::Money{}),
    };
    return f;
}

}  // namespace

DeliveryStatusChange DeliveryStatusChange::create(std::string status, std::string operatorName,
                                                  std::optional<DateTime> date) {
    DeliveryStatusChange c;
    c.status = std::move(status);
    c.operatorName = std::move(operatorName);
    // The clock is read even when a date is given; value_or then ignores that reading.
    c.date = date.value_or(DateTime::nowLocal());
    return c;
}

DeliveryStatusChange DeliveryStatusChange::fromJson(const boost::json::value& v) {
    DeliveryStatusChange start;
    // The table has no fallback for "date", so the current time is put in before reading and stays
    // unless the JSON brings a date. A missing "status" likewise leaves the initial "VOIDED".
    start.date = DateTime::nowLocal();
    return json::readRecord(statusChangeFields(), v, std::move(start));
}

KM_TABLE_RECORD_WRITE(DeliveryStatusChange, statusChangeFields)

QELOrderPayment QELOrderPayment::fromJson(const boost::json::value& v) {
    return json::readRecord(paymentFields(), v);
}

KM_TABLE_RECORD_WRITE(QELOrderPayment, paymentFields)

DeliveryInformation DeliveryInformation::create(std::string source, std::string type,
                                                DateTime customerRequestedDeliveryTime) {
    // The default constructor leaves the id empty, so it has to be set here. What the caller
    // doesn't pass keeps its initial value: a load of 1, the flags false, no status and no status
    // changes.
    DeliveryInformation d;
    d.id = uuidV4();
    d.source = std::move(source);
    d.type = std::move(type);
    d.customerRequestedDeliveryTime = customerRequestedDeliveryTime;
    return d;
}

DeliveryInformation DeliveryInformation::fromJson(const boost::json::value& v) {
    return json::readRecord(deliveryInformationFields(), v);
}

KM_TABLE_RECORD_WRITE(DeliveryInformation, deliveryInformationFields)

DeliveryInformation DeliveryInformation::copy() const {
    // The plain copy takes over each field, then the rider and the card are replaced by what their
    // own copy() returns, which may differ from a member-wise copy. A new field is therefore
    // carried along without a change here, but one whose type has a special copy() needs its own
    // line.
    DeliveryInformation d = *this;
    if (rider) d.rider = rider->copy();
    if (fidelityCard) d.fidelityCard = fidelityCard->copy();
    return d;
}

}  // namespace km
