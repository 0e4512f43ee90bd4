/*
 * Checks the JSON form, the defaults and the small text rules of composed items, their blocks and
 * rules, and of the reference that ties a row to such an item. Text goes through fromJson into a
 * record and back through toJson, while other tests build records directly, because constructors
 * and readers fill gaps differently. Default names are filed under the language held by the shared
 * Configuration instance, so tests that depend on it use a fixture class that resets it on both
 * sides. Failure tests compare the whole message, including the path to the wrong key.
 */
#include "model/orders/composed_item.h"

#include <gtest/gtest.h>

#include "support/record_property.h"

#include "support/json_test_helpers.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "foundation/json_error.h"
#include "model/config/configuration.h"
#include "model/orders/composed_item_reference.h"

namespace json = km::json;
using km::ComposedItem;
using km::ComposedItemBlock;
using km::ComposedItemReference;
using km::ComposedItemRule;
using km::ItemDescriptionContext;

using km::test::readErrorOf;

namespace {

// One block with two rules (one with a price and names in two contexts), a block without
// rules, and a rule group: every key in writer order.
const char* kFixtureComposedItem =
    R"({"id":"ci1","blocks":[)"
    R"({"id":"b1","type":"product","referId":"b0","rules":[)"
    R"({"id":"r1","ruleGroups":["g1"],"products":["p1","p2"],"referredBlocks":["b2+b3"],"rule":"imposeBlockPriceSingle",)"
    R"("prices":[{"valuta":null,"main":true,"when":"prod","livello":null,"tipo":null,"prezzop":"12.5","prezzom":"0",)"
    R"("listino":"L1","sellDepartment":1,"levelLock":null,"childPriceListId":null,"hidden":false,"cascade":false}],)"
    R"("stopProcessingOtherRules":true,"descrizioneEstesa":[],"multiLanguageOrderDescription":[],)"
    R"("billDescription":[{"main":false,"contenuto":"Primo","lingua":"IT"}],"externalDescription":[],)"
    R"("descrizione":[{"main":true,"contenuto":"Primi","lingua":"IT"}]},)"
    R"({"id":"r2","ruleGroups":[],"products":[],"referredBlocks":[],"rule":"addPriceToBlock","prices":[],)"
    R"("stopProcessingOtherRules":false,"descrizioneEstesa":[],"multiLanguageOrderDescription":[],)"
    R"("billDescription":[],"externalDescription":[],"descrizione":[]}],)"
    R"("quantityMinimum":1,"quantityLimit":2,"orderBlock":3,"variantLimit":4,"isMandatory":true,)"
    R"("isMandatoryOnWaiterDevices":true,"quantityOverride":"q","printHeading":true,"showMode":"list",)"
    R"("perProductLimit":5,"descrizioneEstesa":[],"multiLanguageOrderDescription":[],"billDescription":[],)"
    R"("externalDescription":[],"descrizione":[{"main":true,"contenuto":"Primo piatto","lingua":"IT"}]},)"
    R"({"id":"b2","type":"product","referId":"b2","rules":[],"quantityMinimum":0,"quantityLimit":1,)"
    R"("orderBlock":null,"variantLimit":null,"isMandatory":false,"isMandatoryOnWaiterDevices":false,)"
    R"("quantityOverride":null,"printHeading":false,"showMode":"block","perProductLimit":0,"descrizioneEstesa":[],)"
    R"("multiLanguageOrderDescription":[],"billDescription":[],"externalDescription":[],"descrizione":[]}],)"
    R"("ruleGroups":[{"id":"g1","description":"Pasta","products":["p1"]}],)"
    R"("areAllBlocksRequired":true,"overrideAllBlocksRequiredOnWaiterDevices":true,"isAtLeastOneBlockRequired":true,)"
    R"("dontAddUniqueProductBlocks":true,"blocksComputingStrategy":"avg","forcePrintersOnSubItems":true,)"
    R"("dontSyncRowsWithExternalStock":true,"dontFixRowsQuantities":true,"isDynamicBlock":true,)"
    R"("dynamicBlockDescriptionPrefix":"Scelta {{blocks}}","dynamicBlockLimit":7})";

// Names are stored by context, then by language, and either level may be absent. Both cases give
// null, so callers can tell a missing name from an empty one.
const km::ItemDescription* description(const km::ObjectWithItemDescriptions& o, ItemDescriptionContext c,
                                       const std::string& language) {
    const auto* byLanguage = o.descriptions.get(c);
    return byLanguage ? byLanguage->get(language) : nullptr;
}

class ComposedItemTest : public ::testing::Test {
  protected:
    // Configuration is shared by the whole process, so a language set by an earlier test must be
    // gone before a default name is built.
    void SetUp() override { km::Configuration::resetForTests(); }
    // The second reset keeps the "EN" set in ConstructorRules from reaching tests that run later
    // without this fixture.
    void TearDown() override { km::Configuration::resetForTests(); }
};

}  // namespace

