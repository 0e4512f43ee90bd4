/*
 * Checks how an item's text is chosen for a language and a context, and how menu and variant texts
 * are built from it. Small helpers assemble JSON that goes through the program's own parsing, so
 * the lookups work on maps as they come from real data. The lookup tests pass language and context
 * themselves, while the menu texts also depend on the shared configuration, which their fixture
 * resets around each test. The tables name their cases, and a failure reports that name.
 */
#include "model/catalogue/description_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json.h"
#include "model/catalogue/item.h"
#include "model/catalogue/menu_texts.h"
#include "model/config/configuration.h"
#include "model/orders/order_row.h"

namespace json = km::json;
using km::ItemDescriptionContext;
using km::ItemDescriptionMap;
using km::OrderRow;
using km::ProductTypes;

namespace {

// Takes the inside of a JSON object, so several entries can be joined with commas and an empty
// string gives an empty map.
ItemDescriptionMap descriptions(const std::string& keys) {
    return km::ItemDescriptionContextHelpers::itemDescriptionByContextFromJson(json::parse("{" + keys + "}"));
}

// The text goes in as raw JSON, so a caller writes the quotes itself; this is what lets a case
// pass null as well as an empty string.
std::string description(const char* language, const char* text) {
    return std::string(R"({"main":false,"contenuto":)") + text + R"(,"lingua":")" + language + R"("})";
}

// The list may hold several descriptions joined with commas, and their order matters where the
// first one is taken.
std::string entry(const char* key, const std::string& list) {
    return std::string("\"") + key + "\":[" + list + "]";
}

// A variant, ingredient or product entry named `menuText` in Italian.
km::Item item(const char* menuText, const std::string& extraProps = "{}") {
    // Both arguments are pasted in as they are: the menu text must need no JSON escaping, and the
    // extra properties must be a complete JSON object.
    return km::Item::fromJson(
        json::parse(std::string(R"({"_id":"i1","descrizione":[{"main":true,"contenuto":")") + menuText +
                    R"(","lingua":"IT"}],"extraProps":)" + extraProps + "}"));
}

// Without an item the row's item stays empty, which the texts have to cope with.
OrderRow row(ProductTypes type, std::int64_t quantity, std::optional<km::Item> rowItem) {
    OrderRow r;
    r.productType = type;
    r.quantity = quantity;
    r.item = std::move(rowItem);
    return r;
}

// The configuration is one shared instance. Resetting it before and after keeps a language set in
// one test from reaching the next.
class MenuTexts : public ::testing::Test {
  protected:
    void SetUp() override { km::Configuration::resetForTests(); }
    void TearDown() override { km::Configuration::resetForTests(); }
};

}  // namespace

