#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"
#include "model/catalogue/item_description.h"
#include "model/catalogue/item_price.h"

namespace km {

class Order;
struct OrderTotalContext;

// A pricing rule of a composed-item block: which products it applies to, under which
// conditions on other blocks, and how their prices make the block's (or the item's) price.
// Its price entries come from ObjectWithPrices, its names from ObjectWithItemDescriptions.
struct ComposedItemRule : ObjectWithPrices, ObjectWithItemDescriptions {
    std::string id;
    std::vector<std::string> ruleGroups;  // carried, not used in pricing
    std::vector<std::string> products;    // catalogue item ids the rule applies to
    // Conditions on other blocks: each entry is one or more block ids joined by "+".
    std::vector<std::string> referredBlocks;
    // "addPriceToBlock", "imposeBlockPrice", "imposeParentPrice", with "WithVariants" and/or
    // "Single" variants; any other text adds without variants.
    std::string rule = "addPriceToBlock";
    bool stopProcessingOtherRules = false;

    // A new id and the single description "REGOLA" in the default language.
    ComposedItemRule();

    // The rule's member rows are priced with their variants.
    bool isWithVariants() const;
    // The rule takes only the first matching member row, priced without its quantity.
    bool isSingle() const;

    // Without "rule" the kind is "addPriceToBlockWithVariants"; without description keys the
    // rule has no descriptions.
    static ComposedItemRule fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    ComposedItemRule copy() const { return *this; }
    friend bool operator==(const ComposedItemRule&, const ComposedItemRule&) = default;
};

// A choice group of a composed item with its pricing rules.
struct ComposedItemBlock : ObjectWithItemDescriptions {
    std::string id;
    std::string referId;  // the block this one refers to; single rules apply only where it is `id`
    std::vector<ComposedItemRule> rules;
    std::string type = "product";
    std::int64_t quantityLimit = 1;
    std::int64_t quantityMinimum = 0;
    std::optional<std::int64_t> orderBlock;
    std::optional<std::int64_t> variantLimit;
    bool isMandatory = false;
    bool overrideMandatoryOnWaiterDevices = false;  // JSON "isMandatoryOnWaiterDevices"
    std::optional<std::string> quantityOverride;
    bool printHeading = false;
    std::string showMode = "block";
    std::int64_t perProductLimit = 0;

    // A new id that the block refers to, the single description "ELEMENTO" in the default
    // language and one default rule.
    ComposedItemBlock();
    // The same with the given id.
    explicit ComposedItemBlock(std::string id);

    // "quantityLimit" is required; the integers must be JSON integers. Without "rules" the block
    // has no rules, without description keys no descriptions, without "referId" it refers to
    // itself.
    static ComposedItemBlock fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    ComposedItemBlock copy() const { return *this; }
    friend bool operator==(const ComposedItemBlock&, const ComposedItemBlock&) = default;
};

// A named group of products of a composed item.
struct ComposedItemRuleGroup {
    std::string id{};
    std::optional<std::string> description{};
    std::vector<std::string> products{};

    // "id" is required.
    static ComposedItemRuleGroup fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    ComposedItemRuleGroup copy() const { return *this; }
    friend bool operator==(const ComposedItemRuleGroup&, const ComposedItemRuleGroup&) = default;
};

// A catalogue item sold as a set of choices: its blocks, never fewer than one, and its rule
// groups. Carried by the item and by the composed item's own order row.
struct ComposedItem {
    std::string id;
    std::vector<ComposedItemBlock> blocks;
    std::vector<ComposedItemRuleGroup> ruleGroups;
    bool areAllBlocksRequired = false;
    bool overrideAllBlocksRequiredOnWaiterDevices = false;
    bool isAtLeastOneBlockRequired = false;
    bool dontAddUniqueProductBlocks = false;
    // How block totals make the price: "sum", "multiplyMax", "multiplyMin" or "avg".
    std::string blocksComputingStrategy = "sum";
    bool forcePrintersOnSubItems = false;
    bool dontSyncRowsWithExternalStock = false;
    bool dontFixRowsQuantities = false;
    bool isDynamicBlock = false;
    std::optional<std::string> dynamicBlockDescriptionPrefix;
    std::optional<std::int64_t> dynamicBlockLimit;

    // A new id and one default block.
    ComposedItem();

    // An empty or missing "id" gives a new id, a missing or empty "blocks" one default block.
    static ComposedItem fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    ComposedItem copy() const { return *this; }
    friend bool operator==(const ComposedItem&, const ComposedItem&) = default;

    // The price of the composed item's row context.composedItemRowId in `order`, from its member
    // rows priced by their rules (which writes their prices) and the strategy; the row's own
    // base price is context.lastItemPrice. Throws PricingError for a member row without item id
    // and for a composed item priced inside itself.
    Decimal getPrice(const OrderTotalContext& context, Order& order) const;

    // The constructor's rules, for a record filled in afterwards and for what the reader read: an
    // empty id becomes a new id, an empty block list one default block.
    void normalize();
};

}  // namespace km
