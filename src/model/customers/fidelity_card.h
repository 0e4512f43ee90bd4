#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/box.h"
#include "foundation/date_time.h"
#include "foundation/decimal.h"
#include "foundation/json_fwd.h"
#include "model/customers/fidelity_card_campaign.h"

namespace km {

class Customer;

// A customer's loyalty card: its code, balance and points, an optional credit line and the
// campaign whose rules it follows. A customer holds its cards and a card may hold its customer,
// so the customer is boxed and the special members are defined where the customer is complete.
class FidelityCard {
  public:
    std::string id;
    std::optional<std::string> cardCode;
    std::optional<std::string> campaignId;
    std::optional<std::vector<std::string>> notes;
    std::optional<std::vector<std::string>> externalCodes;
    std::optional<Decimal> value;  // the balance
    std::optional<Decimal> points;
    std::optional<std::string> createdBy;
    std::optional<std::string> creditLineMode;
    std::optional<Decimal> creditLineLimit;
    std::optional<std::vector<std::string>> statTags;
    // The search text the card was read with; carried by copies, never written (the writer
    // writes the computed searchDescription()).
    std::optional<std::string> receivedSearchDescription;
    std::optional<FidelityCardCampaign> campaign;
    DateTime createdAt;
    std::optional<DateTime> updatedAt;
    std::optional<DateTime> deletedAt;
    std::optional<std::int64_t> version;
    Box<Customer> customer;
    std::optional<std::string> customerAddressId;
    std::optional<std::string> customerId;

    // An empty card without id or creation time: the reader's starting point.
    FidelityCard();
    // A new card: a new UUID, created now (UTC, whole milliseconds).
    static FidelityCard create();
    FidelityCard(const FidelityCard&);
    FidelityCard(FidelityCard&&) noexcept;
    FidelityCard& operator=(const FidelityCard&);
    FidelityCard& operator=(FidelityCard&&) noexcept;
    ~FidelityCard();

    // Every key optional; without "_id" or "createdAt" the card is new.
    static FidelityCard fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    // Every field, the customer through Customer::copy.
    FidelityCard copy() const;

    // The card code (empty when none), then, with a customer, the label of its main address
    // when it has one and the search terms of each of its addresses; joined by "|".
    std::string searchDescription() const;
};

}  // namespace km