// The context is decided before the language: an order text in EN beats a menu text in IT even
// when IT is asked. Within a context the asked language wins, else its first text. Order and bill
// then fall back to the menu texts, and last comes the first text that is neither null nor empty,
// in whatever context. onlyIfExists switches off this last step but not the fall back to the menu,
// as the bill case shows.
TEST(DescriptionLookup, FallsBackByContextThenLanguageThenAnyText) {
    const std::string menuIt = entry("descrizione", description("IT", R"("Margherita")"));
    struct Case {
        const char* name;
        std::string keys;
        const char* language;
        ItemDescriptionContext context;
        bool onlyIfExists;
        std::optional<std::string> text;  // none: no description found
        // Compared when a text is found, so the cases without one leave it empty.
        const char* foundLanguage = "";
    };
    const Case cases[] = {
        {"order falls back to menu in any language", menuIt, "EN", ItemDescriptionContext::Order, false,
         "Margherita", "IT"},
        {"bill falls back to menu", menuIt, "IT", ItemDescriptionContext::Bill, true, "Margherita", "IT"},
        {"the asked context in another language wins over menu",
         menuIt + "," + entry("multiLanguageOrderDescription", description("EN", R"("Pizza M")")), "IT",
         ItemDescriptionContext::Order, false, "Pizza M", "EN"},
        {"the asked language wins within a context",
         entry("descrizione", description("EN", R"("Daisy")") + "," + description("IT", R"("Margherita")")),
         "IT", ItemDescriptionContext::Menu, false, "Margherita", "IT"},
        {"language codes compare with their case: the first of the context",
         entry("descrizione", description("EN", R"("Daisy")") + "," + description("IT", R"("Margherita")")),
         "it", ItemDescriptionContext::Menu, false, "Daisy", "EN"},
        {"a detailed description falls to the first text", menuIt, "IT",
         ItemDescriptionContext::DetailedDescription, false, "Margherita", "IT"},
        {"only if it exists", menuIt, "IT", ItemDescriptionContext::DetailedDescription, true, std::nullopt},
        {"the legacy context does not fall back to menu", menuIt, "IT", ItemDescriptionContext::Legacy, true,
         std::nullopt},
        {"an empty text of the asked context is still the answer",
         entry("descrizione", description("IT", R"("")")) + "," +
             entry("billDescription", description("IT", R"("Conto")")),
         "IT", ItemDescriptionContext::Menu, false, "", "IT"},
        {"the any-text rule skips empty and null texts",
         entry("descrizioneEstesa", description("IT", "null")) + "," +
             entry("billDescription", description("IT", R"("")")) + "," +
             entry("externalDescription", description("DE", R"("Alt")")),
         "IT", ItemDescriptionContext::Menu, false, "Alt", "DE"},
        {"nothing at all", "", "IT", ItemDescriptionContext::Order, false, std::nullopt},
    };
    for (const auto& c : cases) {
        // No row is passed, so a forced text cannot take part.
        const auto found = km::getDescriptionForLanguageAndContext(descriptions(c.keys), c.language,
                                                                   c.context, nullptr, c.onlyIfExists);
        // Finding nothing has to be told apart from finding an empty text, which is a valid answer
        // of the asked context.
        ASSERT_EQ(found.has_value(), c.text.has_value()) << c.name;
        if (!found) continue;
        EXPECT_EQ(found->contenuto, c.text) << c.name;
        EXPECT_EQ(found->lingua, c.foundLanguage) << c.name;
    }
}

// The row's forced text is returned even for an empty map with onlyIfExists set, the strictest
// combination. It is reported as a main description in the language that was asked, here EN,
// though nothing says which language it was written in.
TEST(DescriptionLookup, ForcedTextOfTheRowWinsOverEverything) {
    OrderRow forced;
    forced.forcedDescription = "Margherita speciale";
    const km::Item margherita = item("Margherita");
    for (const ItemDescriptionMap& map : {ItemDescriptionMap{}, margherita.descriptions}) {
        const auto found =
            km::getDescriptionForLanguageAndContext(map, "EN", ItemDescriptionContext::Bill, &forced, true);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, (km::ItemDescription{true, "Margherita speciale", "EN"}));
    }
    // A row without a forced text changes nothing.
    const OrderRow plainRow;
    // Here the item itself is passed instead of its map, and the row is present but has no forced
    // text.
    const auto plain =
        km::getDescriptionForLanguageAndContext(margherita, "IT", ItemDescriptionContext::Menu, &plainRow);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->contenuto, "Margherita");
}

TEST_F(MenuTexts, MenuDescriptionInTheDefaultLanguageInUpperCase) {
    // The placeholder for a missing item stays in lower case; the upper case applies to real
    // descriptions.
    EXPECT_EQ(km::Functions::getMenuDescription(nullptr), "senza descrizione");
    const km::Item margherita = item("Margherita");
    EXPECT_EQ(km::Functions::getMenuDescription(&margherita), "MARGHERITA");
    // Letters beyond ASCII too.
    const km::Item coffee = item("caffè d'orzo");
    EXPECT_EQ(km::Functions::getMenuDescription(&coffee), "CAFFÈ D'ORZO");
    // The configured language is taken in upper case.
    km::Configuration::instance().defaultLanguage = "it";
    // EN comes first on purpose. The lookup compares codes with their case, so a plain "it" would
    // match nothing and give "DAISY"; "MARGHERITA" shows that the code was raised to "IT" first.
    km::Item twoLanguages = km::Item::fromJson(json::parse(
        "{" +
        entry("descrizione", description("EN", R"("Daisy")") + "," + description("IT", R"("Margherita")")) +
        "}"));
    EXPECT_EQ(km::Functions::getMenuDescription(&twoLanguages), "MARGHERITA");
    // There is no order text, so the menu text is used here too.
    EXPECT_EQ(km::Functions::getMenuDescription(&twoLanguages, ItemDescriptionContext::Order), "MARGHERITA");
    // No description, or one without text.
    const km::Item nameless = km::Item::fromJson(json::parse("{}"));
    EXPECT_EQ(km::Functions::getMenuDescription(&nameless), "senza descrizione");
    const km::Item blank = item("");
    // The lookup does find this empty text; the menu description then treats it as missing.
    EXPECT_EQ(km::Functions::getMenuDescription(&blank), "senza descrizione");
}

