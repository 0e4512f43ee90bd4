/*
 * Fixes the JSON form of a price entry and the codes of the product types it refers to. Two kinds
 * of bad input are kept apart: an unknown type code or an unreadable price text gets a fallback
 * value, while a value of the wrong JSON type fails the read with a path. The tests read through
 * readAs or readErrorOf and compare written text, decimals or error messages, so key order and
 * number format count as well. Comparison goes by value, which makes "2" and "2.00" the same
 * price.
 */
#include "model/catalogue/item_price.h"

#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "foundation/json_error.h"

namespace json = km::json;
using km::ItemPrice;
using km::ProductTypes;

using km::test::readAs;
using km::test::readErrorOf;

namespace {

std::string write(const ItemPrice& p) {
    return json::serialize(p.toJson());
}

}  // namespace

TEST(ProductTypes, CodesReadExactlyAndEverythingElseIsInvalid) {
    // The table is used in both directions, code to type and type to code, so a new type needs one
    // line here to be covered both ways.
    const std::pair<const char*, ProductTypes> known[] = {
        {"prod", ProductTypes::Product},
        {"var", ProductTypes::Variant},
        {"tag", ProductTypes::Tag},
        {"ingr", ProductTypes::Ingredient},
        {"msg", ProductTypes::Message},
        {"composition_member", ProductTypes::CompositionMember},
        {"product_discount", ProductTypes::ProductDiscount},
        {"from_other_printer", ProductTypes::FromOtherPrinter},
    };
    for (const auto& [code, type] : known) {
        EXPECT_EQ(km::parseProductType(boost::json::value(code)), type) << code;
        EXPECT_EQ(km::productTypeCode(type), code);
    }
    // Codes are case-sensitive, and values that are not text do not fail. "INVALID" is what the
    // writer puts out for Invalid, so that type survives being written and read again.
    for (const char* text : {R"("INVALID")", R"("Prod")", R"("")", "null", "3", "true"})
        EXPECT_EQ(km::parseProductType(json::parse(text)), ProductTypes::Invalid) << text;
    EXPECT_EQ(km::productTypeCode(ProductTypes::Invalid), "INVALID");
    // An unset type is written like Invalid, not as null.
    EXPECT_EQ(json::serialize(km::productTypeToJson(std::nullopt)), R"("INVALID")");
    EXPECT_EQ(km::productTypeText(ProductTypes::Message), "ProductTypes.Message");
}

TEST(ItemPrice, RoundTripKeepsWriterOrder) {
    const char* text =
        R"({"valuta":"EUR","main":true,"when":"var","livello":2,"tipo":2,"prezzop":"1.5","prezzom":"-0.25",)"
        R"("listino":"L1","sellDepartment":4,"levelLock":false,"childPriceListId":"L2","hidden":true,"cascade":true})";
    // The sample must list its keys in writer order and its prices in their shortest form, because
    // the comparison is on the exact text.
    EXPECT_EQ(write(readAs<ItemPrice>(text)), text);
}

TEST(ItemPrice, EmptyObjectTakesDefaults) {
    ItemPrice p = readAs<ItemPrice>("{}");
    EXPECT_EQ(p.sellDepartment, 1);
    EXPECT_EQ(p.when, ProductTypes::Invalid);
    // An empty object still writes each key: prices become "0" and unset fields null. The unset
    // levelLock stays null and does not turn into false, a difference that compareTo also
    // respects.
    EXPECT_EQ(write(p),
              R"({"valuta":null,"main":false,"when":"INVALID","livello":null,"tipo":null,"prezzop":"0",)"
              R"("prezzom":"0","listino":null,"sellDepartment":1,"levelLock":null,"childPriceListId":null,)"
              R"("hidden":false,"cascade":false})");
    // Neither an unknown code nor a null price stops the read.
    EXPECT_EQ(readAs<ItemPrice>(R"({"when":"other","prezzop":null})").when, ProductTypes::Invalid);
}

TEST(ItemPrice, PricesArePlainDecimalText) {
    struct Case {
        const char* text;
        const char* written;
    };
    // Text that is not a number gives 0 and does not fail. Other forms are normalised on writing:
    // "1e2" is spelled out as 100 and "-.5" gains its leading zero.
    const Case cases[] = {
        {R"({"prezzop":"1.50"})", "1.5"},  // trailing zero dropped
        {R"({"prezzop":"1,50"})", "0"},    // "," is no decimal point here
        {R"({"prezzop":"abc"})", "0"},    {R"({"prezzop":"1e2"})", "100"}, {R"({"prezzop":"-.5"})", "-0.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(readAs<ItemPrice>(c.text).prezzop.toString(), c.written) << c.text;
}

TEST(ItemPrice, WrongTypesFailTheRead) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Prices must arrive as text, so the number 1.5 fails here although the text "abc" is accepted
    // as 0. In the last case both keys are wrong, and the message shows which one is read first.
    const Case cases[] = {
        {R"({"prezzop":1.5})", "prezzop: expected text, got number"},
        {R"({"main":"true"})", "main: expected boolean, got text"},
        {R"({"sellDepartment":"1"})", "sellDepartment: expected integer, got text"},
        {R"({"livello":1.5})", "livello: expected integer, got number"},
        {R"({"listino":7})", "listino: expected text, got number"},
        // Keys are taken in reading order: "tipo" comes before "valuta".
        {R"({"valuta":1,"tipo":"x"})", "tipo: expected integer, got text"},
    };
    for (const auto& c : cases) EXPECT_EQ(readErrorOf<ItemPrice>(c.text), c.message) << c.text;
}

TEST(ItemPrice, CompareToIsEqualityByValue) {
    ItemPrice a = readAs<ItemPrice>(R"({"when":"prod","listino":"L","prezzop":"2","prezzom":"1"})");
    ItemPrice b = readAs<ItemPrice>(R"({"when":"prod","listino":"L","prezzop":"2.00","prezzom":"1.0"})");
    // compareTo takes a pointer or a value that may be absent; with nothing to compare against,
    // the answer is false.
    EXPECT_TRUE(a.compareTo(&b));
    EXPECT_TRUE(a.compareTo(a.copy()));
    EXPECT_FALSE(a.compareTo(nullptr));
    EXPECT_FALSE(a.compareTo(std::nullopt));

    ItemPrice c = b;
    c.levelLock = false;  // set versus unset
    EXPECT_FALSE(a.compareTo(&c));
    // Starting again from b before each change keeps exactly one field different, so each
    // expectation tests that field alone.
    c = b;
    c.childPriceListId = "L";
    EXPECT_FALSE(a.compareTo(&c));
    c = b;
    c.sellDepartment = 2;
    EXPECT_FALSE(a.compareTo(&c));
}

KM_RECORD_PROPERTY(
    km::ItemPrice,
    R"({"valuta":"EUR","main":true,"when":"var","livello":2,"tipo":2,"prezzop":"1.5","prezzom":"-0.25",)"
    R"("listino":"L1","sellDepartment":4,"levelLock":false,"childPriceListId":"L2","hidden":true,)"
    R"("cascade":true})");
