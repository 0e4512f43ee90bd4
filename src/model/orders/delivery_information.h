#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/date_time.h"
#include "foundation/decimal.h"
#include "foundation/json_fwd.h"
#include "model/config/rider.h"
#include "model/customers/customer_address.h"
#include "model/customers/fidelity_card.h"

namespace km {

// One change of a delivery's status, by whom and when.
struct DeliveryStatusChange {
    std::string status = "VOIDED";
    DateTime date;
    std::string operatorName;

    // An empty change: the reader's starting point.
    DeliveryStatusChange() = default;
    // A change made now (local time) unless a time is given.
    static DeliveryStatusChange create(std::string status, std::string operatorName,
                                       std::optional<DateTime> date = std::nullopt);

    // "operatorName" is required; without "date" the change is dated now (local time).
    static DeliveryStatusChange fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    DeliveryStatusChange copy() const { return *this; }
    friend bool operator==(const DeliveryStatusChange&, const DeliveryStatusChange&) = default;
};

// How and when a take-away or delivery order is paid.
struct QELOrderPayment {
    std::optional<std::string> when;
    std::optional<std::string> how;

    static QELOrderPayment fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    QELOrderPayment copy() const { return *this; }
    friend bool operator==(const QELOrderPayment&, const QELOrderPayment&) = default;
};

// The take-away and delivery data of an order: its source and external id, type and status
// history, requested times, customer, address, rider, payment and amounts. The address and the
// card carry personal data: never logged.
struct DeliveryInformation {
    std::string id;
    std::string source;  // where the order came from
    std::optional<std::string> externalId;
    std::string type;  // the order's type as its source names it
    std::optional<std::string> status;
    std::vector<DeliveryStatusChange> statusChanges;  // in the order received
    DateTime customerRequestedDeliveryTime;
    std::optional<DateTime> productionRequestedTime;
    std::optional<DateTime> deliveryTime;
    std::optional<std::int64_t> printRequestedAnticipation;
    std::optional<std::string> customerId;
    std::optional<CustomerAddress> address;
    std::optional<std::string> notes;
    std::int64_t load = 1;
    bool paid = false;
    std::optional<QELOrderPayment> payment;
    std::optional<std::string> firstOrderNumber;
    bool scheduleNow = false;
    std::optional<Rider> rider;
    std::optional<FidelityCard> fidelityCard;
    bool printed = false;
    bool billed = false;
    bool used = false;
    std::optional<Decimal> total;
    std::optional<Decimal> deliveryCost;
    std::optional<Decimal> discount;

    // Empty, without id: the reader's starting point.
    DeliveryInformation() = default;
    // New delivery data with a new UUID.
    static DeliveryInformation create(std::string source, std::string type,
                                      DateTime customerRequestedDeliveryTime);

    // "source", "type" and "customerRequestedDeliveryTime" are required; without "id" the
    // record is new. Amounts that do not read are absent.
    static DeliveryInformation fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    // The same id; the rider without its live state, the card through its own copy.
    DeliveryInformation copy() const;
};

}  // namespace km
