#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/decimal.h"
#include "foundation/json_fwd.h"

namespace km {

// The running state of a bill paid in several divisions, kept in a sub-table context.
struct SplitBillContext {
    std::string billId;
    Decimal accumulatedCredit{};
    Decimal dailyCashDelta{};
    Decimal accumulatedDiscount{};
    Decimal accumulatedPriceImposedDelta{};  // the difference that imposed prices made
    std::int64_t paidDivisions = 0;
    std::int64_t divisions = 1;

    // A context without bill id: the reader's starting point.
    SplitBillContext() = default;
    // A new context for a new bill: a new UUID.
    static SplitBillContext create();

    // Every key optional: without "billId" the bill is new; an amount that does not read is zero.
    static SplitBillContext fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const SplitBillContext&, const SplitBillContext&) = default;
};

// The split-bill prices of one order row.
struct SplitBillRowDetail {
    std::optional<Decimal> originalPrice;
    std::optional<Decimal> printedPrice;
    std::optional<Decimal> paidPrice;

    static SplitBillRowDetail fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    SplitBillRowDetail copy() const { return *this; }
    friend bool operator==(const SplitBillRowDetail&, const SplitBillRowDetail&) = default;
};

}  // namespace km
