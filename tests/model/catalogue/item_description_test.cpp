/*
 * Checks how item descriptions, held per context and then per language, are read from JSON,
 * written back, copied, generated and compared. Most tests send JSON text through
 * readItemDescription and compare either the resulting map or the text that write makes of it, so
 * the writer's key order is part of what they fix. Failing reads go through
 * errorOfItemDescription, which gives the message with the path of the bad value. The default
 * language sits in a Configuration shared by the whole process, so the test that changes it resets
 * it before and after. The record property at the end needs a type with fromJson and toJson, which
 * DescriptionOwner supplies around the bare map.
 */
#include "model/catalogue/item_description.h"

#include <gtest/gtest.h>

#include "support/record_property.h"

#include "support/json_test_helpers.h"

#include "foundation/json.h"
#include "foundation/json_error.h"
#include "model/config/configuration.h"

namespace json = km::json;
using km::ItemDescription;
using km::ItemDescriptionContext;
using km::ItemDescriptionContextHelpers;
using km::ItemDescriptionMap;

namespace {

// Parsing and conversion happen in one call, so an error from either step leaves through here;
// errorOfItemDescription relies on that.
ItemDescriptionMap readItemDescription(const char* text) {
    return ItemDescriptionContextHelpers::itemDescriptionByContextFromJson(json::parse(text));
}

std::string write(const ItemDescriptionMap& m) {
    return json::serialize(ItemDescriptionContextHelpers::itemDescriptionsByContextToJson(m));
}

std::string errorOfItemDescription(const char* text) {
    return km::test::jsonErrorOf([&] { readItemDescription(text); });
}

// Adds nothing to its base. It gives copyItemDescriptions a source object to copy from and lets
// two holders of a map be compared with ==.
struct Owner : km::ObjectWithItemDescriptions {};

}  // namespace

TEST(ItemDescription, RoundTripOfAllFiveContexts) {
    // Written in the writer's order, with two languages in one context and a null text.
    const char* text =
        R"({"descrizioneEstesa":[{"main":false,"contenuto":"Pizza con pomodoro","lingua":"IT"}],)"
        R"("multiLanguageOrderDescription":[{"main":true,"contenuto":"MARG","lingua":"IT"},)"
        R"({"main":false,"contenuto":"MARG EN","lingua":"EN"}],)"
        R"("billDescription":[{"main":false,"contenuto":null,"lingua":"DE"}],)"
        R"("externalDescription":[],)"
        R"("descrizione":[{"main":true,"contenuto":"Margherita","lingua":"IT"}]})";
    ItemDescriptionMap m = readItemDescription(text);
    EXPECT_EQ(m.size(), 4u);  // the empty list leaves Legacy without an entry
    EXPECT_FALSE(m.contains(ItemDescriptionContext::Legacy));
    EXPECT_EQ(*m.get(ItemDescriptionContext::Order)->get("EN")->contenuto, "MARG EN");
    // The text comes back unchanged although one context has no entry, because the writer puts out
    // "externalDescription":[] for it by itself.
    EXPECT_EQ(write(m), text);
}

TEST(ItemDescription, OneMenuDescriptionWritesAllFiveKeys) {
    // "id" is not the key of a context, so reading passes over it: the map gets one entry and the
    // key does not appear in the written text.
    ItemDescriptionMap m =
        readItemDescription(R"({"id":7,"descrizione":[{"main":true,"contenuto":"Acqua","lingua":"IT"}]})");
    ASSERT_EQ(m.size(), 1u);
    const ItemDescription& d = *m.get(ItemDescriptionContext::Menu)->get("IT");
    EXPECT_TRUE(d.main);
    EXPECT_EQ(d.contenuto, "Acqua");
    // One context is filled, yet five keys are written: a context without an entry appears as []
    // and is not left out.
    EXPECT_EQ(write(m),
              R"({"descrizioneEstesa":[],"multiLanguageOrderDescription":[],"billDescription":[],)"
              R"("externalDescription":[],"descrizione":[{"main":true,"contenuto":"Acqua","lingua":"IT"}]})");
}

TEST(ItemDescription, EmptyValuesGiveNoEntry) {
    // Four ways to say nothing: empty text, empty list, null and an absent key. Empty text is
    // accepted here, whereas a text with content, such as "Acqua", fails the read in the test of
    // malformed descriptions.
    for (const char* text :
         {R"({"billDescription":""})", R"({"billDescription":[]})", R"({"billDescription":null})", "{}"})
        EXPECT_TRUE(readItemDescription(text).empty()) << text;
}

