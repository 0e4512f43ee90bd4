#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>
#include <boost/json/object.hpp>

#include "foundation/database_object.h"
#include "foundation/date_time.h"
#include "foundation/decimal.h"
#include "foundation/json_fwd.h"
#include "reservation_duration.h"

namespace km {

// A table reservation as the server keeps it: who booked, for when and how long, how many places,
// which tables, the payment, the consents given and whether the reminder went out. Carried by
// tables and table orders; the system neither makes nor changes reservations.
struct Reservation : DatabaseObject {
    std::optional<std::string> id;  // JSON "_id"
    std::optional<std::string> externalId;
    std::optional<std::string> customerId;
    std::optional<std::string> reservationConfigId;
    std::optional<ReservationDuration> reservationDuration;
    std::optional<std::string> notes;
    std::optional<std::string> createdBy;
    std::optional<std::string> paymentId;
    std::optional<std::string> paymentToken;  // carried as received; never logged
    std::optional<std::string> paymentStatus;
    std::optional<std::string> shopLogin;
    std::optional<std::string> customerFirstName;
    std::optional<std::string> customerLastName;
    std::optional<std::string> customerPhone;
    std::optional<std::string> customerEmail;
    // Set by the server and carried unchanged.
    std::string reservationState = "confirmed";
    std::optional<std::string> startString;
    std::optional<std::string> endString;
    std::vector<std::string> tableIds;
    std::optional<std::vector<std::string>> reservationConfigIds;
    std::vector<std::string> productsId;
    std::optional<DateTime> synced;
    std::optional<DateTime> start;
    std::optional<DateTime> end;
    std::optional<Decimal> cost;
    std::int64_t places = 0;
    std::int64_t kidPlaces = 0;
    bool paid = false;
    bool internal = false;
    bool acceptedBeachRules = false;
    bool acceptedPrivacyRules = false;
    bool acceptedMarketingData = false;
    bool acceptedNoRefundRules = false;
    bool billPrinted = false;
    bool generalPrivacyConsent = false;
    bool marketingPrivacyConsent = false;
    bool profilingPrivacyConsent = false;
    // Whether and when the reminder message went to the guest.
    bool memorandumSent = false;
    std::optional<DateTime> memorandumSentDate;
    // The answers to the extra questions of the reservation settings, carried unchanged.
    std::optional<boost::json::object> extraQuestions;
    std::optional<std::string> tableRegionId;
    DateTime createdAt;
    std::optional<DateTime> deletedAt;
    std::optional<DateTime> updatedAt;
    std::optional<std::int64_t> version;

    Reservation() = default;

    // A reservation made now: `createdAt` is the current UTC time.
    static Reservation create();
    // "createdAt" is required; a date that does not parse fails the read, a "cost" that is no
    // number reads as none.
    static Reservation fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    std::string storeName() const override { return "reservations"; }
    // The id, or the empty text for a reservation without one.
    std::string key() const override { return id.value_or(std::string()); }
};

}  // namespace km
