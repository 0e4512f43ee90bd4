/*
 * Reads and writes the link between a member row and its composed item, and builds the text shown
 * before the row's description. One field table serves both directions of the JSON, so a key
 * changed there changes for reader and writer alike.
 */
#include "composed_item_reference.h"

#include <string_view>

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<ComposedItemReference>& referenceFields() {
    using R = ComposedItemReference;
    static const json::Fields<R> f{
        json::field("rowId", &R::rowId, json::Text{}),
        json::field("itemId", &R::itemId, json::Text{}, json::Required),
        json::field("blockId", &R::blockId, json::Text{}),
        json::field("referBlockId", &R::referBlockId, json::Text{}),
        json::field("composedItemIndex", &R::composedItemIndex, json::Int<>{}),
        json::field("descriptionPrefix", &R::descriptionPrefix, json::Text{}),
        json::field("quantityOverride", &R::quantityOverride, json::Text{}),
        json::field("blockDescription", &R::blockDescription, json::Text{}),
        json::field("usedBlockCount", &R::usedBlockCount, json::Int<>{}),
        json::field("printHeading", &R::printHeading, json::Bool{}),
    };
    return f;
}

}  // namespace

std::string ComposedItemReference::expandedDescriptionPrefix() const {
    if (!blockId || !descriptionPrefix) return "";
    constexpr std::string_view placeholder = "{{blocks}}";
    const std::string count = usedBlockCount ? std::to_string(*usedBlockCount) : "";
    std::string out;
    std::string_view rest = *descriptionPrefix;
    // The rest only moves forward past each placeholder, so inserted text is not searched again.
    // With a count of 2, "{{blocks}}x " becomes "2x ".
    for (auto pos = rest.find(placeholder); pos != std::string_view::npos; pos = rest.find(placeholder)) {
        out.append(rest.substr(0, pos));
        out += count;
        rest.remove_prefix(pos + placeholder.size());
    }
    out.append(rest);
    return out;
}

ComposedItemReference ComposedItemReference::fromJson(const boost::json::value& v) {
    const json::object& o = json::asObject(v);
    ComposedItemReference r;
    json::readFields(referenceFields(), o, r);
    // The member's default copied blockId while r was being constructed, when it was still unset,
    // so the copy has to be made again now that the fields are read.
    if (!json::member(o, "referBlockId")) r.referBlockId = r.blockId;
    return r;
}

KM_TABLE_RECORD_WRITE(ComposedItemReference, referenceFields)

}  // namespace km
