#pragma once

#include <optional>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/date_time.h"
#include "foundation/json_fwd.h"
#include "model/customers/discount_code.h"
#include "model/orders/order.h"
#include "model/printing/data_context.h"
#include "model/printing/printer_mappings.h"

namespace km {

// A discount code to print for an order.
struct DiscountCodePrintable {
    DiscountCode discountCode;
    Order order;
    bool getsNumberFromPrinter = false;
    DataContext globals;
    std::optional<DateTime> printedAt;
    bool ignorePrintingErrors = false;

    // Every key but "printedAt" is required.
    static DiscountCodePrintable fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
};

// A discount code to print with the printer mappings to print it on, as the reply to an order
// submission carries it.
struct DiscountCodePrintableWithMappings {
    DiscountCodePrintable discountCodePrintable;
    std::optional<std::vector<PrinterMappings>> mappings;

    // "discountCodePrintable" is required.
    static DiscountCodePrintableWithMappings fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
};

}  // namespace km
