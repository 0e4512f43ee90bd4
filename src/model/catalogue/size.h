#pragma once

#include <optional>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// Size of a table or a piece of furniture on a room plan.
struct Size {
    std::optional<double> w{};
    std::optional<double> h{};

    static Size fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    Size copy() const { return *this; }
    friend bool operator==(const Size&, const Size&) = default;
};

}  // namespace km
