#pragma once

#include <optional>
#include <string>

#include <boost/json/value.hpp>

#include "generic_flags.h"

namespace km {

// A flag definition from the attributes that the definition lists set most; the rest can be set
// on the result.
inline GenericFlagSpec makeFlagDefinition(std::string group, std::string icon, GenericFlagType type,
                                          std::string key, std::string label, std::string description,
                                          std::optional<boost::json::value> defaultValue = std::nullopt,
                                          std::optional<std::string> conditionKey = std::nullopt) {
    GenericFlagSpec definition;
    definition.group = std::move(group);
    definition.icon = std::move(icon);
    definition.key = std::move(key);
    definition.label = std::move(label);
    definition.description = std::move(description);
    definition.type = type;
    definition.defaultValue = std::move(defaultValue);
    definition.conditionKey = std::move(conditionKey);
    return definition;
}

}  // namespace km
