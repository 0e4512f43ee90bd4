#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/box.h"
#include "foundation/date_time.h"
#include "foundation/decimal.h"
#include "foundation/json_fwd.h"
#include "model/customers/discount_code_campaign.h"

namespace km {

class Customer;

// How a discount code came to be.
enum class DiscountCodeType { ticketChange, campaign, cashChange, ticketFiller };

std::string_view discountCodeTypeName(DiscountCodeType type);

// A coupon that a customer can redeem: a short code worth an amount or a percentage, with usage
// limits, validity dates and days, and restrictions to shops, products and tags. A customer holds
// its codes and a code may hold its customer, so the customer is boxed and the special members
// are defined where the customer is complete.
class DiscountCode {
  public:
    // The characters of generated codes: upper-case letters and the digits 2 to 9.
    static constexpr std::string_view kCodeAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ23456789";
    static constexpr std::size_t kCodeLength = 8;

    std::string id;    // JSON "_id"
    std::string code;  // what the customer redeems
    DiscountCodeType type = DiscountCodeType::campaign;
    std::optional<std::string> campaignId;
    std::optional<DiscountCodeCampaign> campaign;
    std::optional<std::string> appCustomer;
    bool isChangeCoupon = false;
    bool isPercentage = false;
    Decimal entity{};  // the value: an amount, or a percentage with isPercentage
    bool isUsageLimited = false;
    bool isDecreasingPoints = false;
    bool isClearingPoints = false;
    std::int64_t usageLimit = 1;
    std::optional<DateTime> validFrom;
    std::optional<DateTime> validTo;
    bool exhausted = false;
    bool persistent = true;
    std::optional<Decimal> orderTotal;
    Box<Customer> customer;
    std::optional<std::string> customerId;
    std::optional<std::vector<std::string>> validOnlyOnShopCodes;
    std::optional<std::vector<std::string>> validOnlyOnSomeProducts;
    std::optional<std::vector<std::int64_t>> validityDays;
    std::optional<std::vector<std::string>> targetingOnlySomeProducts;
    bool isVirtual = false;  // JSON "virtual"
    std::optional<std::vector<std::string>> statTags;
    std::optional<std::string> deliveryType;
    bool keepRemainder = false;
    std::optional<std::vector<std::int64_t>> usageValidityDays;

    // An empty code without id or code text: the reader's starting point.
    DiscountCode();
    // A new code: a new UUID and a generated code.
    static DiscountCode create();
    DiscountCode(const DiscountCode&);
    DiscountCode(DiscountCode&&) noexcept;
    DiscountCode& operator=(const DiscountCode&);
    DiscountCode& operator=(DiscountCode&&) noexcept;
    ~DiscountCode();

    // kCodeLength characters drawn uniformly from kCodeAlphabet with the system's secure random
    // source: a code is worth money, so it must not be predictable.
    static std::string generateCode();

    // Every key optional; without "_id" or "code" the code is new. A "type" outside the four
    // kinds fails the read.
    static DiscountCode fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    // Every field, the customer through Customer::copy.
    DiscountCode copy() const;
};

}  // namespace km