TEST_F(ComposedItemTest, FixtureRoundTrip) {
    ComposedItem c = ComposedItem::fromJson(json::parse(kFixtureComposedItem));
    EXPECT_EQ(json::serialize(c.toJson()), kFixtureComposedItem);
    // The copy must write the same text as the source, ids included: copy() does not generate new
    // ones.
    EXPECT_EQ(json::serialize(c.copy().toJson()), kFixtureComposedItem);
}

TEST_F(ComposedItemTest, EmptyObjectGivesOneDefaultBlockWithOneDefaultRule) {
    // Missing, empty and null are three spellings of the same gap for both id and blocks, so all
    // three texts must lead to the same defaults.
    for (const char* text : {"{}", R"({"id":"","blocks":[]})", R"({"id":null,"blocks":null})"}) {
        ComposedItem c = ComposedItem::fromJson(json::parse(text));
        EXPECT_EQ(c.id.size(), 36u) << text;
        EXPECT_EQ(c.blocksComputingStrategy, "sum");
        EXPECT_FALSE(c.areAllBlocksRequired || c.isAtLeastOneBlockRequired || c.isDynamicBlock);
        // The assertion ends the test if the list is empty, which the access to blocks[0] below
        // depends on.
        ASSERT_EQ(c.blocks.size(), 1u);
        const ComposedItemBlock& b = c.blocks[0];
        EXPECT_EQ(b.id.size(), 36u);
        // A block that names no other block refers to itself, so referId follows the generated id
        // and is not left empty.
        EXPECT_EQ(b.referId, b.id);
        EXPECT_EQ(b.type, "product");
        EXPECT_EQ(b.quantityLimit, 1);
        EXPECT_EQ(b.showMode, "block");
        const km::ItemDescription* name = description(b, ItemDescriptionContext::Menu, "IT");
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->main);
        EXPECT_EQ(name->contenuto, "ELEMENTO");
        ASSERT_EQ(b.rules.size(), 1u);
        // This is the constructor's rule kind. The default block is constructed, not read from an
        // empty object, which would fail for want of quantityLimit.
        EXPECT_EQ(b.rules[0].rule, "addPriceToBlock");
        ASSERT_NE(description(b.rules[0], ItemDescriptionContext::Menu, "IT"), nullptr);
        EXPECT_EQ(description(b.rules[0], ItemDescriptionContext::Menu, "IT")->contenuto, "REGOLA");
    }
    // Ids are generated per read, so two items read from the same empty text remain
    // distinguishable.
    EXPECT_NE(ComposedItem::fromJson(json::parse("{}")).id, ComposedItem::fromJson(json::parse("{}")).id);
}

