#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"
#include "payment.h"

namespace km {

// A reduction that can be put on a bill: a percentage or a fixed amount, or the deduction of an
// item given free of charge. A kind of payment type with the same fields and JSON keys and four of
// its own; a bill's discount line carries its own copy of the discount it applies.
struct Discount : Payment {
    // `value` is a percentage of the amount the discount applies to.
    bool isPercentage = false;
    std::optional<std::string> reference;
    // Row pricing treats discount rows with this flag apart from the others.
    bool applyBefore = false;
    // With a non-empty `statTags`, a bill's discount line applies only to the rows of those tags.
    bool applyToStatTags = false;

    // The type "discount" and `valueCanBeModifiedOnBill` false; the rest as a payment type.
    Discount();

    // A new discount made of `values`, completed as Payment::create completes a payment.
    static Discount create(Discount values);
    static Discount create() { return create(Discount()); }

    // As a payment type, except that the type defaults to "discount" and "flags" are kept exactly
    // as received (none without the key).
    static Discount fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    Discount copy() const { return *this; }

    // The signed amount of the discount for `quantity` units of `base`, exact and not rounded:
    // a free-of-charge deduction takes base × quantity; a percentage takes (base × quantity) ×
    // (percentage ÷ −100), the percentage being `override`, else `value`, else 0; a fixed discount
    // takes −amount × quantity, the amount being `override`, else `value`, else 0.
    Decimal apply(const Decimal& base, std::int64_t quantity,
                  const std::optional<Decimal>& override) const override;

    friend bool operator==(const Discount&, const Discount&) = default;
};

}  // namespace km
