/*
 * Reads, writes and builds composed items, which own blocks that in turn own rules with prices,
 * next to a list of rule groups. Each type has a static key table; blocks and rules also have
 * descriptions, which stay outside their tables and go through the helpers. Constructors give new
 * objects their defaults, and the readers clear or replace some of these so that they don't mix
 * with what the JSON says. An item passes through normalize() after the read, so it ends with an
 * id and at least one block.
 */
#include "composed_item.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "foundation/json_fields.h"
#include "foundation/uuid.h"
#include "model/table_record.h"

namespace km {

namespace {

using Helpers = ItemDescriptionContextHelpers;

// Compares the whole text, case included, so an empty or unknown rule matches none of the kinds.
bool isOneOf(const std::string& rule, std::initializer_list<std::string_view> kinds) {
    return std::find(kinds.begin(), kinds.end(), rule) != kinds.end();
}

// The five description keys follow the record's own keys in the same object.
template <class R>
boost::json::value withDescriptions(const json::Fields<R>& fields, const R& r) {
    json::object o;
    json::writeFields(fields, r, o);
    Helpers::appendItemDescriptions(r.descriptions, o);
    return json::value(std::move(o));
}

// ---- rule ----------------------------------------------------------------------------------------

const json::Fields<ComposedItemRule>& ruleFields() {
    // "prices" belongs to the base ObjectWithPrices, so its member pointer has the base's type;
    // baseField takes it with the record type named explicitly.
    static const json::Fields<ComposedItemRule> f{
        json::field("id", &ComposedItemRule::id, json::Text{}),
        json::field("ruleGroups", &ComposedItemRule::ruleGroups, json::TextList{}),
        json::field("products", &ComposedItemRule::products, json::TextList{}),
        json::field("referredBlocks", &ComposedItemRule::referredBlocks, json::TextList{}),
        json::field("rule", &ComposedItemRule::rule, json::Text{}),
        json::baseField<ComposedItemRule>("prices", &ObjectWithPrices::prices,
                                          json::List<json::Record<ItemPrice>>{}),
        json::field("stopProcessingOtherRules", &ComposedItemRule::stopProcessingOtherRules, json::Bool{}),
    };
    return f;
}

// ---- block ---------------------------------------------------------------------------------------

const json::Fields<ComposedItemBlock>& blockFields() {
    using B = ComposedItemBlock;
    // The key "isMandatoryOnWaiterDevices" fills overrideMandatoryOnWaiterDevices. "quantityLimit"
    // is the one required key: a block without it fails the read.
    static const json::Fields<B> f{
        json::field("id", &B::id, json::Text{}),
        json::field("type", &B::type, json::Text{}),
        json::field("referId", &B::referId, json::Text{}),
        json::field("rules", &B::rules, json::List<json::Record<ComposedItemRule>>{}),
        json::field("quantityMinimum", &B::quantityMinimum, json::IntOnly<>{}),
        json::field("quantityLimit", &B::quantityLimit, json::IntOnly<>{}, json::Required),
        json::field("orderBlock", &B::orderBlock, json::IntOnly<>{}),
        json::field("variantLimit", &B::variantLimit, json::IntOnly<>{}),
        json::field("isMandatory", &B::isMandatory, json::Bool{}),
        json::field("isMandatoryOnWaiterDevices", &B::overrideMandatoryOnWaiterDevices, json::Bool{}),
        json::field("quantityOverride", &B::quantityOverride, json::Text{}),
        json::field("printHeading", &B::printHeading, json::Bool{}),
        json::field("showMode", &B::showMode, json::Text{}),
        json::field("perProductLimit", &B::perProductLimit, json::IntOnly<>{}),
    };
    return f;
}

// ---- rule group ----------------------------------------------------------------------------------

const json::Fields<ComposedItemRuleGroup>& ruleGroupFields() {
    static const json::Fields<ComposedItemRuleGroup> f{
        json::field("id", &ComposedItemRuleGroup::id, json::Text{}, json::Required),
        json::field("description", &ComposedItemRuleGroup::description, json::Text{}),
        json::field("products", &ComposedItemRuleGroup::products, json::TextList{}),
    };
    return f;
}

// ---- composed item -------------------------------------------------------------------------------

const json::Fields<ComposedItem>& itemFields() {
    using C = ComposedItem;
    static const json::Fields<C> f{
        json::field("id", &C::id, json::Text{}),
        json::field("blocks", &C::blocks, json::List<json::Record<ComposedItemBlock>>{}),
        json::field("ruleGroups", &C::ruleGroups, json::List<json::Record<ComposedItemRuleGroup>>{}),
        json::field("areAllBlocksRequired", &C::areAllBlocksRequired, json::Bool{}),
        json::field("overrideAllBlocksRequiredOnWaiterDevices", &C::overrideAllBlocksRequiredOnWaiterDevices,
                    json::Bool{}),
        json::field("isAtLeastOneBlockRequired", &C::isAtLeastOneBlockRequired, json::Bool{}),
        json::field("dontAddUniqueProductBlocks", &C::dontAddUniqueProductBlocks, json::Bool{}),
        json::field("blocksComputingStrategy", &C::blocksComputingStrategy, json::Text{}),
        json::field("forcePrintersOnSubItems", &C::forcePrintersOnSubItems, json::Bool{}),
        json::field("dontSyncRowsWithExternalStock", &C::dontSyncRowsWithExternalStock, json::Bool{}),
        json::field("dontFixRowsQuantities", &C::dontFixRowsQuantities, json::Bool{}),
        json::field("isDynamicBlock", &C::isDynamicBlock, json::Bool{}),
        json::field("dynamicBlockDescriptionPrefix", &C::dynamicBlockDescriptionPrefix, json::Text{}),
        json::field("dynamicBlockLimit", &C::dynamicBlockLimit, json::Int<>{}),
    };
    return f;
}

}  // namespace

// ---- ComposedItemRule ----------------------------------------------------------------------------

ComposedItemRule::ComposedItemRule() : id(uuidV4()) {
    descriptions = Helpers::generateDescription("REGOLA");
}

// Goes by the listed names, not by the ending of the text, so a new kind must be added here.
// "addPriceToBlockWithVariantsSingle" is listed here and in isSingle(), and both return true for
// it.
bool ComposedItemRule::isWithVariants() const {
    return isOneOf(
        rule, {"addPriceToBlockWithVariants", "imposeParentPriceWithVariants", "imposeBlockPriceWithVariants",
               "addPriceToBlockWithVariantsSingle", "imposeBlockPriceWithVariantsSingle"});
}

bool ComposedItemRule::isSingle() const {
    return isOneOf(rule, {"addPriceToBlockSingle", "addPriceToBlockWithVariantsSingle",
                          "imposeBlockPriceSingle", "imposeBlockPriceWithVariantsSingle"});
}

ComposedItemRule ComposedItemRule::fromJson(const boost::json::value& v) {
    // The reader's defaults differ from the constructor's: another kind and no descriptions.
    ComposedItemRule r;
    // Set before readFields(), so a "rule" key in the JSON replaces it. Without that key
    // isWithVariants() is true and isSingle() is false. An absent "id" likewise keeps the
    // constructor's UUID, which differs at each read.
    r.rule = "addPriceToBlockWithVariants";
    json::readFields(ruleFields(), json::asObject(v), r);
    r.descriptions = Helpers::itemDescriptionByContextFromJson(v);
    return r;
}

boost::json::value ComposedItemRule::toJson() const {
    return withDescriptions(ruleFields(), *this);
}

// ---- ComposedItemBlock ---------------------------------------------------------------------------

ComposedItemBlock::ComposedItemBlock() : ComposedItemBlock(uuidV4()) {}

// referId copies id, not blockId, which has been moved from by then. This needs id to be declared
// before referId, as members are initialised in declaration order. rules(1) makes one default rule
// with its own UUID.
ComposedItemBlock::ComposedItemBlock(std::string blockId) : id(std::move(blockId)), referId(id), rules(1) {
    descriptions = Helpers::generateDescription("ELEMENTO");
}

ComposedItemBlock ComposedItemBlock::fromJson(const boost::json::value& v) {
    // The reader starts without the constructor's default rule and description.
    ComposedItemBlock b;
    // Otherwise JSON without "rules" would come back with a default rule it never had. Unlike an
    // item's blocks, an empty rule list stays empty.
    b.rules.clear();
    const json::object& o = json::asObject(v);
    json::readFields(blockFields(), o, b);
    // The constructor set referId to a generated id, which the JSON's "id" may since have
    // replaced. From {"id": "b1", "quantityLimit": 2} referId becomes "b1" instead of that
    // unrelated UUID. The step has to follow readFields(), when b.id is final.
    if (!json::member(o, "referId")) b.referId = b.id;
    b.descriptions = Helpers::itemDescriptionByContextFromJson(v);
    return b;
}

boost::json::value ComposedItemBlock::toJson() const {
    return withDescriptions(blockFields(), *this);
}

// ---- ComposedItemRuleGroup -----------------------------------------------------------------------

ComposedItemRuleGroup ComposedItemRuleGroup::fromJson(const boost::json::value& v) {
    return json::readRecord(ruleGroupFields(), v);
}

KM_TABLE_RECORD_WRITE(ComposedItemRuleGroup, ruleGroupFields)

// ---- ComposedItem --------------------------------------------------------------------------------

ComposedItem::ComposedItem() : id(uuidV4()), blocks(1) {}

// Changes nothing when an id and a block are there, so it can be repeated. The block it adds comes
// from the default constructor and thus has one default rule and the "ELEMENTO" descriptions.
void ComposedItem::normalize() {
    if (id.empty()) id = uuidV4();
    if (blocks.empty()) blocks.emplace_back();
}

ComposedItem ComposedItem::fromJson(const boost::json::value& v) {
    // Start from an empty id and no blocks, so that the constructor's rules decide both.
    ComposedItem c;
    c.id.clear();
    c.blocks.clear();
    json::readFields(itemFields(), json::asObject(v), c);
    // Has to follow the read, since it tests what the JSON supplied: {} gives a new UUID and one
    // default block, and "blocks": [] gets that block too.
    c.normalize();
    return c;
}

KM_TABLE_RECORD_WRITE(ComposedItem, itemFields)

}  // namespace km