TEST_F(ComposedItemTest, ReaderDefaultsDifferFromTheConstructors) {
    // quantityLimit is present only because the block reader requires it. A block that is read
    // without rules or names keeps both empty, whereas a constructed block starts with one rule
    // and a default name.
    ComposedItemBlock b = ComposedItemBlock::fromJson(json::parse(R"({"id":"b","quantityLimit":1})"));
    EXPECT_TRUE(b.rules.empty());
    EXPECT_TRUE(b.descriptions.empty());
    EXPECT_EQ(b.referId, "b");
    EXPECT_EQ(ComposedItemBlock::fromJson(json::parse(R"({"quantityLimit":1,"referId":"x"})")).referId, "x");
    EXPECT_EQ(ComposedItemBlock::fromJson(json::parse(R"({"quantityLimit":1})")).id.size(), 36u);

    // A rule read without a kind counts variants, while a constructed rule has "addPriceToBlock",
    // which does not. Making the two defaults equal would change how one of them is priced.
    ComposedItemRule r = ComposedItemRule::fromJson(json::parse("{}"));
    EXPECT_EQ(r.rule, "addPriceToBlockWithVariants");
    EXPECT_TRUE(r.descriptions.empty());
    EXPECT_EQ(r.id.size(), 36u);
}

TEST_F(ComposedItemTest, ConstructorRules) {
    ComposedItem fresh;
    EXPECT_EQ(fresh.id.size(), 36u);
    ASSERT_EQ(fresh.blocks.size(), 1u);
    EXPECT_EQ(fresh.blocksComputingStrategy, "sum");
    EXPECT_EQ(fresh.blocks[0].referId, fresh.blocks[0].id);  // a block refers to itself
    EXPECT_EQ(fresh.blocks[0].rules.size(), 1u);
    EXPECT_EQ(fresh.blocks[0].rules[0].rule, "addPriceToBlock");
    EXPECT_EQ(ComposedItemBlock("b").referId, "b");
    // The constructor has already filled id and blocks, so both are emptied first; otherwise
    // normalize() would have nothing to repair and the checks would prove nothing.
    ComposedItem filled;
    filled.id.clear();
    filled.blocks.clear();
    filled.normalize();
    EXPECT_EQ(filled.id.size(), 36u);
    EXPECT_EQ(filled.blocks.size(), 1u);

    // The language must be set before the records are built, since the constructors file their
    // default names under the language current at that moment.
    km::Configuration::instance().defaultLanguage = "EN";
    ComposedItemRule rule;
    EXPECT_EQ(description(rule, ItemDescriptionContext::Menu, "EN")->contenuto, "REGOLA");
    // The block is a temporary, but it lives until the comparison has finished, so the pointer
    // returned by description() is still valid when contenuto is read.
    EXPECT_EQ(description(ComposedItemBlock(), ItemDescriptionContext::Menu, "EN")->contenuto, "ELEMENTO");
}

TEST_F(ComposedItemTest, CopyIsIndependent) {
    ComposedItem source = ComposedItem::fromJson(json::parse(kFixtureComposedItem));
    ComposedItem copy = source.copy();
    EXPECT_EQ(copy, source);
    // The changes reach a price inside a rule inside a block, a rule's product list and a rule
    // group, because a copy that shared data at a deeper level would still pass the equality check
    // above.
    copy.blocks[0].rules[0].prices[0].prezzop = km::Decimal(1);
    copy.blocks[0].rules[0].products.push_back("p3");
    copy.ruleGroups[0].products.clear();
    EXPECT_EQ(source.blocks[0].rules[0].prices[0].prezzop.toString(), "12.5");
    EXPECT_EQ(source.blocks[0].rules[0].products.size(), 2u);
    EXPECT_EQ(source.ruleGroups[0].products.size(), 1u);
}

