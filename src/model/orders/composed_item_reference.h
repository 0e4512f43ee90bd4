#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The link of a member row to its composed item: the composed item's row and the block the
// product was chosen in. Build it with designated initializers; `referBlockId` defaults to
// `blockId`.
struct ComposedItemReference {
    std::optional<std::string> rowId{};  // the composed item's row in the same order
    std::string itemId{};
    std::optional<std::string> blockId{};
    std::optional<std::string> referBlockId = blockId;
    std::int64_t composedItemIndex = 1;  // the monitor colours a member row by it
    // Shown before the member row's description; may hold the placeholder "{{blocks}}".
    std::optional<std::string> descriptionPrefix{};
    std::optional<std::string> quantityOverride{};
    std::optional<std::string> blockDescription{};
    std::optional<std::int64_t> usedBlockCount{};  // replaces "{{blocks}}"
    bool printHeading = false;

    // The prefix with every "{{blocks}}" replaced by the used-block count (by nothing when
    // there is none); "" without a block id or without a prefix.
    std::string expandedDescriptionPrefix() const;

    // "itemId" is required.
    static ComposedItemReference fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    ComposedItemReference copy() const { return *this; }
    friend bool operator==(const ComposedItemReference&, const ComposedItemReference&) = default;
};

}  // namespace km