TEST(ItemDescription, LaterDescriptionInTheSameLanguageWins) {
    ItemDescriptionMap m = readItemDescription(
        R"({"descrizione":[{"contenuto":"Uno","lingua":"IT"},{"contenuto":"One","lingua":"EN"},)"
        R"({"main":true,"contenuto":"Due","lingua":"IT"}]})");
    const auto& menu = *m.get(ItemDescriptionContext::Menu);
    // Three list elements give two entries, since the language is the key within a context: the
    // second "IT" element replaces the first, with both its text and its main flag.
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu.get("IT")->contenuto, "Due");
    EXPECT_TRUE(menu.get("IT")->main);
    // A description readItemDescription without "main" is not the main one.
    EXPECT_FALSE(menu.get("EN")->main);
}

TEST(ItemDescription, MalformedDescriptionsFailWithTheirPath) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A list index and a field name are added to the path as the read goes deeper, as in
    // descrizione[1].lingua for the second element. The language must be there because it becomes
    // the map key, and a null counts as missing. The last case fails at the root, so its message
    // has no path in front.
    const Case cases[] = {
        {R"({"descrizione":"Acqua"})", "descrizione: expected list, got text"},
        {R"({"descrizione":{}})", "descrizione: expected list, got object"},
        {R"({"billDescription":["Acqua"]})", "billDescription[0]: expected object, got text"},
        {R"({"descrizione":[{"contenuto":"Acqua","lingua":"IT"},{"contenuto":"Water"}]})",
         "descrizione[1].lingua: required key missing"},
        {R"({"descrizione":[{"contenuto":"Acqua","lingua":null}]})",
         "descrizione[0].lingua: required key missing"},
        {R"({"descrizioneEstesa":[{"main":"1","lingua":"IT"}]})",
         "descrizioneEstesa[0].main: expected boolean, got text"},
        {R"({"descrizione":[{"contenuto":12,"lingua":"IT"}]})",
         "descrizione[0].contenuto: expected text, got number"},
        {R"([])", "expected object, got list"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOfItemDescription(c.text), c.message) << c.text;
}

TEST(ItemDescription, SingleDescriptionKeepsNullsOnWriting) {
    // Read on its own, a description may lack its language, unlike one read as part of a map,
    // where it is needed as the key. The unset texts are written as null and the missing flag as
    // false.
    ItemDescription d = ItemDescription::fromJson(json::parse("{}"));
    EXPECT_EQ(json::serialize(d.toJson()), R"({"main":false,"contenuto":null,"lingua":null})");
}

TEST(ItemDescription, CopiesShareNothingWithTheirSource) {
    Owner owner;
    owner.descriptions =
        readItemDescription(R"({"descrizione":[{"main":true,"contenuto":"Acqua","lingua":"IT"}]})");
    // The written form serves as a snapshot: a change that reached the owner through one of the
    // copies would show up as a different text.
    const std::string before = write(owner.descriptions);

    // The two ways to copy: from a map, or from an object that holds one, with a null map in front
    // of it.
    ItemDescriptionMap fromMap = ItemDescriptionContextHelpers::copyItemDescriptions(owner.descriptions);
    ItemDescriptionMap fromSource = ItemDescriptionContextHelpers::copyItemDescriptions(nullptr, &owner);
    // One copy has an existing entry altered and the other gains a new context, so both shared
    // entries and a shared container would be noticed.
    fromMap[ItemDescriptionContext::Menu]["IT"].contenuto = "Vino";
    fromSource[ItemDescriptionContext::Bill]["IT"] = ItemDescription{false, "X", "IT"};
    EXPECT_EQ(write(owner.descriptions), before);

    // A source wins over the map given beside it.
    ItemDescriptionMap other =
        readItemDescription(R"({"billDescription":[{"contenuto":"B","lingua":"IT"}]})");
    // The other map holds just a bill description. Getting exactly the owner's text back shows
    // that nothing of it is merged in.
    EXPECT_EQ(write(ItemDescriptionContextHelpers::copyItemDescriptions(&other, &owner)), before);
}

