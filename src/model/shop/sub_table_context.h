#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/date_time.h"
#include "foundation/decimal.h"
#include "foundation/json_fwd.h"
#include "foundation/ordered_map.h"
#include "model/orders/order.h"
#include "model/orders/order_row_working_status.h"
#include "model/orders/split_bill.h"

namespace km {

// One named part of a table's orders: its courses, its orders and parked order, its state codes,
// its last bill and split bill, and the working statuses of its rows. The orders carry
// credentials and personal data: a context is never logged.
struct SubTableContext {
    std::int64_t actualBlock = 0;   // the current course
    std::int64_t printedBlock = 0;  // the course printed so far
    std::vector<Order> orders;
    std::optional<Order> parked;
    std::vector<std::int64_t> states;  // state codes without repeats, in first-seen order
    std::optional<Decimal> lastBillAmount;
    std::optional<std::string> lastBillId;
    bool splitInProgress = false;
    std::optional<SplitBillContext> splitBillContext;
    // By order row id.
    OrderedMap<std::string, std::vector<OrderRowWorkingStatus>> rowsWorkingStatuses;
    std::optional<std::string> unlockCode;
    std::optional<std::string> itemUnlockCode;
    std::optional<std::string> forcedName;
    OrderedMap<std::int64_t, DateTime> orderProgressTimestamps;

    // "orders" and "states" are required; "orderProgressTimestamps" keys are decimal integers.
    static SubTableContext fromJson(const boost::json::value& v);
    // All 14 keys, absent values as null.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
};

}  // namespace km
