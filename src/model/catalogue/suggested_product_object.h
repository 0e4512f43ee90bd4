#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"
#include "menu_validity_rule.h"

namespace km {

// A suggested product with the rules that say when the suggestion applies.
struct SuggestedProductObject {
    std::string id;
    std::optional<std::vector<MenuValidityRule>> validityRules;

    static SuggestedProductObject fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    SuggestedProductObject copy() const { return *this; }

    friend bool operator==(const SuggestedProductObject&, const SuggestedProductObject&) = default;
};

}  // namespace km
