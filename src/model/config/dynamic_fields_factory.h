#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The kind of a field of a form built at run time.
enum class DynamicFactoryType { boolean, string, int_, double_, dateTime, timeOfDay, single, multiple };

// "DynamicFactoryType." and the value's name.
std::string toString(DynamicFactoryType type);

// One field of a form built at run time, such as an extra question asked with a reservation.
struct DynamicFieldsFactory {
    std::string key;
    // Any JSON value, carried as it was read.
    std::optional<boost::json::value> value;
    DynamicFactoryType type = DynamicFactoryType::string;
    std::optional<std::string> shortDescription;
    std::optional<std::string> longDescription;
    std::optional<std::vector<std::string>> options;
    bool required = true;

    // "key" and "type" are required; "type" must name a kind exactly.
    static DynamicFieldsFactory fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    friend bool operator==(const DynamicFieldsFactory&, const DynamicFieldsFactory&) = default;
};

}  // namespace km
