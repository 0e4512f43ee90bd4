/*
 * Keeps the time stamp of a kitchen status in step with its changes and maps the status to JSON
 * through one field table. The constructor and the setter stamp local time, while reading goes
 * around both so that a stored stamp survives.
 */
#include "order_row_working_status.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

// Nested in the class so that the table can point at the private _workingStatus.
struct OrderRowWorkingStatus::Access {
    static const json::Fields<OrderRowWorkingStatus>& fields() {
        static const json::Fields<OrderRowWorkingStatus> f{
            // Stamped now (local time) when the status does not say.
            json::field("updatedAt", &OrderRowWorkingStatus::updatedAt, json::Date{})
                .orElse([](OrderRowWorkingStatus& s) { s.updatedAt = DateTime::nowLocal(); }),
            json::field("finishedQuantity", &OrderRowWorkingStatus::finishedQuantity, json::Int<>{}),
            json::field("isNew", &OrderRowWorkingStatus::isNew, json::Bool{}),
            // Read without the setter: a read status keeps its own stamp.
            json::field("workingStatus", &OrderRowWorkingStatus::_workingStatus, json::Text{}),
        };
        return f;
    }
};

OrderRowWorkingStatus::OrderRowWorkingStatus(std::string workingStatus, std::int64_t finishedQuantity,
                                             std::optional<DateTime> updatedAt, bool isNew)
    : finishedQuantity(finishedQuantity),
      updatedAt(updatedAt ? updatedAt : DateTime::nowLocal()),
      isNew(isNew),
      _workingStatus(std::move(workingStatus)) {}

// Stamps on each call, even when the status stays the same.
void OrderRowWorkingStatus::setWorkingStatus(std::string status) {
    _workingStatus = std::move(status);
    updatedAt = DateTime::nowLocal();
}

OrderRowWorkingStatus OrderRowWorkingStatus::fromJson(const boost::json::value& v) {
    return json::readRecord(Access::fields(), v, OrderRowWorkingStatus(Unstamped{}));
}

KM_TABLE_RECORD_WRITE(OrderRowWorkingStatus, Access::fields)

}  // namespace km