TEST(ItemDescription, GeneratedDescriptionUsesTheDefaultLanguage) {
    // The expected "IT" below comes from the default configuration, so a language set earlier in
    // the process must be cleared first.
    km::Configuration::resetForTests();
    // With no context given, the text lands under "descrizione", the menu context, and is marked
    // as the main one.
    EXPECT_EQ(
        write(ItemDescriptionContextHelpers::generateDescription("ELEMENTO")),
        R"({"descrizioneEstesa":[],"multiLanguageOrderDescription":[],"billDescription":[],)"
        R"("externalDescription":[],"descrizione":[{"main":true,"contenuto":"ELEMENTO","lingua":"IT"}]})");

    // The configured language is taken exactly as it stands.
    km::Configuration::instance().defaultLanguage = "en";
    // A context given as the second argument replaces the menu context and is not added to it, so
    // the map has a single entry.
    ItemDescriptionMap bill =
        ItemDescriptionContextHelpers::generateDescription("Contanti", ItemDescriptionContext::Bill);
    ASSERT_EQ(bill.size(), 1u);
    const ItemDescription* d = bill.get(ItemDescriptionContext::Bill)->get("en");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(*d, (ItemDescription{true, "Contanti", "en"}));
    // Puts the default language back, since "en" would otherwise stay set for tests that run later
    // in the same process.
    km::Configuration::resetForTests();
}

TEST(ItemDescription, ContextKeysAndNames) {
    // A context has two texts: the key used in JSON, and a qualified name that toString gives.
    EXPECT_EQ(km::jsonKey(ItemDescriptionContext::Order), "multiLanguageOrderDescription");
    EXPECT_EQ(km::toString(ItemDescriptionContext::DetailedDescription),
              "ItemDescriptionContext.DetailedDescription");
}

TEST(ItemDescription, MapsWithTheSameDescriptionsInAnotherOrderAreEqual) {
    ItemDescriptionMap a = readItemDescription(
        R"({"descrizione":[{"main":true,"contenuto":"Acqua","lingua":"IT"},{"main":false,"contenuto":"Water","lingua":"EN"}],)"
        R"("billDescription":[{"main":false,"contenuto":"ACQUA","lingua":"IT"}]})");
    // The same descriptions as in the first map, with both the contexts and the languages inside
    // "descrizione" swapped, so equality must not depend on insertion order at either level.
    ItemDescriptionMap b = readItemDescription(
        R"({"billDescription":[{"main":false,"contenuto":"ACQUA","lingua":"IT"}],)"
        R"("descrizione":[{"main":false,"contenuto":"Water","lingua":"EN"},{"main":true,"contenuto":"Acqua","lingua":"IT"}]})");
    EXPECT_EQ(a, b);
    Owner x, y;
    x.descriptions = a;
    y.descriptions = b;
    EXPECT_TRUE(x == y);
    // get returns a pointer into the map, so this assignment changes the map itself. One differing
    // text in one language is enough to make the maps unequal.
    b.get(ItemDescriptionContext::Menu)->get("EN")->contenuto = "Still water";
    EXPECT_NE(a, b);
}

KM_RECORD_PROPERTY(km::ItemDescription, R"({"main":true,"contenuto":"Margherita","lingua":"IT"})");

namespace {
// The description map travels inside its owner's object.
struct DescriptionOwner {
    // Reading and writing both pass straight through this map, so the struct adds no key or rule
    // of its own to the JSON.
    ItemDescriptionMap map;
    static DescriptionOwner fromJson(const boost::json::value& v) {
        return {ItemDescriptionContextHelpers::itemDescriptionByContextFromJson(v)};
    }
    boost::json::value toJson() const {
        return ItemDescriptionContextHelpers::itemDescriptionsByContextToJson(map);
    }
};
}  // namespace

// Here all five contexts have at least one description, including "externalDescription", which the
// round trip test above leaves empty.
KM_RECORD_PROPERTY(DescriptionOwner,
                   R"({"descrizioneEstesa":[{"main":false,"contenuto":"Pizza con pomodoro","lingua":"IT"}],)"
                   R"("multiLanguageOrderDescription":[{"main":true,"contenuto":"MARG","lingua":"IT"},)"
                   R"({"main":false,"contenuto":"MARG EN","lingua":"EN"}],)"
                   R"("billDescription":[{"main":false,"contenuto":null,"lingua":"DE"}],)"
                   R"("externalDescription":[{"main":false,"contenuto":"Ext","lingua":"IT"}],)"
                   R"("descrizione":[{"main":true,"contenuto":"Margherita","lingua":"IT"}]})");
