#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "foundation/date_time.h"
#include "foundation/decimal.h"
#include "foundation/json_fwd.h"
#include "model/orders/order_row.h"

namespace km {

// A typed change to one order row, with a copy of the row before it and a copy after it (none
// when the change removes the row) and the numbers of the change. Built with create, whose last
// argument gives the arguments by name:
//
//   OrderRowCorrection::create(row, OrderRowCorrection::kChangeQty, {.integerEntity = 3});
struct OrderRowCorrection {
    static constexpr std::string_view kRemove = "Remove";
    static constexpr std::string_view kClearRow = "ClearRow";
    static constexpr std::string_view kCoverFix = "CoverFix";
    static constexpr std::string_view kChangeQty = "ChangeQty";
    static constexpr std::string_view kImposePrice = "ImposePrice";
    static constexpr std::string_view kPartialPay = "PartialPay";
    static constexpr std::string_view kChangeWeight = "ChangeWeight";
    static constexpr std::string_view kAccumulateMagneticTotal = "AccumulateMagneticTotal";
    static constexpr std::string_view kPartialEvasion = "PartialEvasion";
    static constexpr std::string_view kStartWorkingOnRow = "StartWorkingOnRow";
    static constexpr std::string_view kStopWorkingOnRow = "StopWorkingOnRow";
    static constexpr std::string_view kNotWorkingOnRow = "NotWorkingOnRow";
    static constexpr std::string_view kDelivered = "Delivered";
    static constexpr std::string_view kMoveOrderToNewLocation = "MoveOrderToNewLocation";
    static constexpr std::string_view kChangeProductTime = "ChangeProductTime";
    static constexpr std::string_view kChangeChild = "ChangeChild";

    std::string uuid;
    DateTime creationTime;  // UTC
    OrderRow originalRow;
    std::optional<OrderRow> changedRow;
    std::string type;
    std::optional<std::string> changedChildType;  // "ChangeChild": the change of the nested row
    std::optional<std::string> changedChildId;    // "ChangeChild": the nested row
    std::optional<Decimal> decimalEntity;
    std::optional<std::int64_t> integerEntity;
    std::optional<std::string> reason;
    std::optional<Decimal> deltaDecimalEntity;       // the change of the row's amount
    std::optional<std::int64_t> deltaIntegerEntity;  // the change of the row's quantity
    std::optional<std::string> stringEntity;
    boost::json::value objectEntity;  // carried as received; null when absent

    // A new correction of the row: a new UUID, made now, the row before as a copy and, but for
    // "ChangeChild", the row after as another copy with the change applied. The row itself is
    // not changed. `arguments` gives the entities and the child's id and type; its other fields
    // are ignored. Throws std::invalid_argument when "ChangeQty", "PartialPay" or
    // "PartialEvasion" comes without integerEntity, or "ImposePrice" without decimalEntity.
    static OrderRowCorrection create(const OrderRow& row, std::string_view type,
                                     OrderRowCorrection arguments = {});

    // Applies the change to the row in place and gives it back, or nothing when the change removes
    // it; records the deltas of the types that have them. Every resulting row loses its computed
    // row total.
    std::optional<OrderRow> apply(OrderRow row);
    // Every type but "ChangeChild" can take the place of an earlier correction of its type.
    bool canBeMerged() const { return type != kChangeChild; }
    // A new correction of the row with this type and entities.
    OrderRowCorrection reapply(const OrderRow& row) const;

    // "originalRow", "type", "uuid" and "creationTime" are required; the correction is built again
    // from the original row, so the deltas of the types that have them are recomputed; the stored
    // "changedRow", or none, replaces the computed one.
    // to − from, saturating at the limits of the integers (quantities come from outside).
    static std::int64_t quantityDelta(std::int64_t to, std::int64_t from);

    static OrderRowCorrection fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

  private:
    // The delta that applying the type to the row records ("Remove", "ClearRow", "CoverFix",
    // "ChangeQty" and "ImposePrice"); the other types record none.
    void recordDelta(const OrderRow& row);
    template <class W>
    void writeTo(W& out) const;
};

}  // namespace km
