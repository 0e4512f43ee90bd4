#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/date_time.h"
#include "foundation/json_fwd.h"

namespace km {

// The kitchen working status of an order row: "pending" (not started), "started", "stopped"
// (done) or "delivered", with the pieces already done. Changing the status through its setter
// stamps the time of the change in local time.
class OrderRowWorkingStatus {
  public:
    static constexpr const char* kPending = "pending";
    static constexpr const char* kStarted = "started";
    static constexpr const char* kStopped = "stopped";
    static constexpr const char* kDelivered = "delivered";

    // A new status stamped now (local time) unless a time is given.
    explicit OrderRowWorkingStatus(std::string workingStatus = kPending, std::int64_t finishedQuantity = 0,
                                   std::optional<DateTime> updatedAt = DateTime::nowLocal(),
                                   bool isNew = false);
    // A pending status without a stamp, for a reader that gives it one.
    struct Unstamped {};
    explicit OrderRowWorkingStatus(Unstamped) : _workingStatus(kPending) {}

    const std::string& workingStatus() const { return _workingStatus; }
    void setWorkingStatus(std::string status);

    std::int64_t finishedQuantity = 0;
    std::optional<DateTime> updatedAt;
    bool isNew = false;

    OrderRowWorkingStatus copy() const { return *this; }

    static OrderRowWorkingStatus fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    friend bool operator==(const OrderRowWorkingStatus&, const OrderRowWorkingStatus&) = default;

  private:
    std::string _workingStatus;
    struct Access;
};

}  // namespace km
