#pragma once

#include <optional>
#include <string>

#include <boost/json/value.hpp>

#include "generic_flags.h"

namespace km {

// A flag definition from the attributes that the definition lists set most; the rest can be set
// on the result.
inline GenericFlagSpec makeFlagSpec(std::string group, std::string icon, GenericFlagType type,
                                    std::string key, std::string label, std::string description,
                                    std::optional<boost::json::value> defaultValue = std::nullopt,
                                    std::optional<std::string> conditionKey = std::nullopt) {
    GenericFlagSpec spec;
    spec.group = std::move(group);
    spec.icon = std::move(icon);
    spec.key = std::move(key);
    spec.label = std::move(label);
    spec.description = std::move(description);
    spec.type = type;
    spec.defaultValue = std::move(defaultValue);
    spec.conditionKey = std::move(conditionKey);
    return spec;
}

}  // namespace km
