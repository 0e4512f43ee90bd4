#pragma once

#include <cstdint>
#include <stdexcept>

namespace km {

class OrderRow;

// A row or composed item that cannot be priced: a row kind without prices, a member row without
// item id, a composed item priced inside itself. The caller decides; pricing never ends the process.
class PricingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace pricing {

// The configuration's decimal counts, bounded so that a document with a huge count cannot make a
// division allocate without bound.
int computingScale();  // priceComputingDecimalPrecision: kept by a quotient that does not end
int currencyScale();   // currencyDecimalPrecision: of rounded amounts

// Quantities come from outside as any 64-bit integer: their sums and products saturate.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);
std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b);

bool soldByWeight(const OrderRow& r);   // the row's item is sold by weight
bool isDiscountRow(const OrderRow& r);  // the row's payment is a discount

}  // namespace pricing

}  // namespace km
