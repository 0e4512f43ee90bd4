#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/date_time.h"
#include "foundation/decimal.h"
#include "foundation/json_fwd.h"
#include "model/customers/discount.h"
#include "model/customers/discount_code.h"
#include "model/customers/payment.h"
#include "model/customers/scratch_card.h"

namespace km {

class Order;

// The cash rounding of a bill line: the parts of the difference booked as a filler line and as a
// discount, and the amounts after and before rounding.
struct CashRoundingValue {
    std::optional<Decimal> filler;
    std::optional<Decimal> discount;
    std::optional<Decimal> roundedValue;
    std::optional<Decimal> valueBeforeRounding;

    static CashRoundingValue fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    CashRoundingValue copy() const { return *this; }
    friend bool operator==(const CashRoundingValue&, const CashRoundingValue&) = default;
};

// One line of a card terminal's receipt.
struct POSReceiptLine {
    std::string text;
    std::int64_t width = 0;
    bool doubleHeight = false;
    bool doubleWidth = false;
    bool bold = false;
    bool compressed = false;

    // "text" and "width" (any number, cut to an integer) are required.
    static POSReceiptLine fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    POSReceiptLine copy() const { return *this; }
    friend bool operator==(const POSReceiptLine&, const POSReceiptLine&) = default;
};

// The payment or discount line of a bill, carried by an order row: what was paid with which
// payment type, or which discount was granted, with the card terminal's data, the voucher and
// change details, the discount code or scratch card used and the cash rounding applied.
class BillPayment {
  public:
    std::string id;
    std::optional<Payment> payment;    // a payment line carries it
    std::optional<Discount> discount;  // a discount line carries it
    std::optional<std::string> currency;
    std::optional<std::string> description;
    std::optional<std::string> stan;
    std::optional<Decimal> value;         // the amount of the line, when it fixes one
    std::optional<Decimal> imposedValue;  // returned by apply unchanged
    bool isCouponNeeded = false;
    bool isFillerNeeded = false;
    bool hasToBeCut = false;
    std::optional<Decimal> fillerEntity;
    std::optional<Decimal> couponEntity;
    bool isRelatedToFidelityCard = false;
    bool isRelatedToDiscountCode = false;
    bool isHiddenInPrintedBill = false;
    std::optional<std::string> externalReference;
    std::optional<DiscountCode> discountCode;
    std::optional<ScratchCard> scratchCard;
    std::optional<CashRoundingValue> cashRoundings;
    std::optional<std::vector<POSReceiptLine>> receiptLines;
    std::optional<DateTime> dueDate;

    // An empty line without id: the reader's starting point.
    BillPayment() = default;
    // A new line: a new UUID.
    static BillPayment create();

    // No key is required; without "id" the line is new.
    static BillPayment fromJson(const boost::json::value& v);
    // All 22 keys, absent values as null.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    BillPayment copy() const { return *this; }

    // The line carries a discount, or a payment of type "discounttopay".
    bool isDiscount() const;

    // The signed amount that the line contributes to its row's price, for `base` (the amount it
    // applies to), `quantity` and the row's imposed price `override`, within `order`. A discount
    // restricted to stat tags takes as base the totals of the order's item rows that share a tag;
    // discounts are rounded to the configuration's currency precision, payments are not. Throws
    // std::logic_error for a discount line without its discount record, and for a matching item
    // row that has no computed total.
    Decimal apply(const Order& order, const Decimal& base, std::int64_t quantity,
                  const std::optional<Decimal>& override) const;
};

}  // namespace km
