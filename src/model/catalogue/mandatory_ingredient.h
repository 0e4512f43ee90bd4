#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// A choice an item requires: how many entries of a group must (and may) be chosen.
struct MandatoryIngredient {
    std::optional<std::string> tag;
    std::optional<std::string> description;
    std::optional<std::string> variantsTag;
    std::optional<std::string> suggestionDescr;
    std::optional<std::int64_t> requiredQuantity;
    std::optional<std::int64_t> maxRequiredQuantity;
    std::optional<std::int64_t> maxVariantsTag;

    // The quantities travel as decimal texts; any other value reads as none and is reported on
    // the diagnostic output, without failing the read.
    static MandatoryIngredient fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    MandatoryIngredient copy() const { return *this; }

    friend bool operator==(const MandatoryIngredient&, const MandatoryIngredient&) = default;
};

}  // namespace km
