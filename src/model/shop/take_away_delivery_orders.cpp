/*
 * Extends the field list of the table orders with values worked out from the first order's
 * delivery information and with the record's own members. The derived values all start from
 * deliveryInformations(), which returns null when any link on the way is missing, and each method
 * turns that null into its own empty answer. Nothing derived is stored, so a change to the first
 * order shows at the next call or write.
 */
#include "take_away_delivery_orders.h"

#include "model/table_record.h"
#include "table_orders_fields.h"

namespace km {

namespace {

using TA = TakeAwayDeliveryOrders;

// A derived value: written, never read.
template <class V>
json::Field<TA> derived(std::string key, V (*value)(const TA&)) {
    // The read callback ignores its input, so a stored value under such a key can't override the
    // one computed from the orders.
    return json::custom<TA>(
        std::move(key), [](TA&, const json::value&) {},
        [value](const TA& t) { return json::value(value(t)); }, json::WriteOnly);
}

json::value optionalText(const std::optional<std::string>& text) {
    return text ? json::value(*text) : json::value(nullptr);
}

const json::Fields<TA>& takeAwayOrdersFields() {
    // The lambda runs at once, so the list can be assembled step by step and still end up const.
    static const json::Fields<TA> f = [] {
        // Instantiated for this type, so the inherited keys are bound to the derived record and
        // come first in the list.
        json::Fields<TA> all = detail::tableOrdersFields<TA>();
        all.push_back(derived<json::value>("deliveryStatus",
                                           [](const TA& t) { return optionalText(t.deliveryStatus()); }));
        all.push_back(derived<json::value>("customerRequestedDeliveryTime", [](const TA& t) {
            const auto time = t.customerRequestedDeliveryTime();
            return time ? json::value(time->toIso8601()) : json::value(nullptr);
        }));
        all.push_back(derived<bool>("printed", [](const TA& t) { return t.printed(); }));
        all.push_back(
            derived<std::string>("billedAndNumber", [](const TA& t) { return t.billedAndNumber(); }));
        all.push_back(json::field("toBeProcessedByConnector", &TA::toBeProcessedByConnector, json::Bool{}));
        all.push_back(json::field("payments", &TA::payments, json::List<json::Record<OrderRow>>{}));
        all.push_back(json::field("externalPaymentAcceptorId", &TA::externalPaymentAcceptorId, json::Text{}));
        all.push_back(json::field("externalPaymentAcceptorAccepted", &TA::externalPaymentAcceptorAccepted,
                                  json::Bool{}));
        return all;
    }();
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(TakeAwayDeliveryOrders, takeAwayOrdersFields)

TakeAwayDeliveryOrders TakeAwayDeliveryOrders::create(std::string id, std::vector<OrderRow> payments) {
    TakeAwayDeliveryOrders t;
    // Assigns only the base part: id, creation time and version come from the base create(), while
    // this type's own members keep their defaults.
    static_cast<TableOrders&>(t) = TableOrders::create(std::move(id));
    t.payments = std::move(payments);
    return t;
}

const DeliveryInformation* TakeAwayDeliveryOrders::deliveryInformations() const {
    const auto& list = orders();
    // The order of the tests matters: front() on an empty list is undefined, and the location must
    // exist before it is looked into.
    if (list.empty() || !list.front().location || !list.front().location->deliveryInformations)
        return nullptr;
    // Points into the record's own order, so the pointer must not be kept beyond a change to the
    // orders or the life of the record.
    return &*list.front().location->deliveryInformations;
}

const DeliveryStatusChange* TakeAwayDeliveryOrders::lastDeliveryStatus() const {
    const DeliveryInformation* delivery = deliveryInformations();
    if (!delivery || delivery->statusChanges.empty()) return nullptr;
    // Last by position in the list; the times of the changes are not compared.
    return &delivery->statusChanges.back();
}

std::optional<std::string> TakeAwayDeliveryOrders::deliveryStatus() const {
    const DeliveryStatusChange* last = lastDeliveryStatus();
    if (!last) return std::nullopt;
    return last->status;
}

std::optional<DateTime> TakeAwayDeliveryOrders::customerRequestedDeliveryTime() const {
    const DeliveryInformation* delivery = deliveryInformations();
    if (!delivery) return std::nullopt;
    return delivery->customerRequestedDeliveryTime;
}

bool TakeAwayDeliveryOrders::printed() const {
    const DeliveryInformation* delivery = deliveryInformations();
    return delivery && delivery->printed;
}

// With billed set and a single phone contact "555" the text is "true/555". Without delivery
// information it is "false/null".
std::string TakeAwayDeliveryOrders::billedAndNumber() const {
    const DeliveryInformation* delivery = deliveryInformations();
    std::string text = delivery && delivery->billed ? "true/" : "false/";
    const std::string* phone = nullptr;
    int phones = 0;
    if (delivery && delivery->address && delivery->address->contacts) {
        for (const auto& contact : *delivery->address->contacts) {
            if (contact.type != "phone") continue;
            ++phones;
            // A phone contact without a value is still counted. One with "555" and one without
            // thus make two, and the result ends in "null" although only one number is known.
            if (contact.value) phone = &*contact.value;
        }
    }
    // The count is tested as well as the pointer, because after several phones the pointer holds
    // the last value found, which must not be passed off as the only one.
    return text + (phones == 1 && phone ? *phone : "null");
}

}  // namespace km
