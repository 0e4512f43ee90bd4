#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "foundation/json_fwd.h"

namespace km {

// A free map of values that orders, table orders, documents and discount-code prints carry.
struct DataContext {
    boost::json::object ctx;

    // "ctx" is required and must be an object; it is kept as read.
    static DataContext fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    DataContext copy() const { return *this; }

    friend bool operator==(const DataContext&, const DataContext&) = default;
};

}  // namespace km