TEST_F(ComposedItemTest, ReadFailures) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Null in a required key counts as missing. The block limits tested here take integers only,
    // so even 1.0 is refused for perProductLimit. Cases aimed at other block keys supply
    // quantityLimit, so that its absence cannot be the failure reported.
    const Case cases[] = {
        {R"({"blocks":[{}]})", "blocks[0].quantityLimit: required key missing"},
        {R"({"blocks":[{"quantityLimit":null}]})", "blocks[0].quantityLimit: required key missing"},
        {R"({"blocks":[{"quantityLimit":2.5}]})", "blocks[0].quantityLimit: expected integer, got number"},
        {R"({"blocks":[{"quantityLimit":1,"perProductLimit":1.0}]})",
         "blocks[0].perProductLimit: expected integer, got number"},
        {R"({"blocks":[{"quantityLimit":1,"rules":[1]}]})",
         "blocks[0].rules[0]: expected object, got number"},
        {R"({"blocks":[{"quantityLimit":1,"rules":[{"products":["p",2]}]}]})",
         "blocks[0].rules[0].products[1]: expected text, got number"},
        {R"({"blocks":[{"quantityLimit":1,"rules":[{"prices":[{"prezzop":2}]}]}]})",
         "blocks[0].rules[0].prices[0].prezzop: expected text, got number"},
        {R"({"blocks":[{"quantityLimit":1,"descrizione":[{"contenuto":"x"}]}]})",
         "blocks[0].descrizione[0].lingua: required key missing"},
        {R"({"blocks":[{"quantityLimit":1,"isMandatory":"true"}]})",
         "blocks[0].isMandatory: expected boolean, got text"},
        {R"({"blocks":{}})", "blocks: expected list, got object"},
        {R"({"ruleGroups":[{"description":"x"}]})", "ruleGroups[0].id: required key missing"},
        {R"({"blocksComputingStrategy":1})", "blocksComputingStrategy: expected text, got number"},
        {R"({"dynamicBlockLimit":"3"})", "dynamicBlockLimit: expected number, got text"},
    };
    for (const auto& c : cases) EXPECT_EQ(readErrorOf<ComposedItem>(c.text), c.message) << c.text;
    // Unlike the block limits, dynamicBlockLimit accepts a fraction and cuts it, so 3.9 gives 3; a
    // number in quotes still fails, as the last row above shows.
    EXPECT_EQ(ComposedItem::fromJson(json::parse(R"({"dynamicBlockLimit":3.9})")).dynamicBlockLimit, 3);
}

TEST(ComposedItemRule, KindsWithVariantsAndSingle) {
    struct Case {
        const char* rule;
        bool withVariants;
        bool single;
    };
    // The two flags are independent: "addPriceToBlockWithVariantsSingle" sets both and
    // "addPriceToBlock" sets neither. An unknown kind also gives false twice instead of failing.
    // In the pricing tests, a single rule takes just the first matching row, and a rule without
    // variants prices the row from the rule's own entries.
    const Case cases[] = {
        {"addPriceToBlock", false, false},       {"addPriceToBlockWithVariants", true, false},
        {"addPriceToBlockSingle", false, true},  {"addPriceToBlockWithVariantsSingle", true, true},
        {"imposeBlockPrice", false, false},      {"imposeBlockPriceWithVariants", true, false},
        {"imposeBlockPriceSingle", false, true}, {"imposeBlockPriceWithVariantsSingle", true, true},
        {"imposeParentPrice", false, false},     {"imposeParentPriceWithVariants", true, false},
        {"somethingElse", false, false},
    };
    for (const auto& c : cases) {
        // Only the kind is replaced on a constructed rule, so the answers must come from that text
        // and not from the rule's other fields.
        ComposedItemRule r;
        r.rule = c.rule;
        EXPECT_EQ(r.isWithVariants(), c.withVariants) << c.rule;
        EXPECT_EQ(r.isSingle(), c.single) << c.rule;
    }
}

