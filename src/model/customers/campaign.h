#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/date_time.h"

namespace km {

// The part that every loyalty campaign shares: identity, activity, priority, validity by days and
// dates, the shops, products and tags it is restricted to, and its stored-record stamps. Each kind
// of campaign gives its own defaults for `isActive` and `description`.
struct Campaign {
    std::string id;
    bool isActive = false;
    std::int64_t priority = 0;
    std::optional<std::string> code;
    std::string description;
    std::optional<std::vector<std::int64_t>> validityDays;
    std::optional<DateTime> validFrom;
    std::optional<DateTime> validTo;
    std::optional<std::vector<std::string>> validOnlyOnShopCodes;
    std::optional<std::vector<std::string>> statTags;
    std::optional<std::vector<std::string>> validOnlyOnSomeProducts;
    std::optional<std::vector<std::string>> targetingOnlySomeProducts;
    DateTime createdAt;
    std::optional<DateTime> deletedAt;
    std::optional<DateTime> updatedAt;
    std::optional<std::int64_t> version;

    // The search text: the code (empty when none), "/" and the description.
    std::string searchDescription() const;

  protected:
    Campaign(bool isActiveByDefault, std::string defaultDescription)
        : isActive(isActiveByDefault), description(std::move(defaultDescription)) {}
    // A new UUID and the current time (UTC, whole milliseconds), for the kinds' factories.
    void stampNew();
    friend bool operator==(const Campaign&, const Campaign&) = default;
};

}  // namespace km
