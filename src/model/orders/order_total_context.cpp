/*
 * Starts a pricing context, asking the shared configuration for the currency symbol only when the
 * caller gives none; an explicit but empty symbol is kept as it is.
 */
#include "order_total_context.h"

#include "model/config/configuration.h"

namespace km {

OrderTotalContext OrderTotalContext::create(bool isSplitPayment,
                                            std::optional<std::string> explicitCurrencySymbol) {
    OrderTotalContext c;
    c.isSplitPayment = isSplitPayment;
    c.currencySymbol = explicitCurrencySymbol ? std::move(*explicitCurrencySymbol)
                                              : Configuration::instance().defaultCurrencySymbol;
    return c;
}

}  // namespace km