TEST(ComposedItemReference, RoundTripAndDefaults) {
    const char* text =
        R"({"rowId":"row","itemId":"i","blockId":"b","referBlockId":"b0","composedItemIndex":2,)"
        R"("descriptionPrefix":"Menu {{blocks}}","quantityOverride":"q","blockDescription":"Primo",)"
        R"("usedBlockCount":3,"printHeading":true})";
    EXPECT_EQ(json::serialize(ComposedItemReference::fromJson(json::parse(text)).copy().toJson()), text);

    // Without a referBlockId the reference points at its own block, as a block's referId does, and
    // the composed item index starts at 1, not 0.
    ComposedItemReference r = ComposedItemReference::fromJson(json::parse(R"({"itemId":"i","blockId":"b"})"));
    EXPECT_EQ(
        json::serialize(r.toJson()),
        R"({"rowId":null,"itemId":"i","blockId":"b","referBlockId":"b","composedItemIndex":1,)"
        R"("descriptionPrefix":null,"quantityOverride":null,"blockDescription":null,"usedBlockCount":null,)"
        R"("printHeading":false})");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The fallback to blockId must also hold for a reference built in code, where no reader runs.
    EXPECT_EQ((ComposedItemReference{.itemId = "i", .blockId = "b"}.referBlockId), "b");
    // The index is cut to a whole number, 2.7 to 2. This text also leaves out blockId, which is
    // optional, unlike itemId.
    EXPECT_EQ(ComposedItemReference::fromJson(json::parse(R"({"itemId":"i","composedItemIndex":2.7})"))
                  .composedItemIndex,
              2);
    EXPECT_EQ(readErrorOf<ComposedItemReference>(R"({"blockId":"b"})"), "itemId: required key missing");
    EXPECT_EQ(readErrorOf<ComposedItemReference>(R"({"itemId":"i","usedBlockCount":"2"})"),
              "usedBlockCount: expected number, got text");
}

TEST(ComposedItemReference, ExpandedDescriptionPrefix) {
    struct Case {
        std::optional<std::string> blockId;
        std::optional<std::string> prefix;
        std::optional<std::int64_t> count;
        const char* expanded;
    };
    // Each {{blocks}} in the prefix is replaced by the used block count, so a count of 2 turns
    // "Menu {{blocks}} di {{blocks}}" into "Menu 2 di 2". A missing count leaves nothing in its
    // place, but a missing blockId or prefix makes the whole result empty.
    const Case cases[] = {
        {"b", "Menu {{blocks}} di {{blocks}}", 2, "Menu 2 di 2"},
        {"b", "Menu {{blocks}}:", std::nullopt, "Menu :"},
        {"b", "Secondo", 2, "Secondo"},
        {std::nullopt, "Menu {{blocks}}", 2, ""},
        {"b", std::nullopt, 2, ""},
    };
    for (const auto& c : cases) {
        // Designated initialisers must follow the order in which the members are declared, so
        // reordering the members of ComposedItemReference would stop this from compiling.
        ComposedItemReference r{
            .itemId = "i", .blockId = c.blockId, .descriptionPrefix = c.prefix, .usedBlockCount = c.count};
        EXPECT_EQ(r.expandedDescriptionPrefix(), c.expanded) << c.prefix.value_or("none");
    }
}

KM_RECORD_PROPERTY(km::ComposedItem, kFixtureComposedItem);
// The rule group appears above only inside a composed item; here it is given to the macro as a
// record of its own.
KM_RECORD_PROPERTY(km::ComposedItemRuleGroup, R"({"id":"g1","description":"Pasta","products":["p1","p2"]})");
// The text is written out again because the copy in RoundTripAndDefaults is local to that test.
KM_RECORD_PROPERTY(
    km::ComposedItemReference,
    R"({"rowId":"row","itemId":"i","blockId":"b","referBlockId":"b0","composedItemIndex":2,)"
    R"("descriptionPrefix":"Menu {{blocks}}","quantityOverride":"q","blockDescription":"Primo",)"
    R"("usedBlockCount":3,"printHeading":true})");
