#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/database_object.h"
#include "foundation/date_time.h"
#include "foundation/json_fwd.h"
#include "model/customers/customer_address.h"
#include "model/customers/discount_code.h"
#include "model/customers/fidelity_card.h"

namespace km {

// Loyalty points of a customer under one code.
struct CustomerPoints {
    std::optional<std::string> cc;
    std::optional<std::int64_t> points;
    std::optional<std::string> entity;

    static CustomerPoints fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    CustomerPoints copy() const { return *this; }
    friend bool operator==(const CustomerPoints&, const CustomerPoints&) = default;
};

// The customer's privacy consents; a consent that was never given is absent.
struct CustomerPrivacySettings {
    std::optional<bool> general;
    std::optional<bool> marketing;
    std::optional<bool> profiling;

    static CustomerPrivacySettings fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    CustomerPrivacySettings copy() const { return *this; }
    friend bool operator==(const CustomerPrivacySettings&, const CustomerPrivacySettings&) = default;
};

// The customer's identity in the online ordering product.
struct CustomerQELId {
    std::optional<std::string> telephone;
    std::optional<std::string> email;

    static CustomerQELId fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    CustomerQELId copy() const { return *this; }
    friend bool operator==(const CustomerQELId&, const CustomerQELId&) = default;
};

// A customer of the shop as the server keeps it, received inside fidelity cards and discount
// codes. Personal data: never logged. `passwordHash` is a credential: carried in the JSON form,
// left out of copies.
class Customer : public DatabaseObject {
  public:
    std::optional<std::string> id;  // JSON "_id"
    std::string type = "customer";
    std::optional<std::vector<CustomerAddress>> addresses;
    std::optional<std::vector<std::string>> blockedPlaces;
    std::optional<std::vector<std::string>> usedPlaces;
    std::optional<std::string> fcmId;
    std::optional<std::string> passwordHash;
    std::optional<std::vector<CustomerPoints>> customerPoints;
    std::optional<std::vector<DiscountCode>> discountCodes;
    std::optional<CustomerQELId> qelId;
    std::optional<std::vector<FidelityCard>> fidelityCards;
    bool isFromApp = false;
    std::optional<CustomerPrivacySettings> privacy;
    DateTime createdAt;
    std::optional<DateTime> deletedAt;
    std::optional<DateTime> updatedAt;
    std::optional<std::int64_t> version;

    // An empty customer: the reader's starting point.
    Customer() = default;
    // A customer made in memory: version 1, created now (UTC, whole milliseconds).
    static Customer create();

    // "createdAt" is required; "searchDescription" must be text when present and is dropped.
    // A customer read without "version" has none.
    static Customer fromJson(const boost::json::value& v);
    // Every key, "searchDescription" computed.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    // Every field but the password hash; codes and cards through their own copies.
    Customer copy() const;

    // The first address marked main, else the first address; none without addresses.
    const CustomerAddress* mainAddress() const;
    // The label of the main address (also when empty), then the search terms of every
    // address in list order, joined by "|"; empty without addresses.
    std::string searchDescription() const;
    // Adds to `parts` what the search text holds of the addresses (as above, before joining).
    void appendSearchParts(std::vector<std::string>& parts) const;
    // The parts of a search text joined by "|".
    static std::string joinSearchText(const std::vector<std::string>& parts);

    std::string storeName() const override { return "customers"; }
    std::string key() const override { return id.value_or(""); }
};

}  // namespace km
