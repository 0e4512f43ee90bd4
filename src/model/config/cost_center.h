#pragma once

#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// A cost centre of the shop; carried.
struct CostCenter {
    std::string id;
    std::string name;

    // Both keys are required texts.
    static CostCenter fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    CostCenter copy() const { return *this; }
    friend bool operator==(const CostCenter&, const CostCenter&) = default;
};

}  // namespace km
