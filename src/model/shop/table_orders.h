#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/database_object.h"
#include "foundation/date_time.h"
#include "foundation/decimal.h"
#include "foundation/json_fwd.h"
#include "foundation/ordered_map.h"
#include "model/customers/reservation.h"
#include "model/printing/data_context.h"
#include "model/shop/sub_table_context.h"

namespace km {

// Everything ordered at one table (or for one take-away, delivery or totem): the orders grouped
// in named sub-table contexts and the table-level data around them. The orders carry credentials
// and personal data: the record is never logged.
class TableOrders : public DatabaseObject {
  public:
    static constexpr std::string_view kDefaultContext = "default";

    OrderedMap<std::string, SubTableContext> contextMap;  // by sub-table name
    std::string id;
    std::optional<std::string> lastOrderId;
    bool getsNumberFromPrinter = false;
    DataContext globals;
    DateTime createdAt;
    std::optional<DateTime> updatedAt;
    std::optional<DateTime> deletedAt;
    std::optional<DateTime> printedAt;
    std::optional<std::int64_t> version;  // a record read without "version" has none
    bool stale = false;
    std::optional<Reservation> reservation;
    std::optional<std::string> joinedToTableId;
    std::optional<Decimal> advanceCredit;
    // The sub-table context the link works on; held at run time only, never in JSON.
    std::string currentSubTableContext{kDefaultContext};

    // An empty record without id: the reader's starting point.
    TableOrders() = default;
    // A new record for the id: created now (UTC, whole milliseconds), version 1.
    static TableOrders create(std::string id);

    // "contextMap", "id", "getsNumberFromPrinter", "globals" and "createdAt" are required;
    // "roomId" must be text or null and is dropped.
    static TableOrders fromJson(const boost::json::value& v);
    // All 15 keys, absent values as null. "contextMap" always holds a "default" context (an
    // empty one when the record has none) and "roomId" is the derived value below.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    // The context this system works on, always the one named "default"; an empty one is stored
    // first when the record has none.
    SubTableContext& context();
    // The orders of the "default" context; none stored yet reads as no orders.
    const std::vector<Order>& orders() const;
    // The room id of the first order's location; none without orders, location or room.
    std::optional<std::string> roomId() const;

    std::string storeName() const override { return "tableOrders"; }
    std::string key() const override { return id; }

  protected:
    // The "default" context, or none.
    const SubTableContext* defaultContext() const;
};

}  // namespace km