// A negative quantity gives "-", zero and above give "+". Products and quantifiable variants show
// the number instead, with its own minus, so -3 reads "-3 Olive". The name gets a capital first
// letter and small ones after it, except for a row's own message, which is returned unchanged and
// without a sign.
TEST_F(MenuTexts, VariantTextIsSignBlankAndCapitalisedName) {
    // Two doses of different kinds: the label of the "scale" one replaces the sign, while the
    // "add" one leaves the sign to the quantity.
    const std::string scaleDoses =
        R"({"isVariante":true,"dosi":[{"id":"poco","label":"Poco","kind":"scale"},)"
        R"({"id":"piu","label":"Più","kind":"add"}]})";
    struct Case {
        const char* name;
        OrderRow row;
        const char* text;
    };
    // The dose is named on the row but described in the item, so an id the item does not list can
    // be tried as well.
    auto dosed = [&](const char* doseId, std::int64_t quantity) {
        OrderRow r = row(ProductTypes::Variant, quantity, item("cipolla", scaleDoses));
        r.doseId = doseId;
        return r;
    };
    // The item is optional, to show that a message needs none and that an item's name is used when
    // the message is empty.
    auto note = [](const char* message, std::optional<km::Item> rowItem) {
        OrderRow r = row(ProductTypes::Message, 1, std::move(rowItem));
        r.message = message;
        return r;
    };
    const Case cases[] = {
        {"a removed variant", row(ProductTypes::Variant, -1, item("cipolla")), "- Cipolla"},
        {"an added variant", row(ProductTypes::Variant, 1, item("cipolla")), "+ Cipolla"},
        {"quantity zero counts as added", row(ProductTypes::Ingredient, 0, item("CIPOLLA")), "+ Cipolla"},
        {"a product shows its quantity", row(ProductTypes::Product, 2, item("pIZZA")), "2 Pizza"},
        {"a quantifiable variant shows its quantity",
         row(ProductTypes::Variant, -3, item("olive", R"({"isVariante":true,"quantificabile":true})")),
         "-3 Olive"},
        {"a message is never quantified", row(ProductTypes::Message, 4, item("caldo")), "+ Caldo"},
        {"a message row reads its message as written",
         note("Allergia: NIENTE noci\ne arachidi", std::nullopt), "Allergia: NIENTE noci\ne arachidi"},
        {"a message row's message wins over its item", note("ben cotto", item("caldo")), "ben cotto"},
        {"an empty message reads as a message without one", note("", item("caldo")), "+ Caldo"},
        {"a scale dose shows its label", dosed("poco", 1), "Poco Cipolla"},
        {"another kind of dose shows the sign", dosed("piu", -1), "- Cipolla"},
        {"an unknown dose shows the sign", dosed("nessuna", 1), "+ Cipolla"},
        {"a row without item", row(ProductTypes::Variant, -1, std::nullopt), "- Senza descrizione"},
        {"letters beyond ASCII", row(ProductTypes::Variant, 1, item("ÈCCO PIÙ")), "+ Ècco più"},
    };
    for (const auto& c : cases) EXPECT_EQ(km::Functions::getVariantDescription(c.row), c.text) << c.name;
}

// A missing list of children and an empty one both give no texts. Otherwise there is one text per
// child, in the order of the children, and the pizza itself is not listed.
TEST_F(MenuTexts, VariantListFollowsTheChildren) {
    OrderRow pizza = row(ProductTypes::Product, 1, item("margherita"));
    EXPECT_TRUE(km::Functions::getVariantDescriptionList(pizza).empty());
    // Creates the list but leaves it empty, which differs from the row above that has no list at
    // all.
    pizza.child.emplace();
    EXPECT_TRUE(km::Functions::getVariantDescriptionList(pizza).empty());
    pizza.child->push_back(row(ProductTypes::Variant, -1, item("cipolla")));
    pizza.child->push_back(row(ProductTypes::Variant, 1, item("olive")));
    EXPECT_EQ(km::Functions::getVariantDescriptionList(pizza),
              (std::vector<std::string>{"- Cipolla", "+ Olive"}));
}
