#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/database_object.h"
#include "foundation/date_time.h"
#include "foundation/json_fwd.h"
#include "model/printing/printer_mappings.h"

namespace km {

// A member of the shop's staff as the server knows them. `pin` and `password` are credentials:
// they travel in the operator's JSON but are never logged.
class Operator : public DatabaseObject {
  public:
    std::string uuid;
    std::optional<std::string> businessId;
    std::optional<std::string> email;
    std::optional<std::string> password;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> facebookId;
    std::optional<std::string> imageUrl;  // picture shown at login
    std::optional<std::string> pin;
    std::optional<std::string> card;
    std::string type = "normal";
    bool isTwoFactorAuthenticationEnabled = false;
    bool isActive = true;
    bool isAllowedToInteractOnPOS = true;
    bool isAllowedToInteractOnHandheld = true;
    // Rights "product/operation@shopCode", without repeats, in first-seen order. The product is
    // "quilbrenta" or "all"; the operation a name or "all".
    std::optional<std::vector<std::string>> userRights;
    // Read, never written; without repeats, in first-seen order.
    std::optional<std::vector<std::string>> authorizedShopCodes;
    DateTime createdAt;
    std::optional<DateTime> updatedAt;
    std::optional<DateTime> deletedAt;
    std::optional<PrinterMappings> printerMappings;
    std::optional<std::int64_t> version;
    std::optional<std::vector<std::string>> statTags;

    // An empty operator, the reader's starting point.
    Operator() = default;
    // The descriptive fields of a new operator, by name: Operator::create({.firstName = "Anna"}).
    struct Init {
        std::optional<std::string> businessId{};
        std::optional<std::string> email{};
        std::optional<std::string> password{};
        std::optional<std::string> firstName{};
        std::optional<std::string> lastName{};
        std::optional<std::string> facebookId{};
        std::optional<std::string> imageUrl{};
        std::optional<std::string> pin{};
        std::optional<std::string> card{};
        std::string type = "normal";
        bool isTwoFactorAuthenticationEnabled = false;
        bool isActive = true;
        bool isAllowedToInteractOnPOS = true;
        bool isAllowedToInteractOnHandheld = true;
        std::optional<std::vector<std::string>> statTags{};
    };
    // A new operator: a new UUID, created now (UTC), version 1.
    static Operator create(Init init);

    // "uuid" and "createdAt" are required; an operator read without "version" has none.
    static Operator fromJson(const boost::json::value& v);
    // Every key but "authorizedShopCodes"; "deletedAt" only when set.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    // The same identity and dates; the lists and mappings are the copy's own.
    Operator copy() const { return *this; }

    // The first and last name that are not blank, joined by one blank; "Anonimo" for none.
    std::string fullName() const;
    // Whether the rights allow the operation at the shop: "all/all@" + shop, then
    // "quilbrenta/" + operation + "@" + shop, then "all/" + operation + "@" + shop, compared
    // exactly. An operator without rights may do nothing.
    bool canDoOperationOnProgram(std::string_view shopCode, std::string_view operation) const;

    std::string storeName() const override { return "operators"; }
    std::string key() const override { return uuid; }
};

}  // namespace km
