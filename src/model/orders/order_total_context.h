#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "foundation/decimal.h"

namespace km {

// The running context of a pricing pass over an order's rows. Nothing of it is stored.
struct OrderTotalContext {
    std::optional<Decimal> currentTotal;  // the rows priced in this context so far
    Decimal parentTotal{};                // the parent row's price
    Decimal currentOrderTotal{};          // the order's total before the current top row
    std::string currencySymbol;
    bool shouldZeroChildPrices = false;
    bool isSplitPayment = false;
    bool doNotStoreComputedRowTotal = false;
    bool allowComposedItemRowCalculation = false;  // member rows of composed items keep their prices
    bool returnComputedPrice = false;              // answer the row's computed price, not the total
    bool ignoreQuantity = false;                   // a row's total is its computed price
    Decimal netToPay{};
    Decimal taxToPay{};
    Decimal lastItemPrice{};  // base price of the composed row being priced
    std::optional<Decimal> levelLockedPrice;
    std::int64_t level = 0;
    std::optional<std::string> composedItemRowId;

    // A new context: the currency symbol is the explicit one, else the configuration's default;
    // every other field as initialised above.
    static OrderTotalContext create(bool isSplitPayment,
                                    std::optional<std::string> explicitCurrencySymbol = std::nullopt);

    OrderTotalContext copy() const { return *this; }

    // Calls fn with a copy of this context and gives its result; this context stays as it is.
    template <class F>
    decltype(auto) withTemporaryContext(F&& fn) const {
        OrderTotalContext temporary = copy();
        return std::forward<F>(fn)(temporary);
    }
};

}  // namespace km
