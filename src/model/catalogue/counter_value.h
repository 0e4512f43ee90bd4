#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The counter value of an order: its number, the label shown with it and, optionally, the
// counter as an explicit text.
struct CounterValue {
    std::int64_t value = 0;
    std::string label{};
    std::optional<std::string> explicitValue{};

    static CounterValue fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    CounterValue copy() const { return *this; }
    friend bool operator==(const CounterValue&, const CounterValue&) = default;
};

}  // namespace km
