/*
 * Checks the record that bundles a discount code with its order and printing details, and the
 * wrapper that adds printer mappings to it. The sample texts are built from one another, code into
 * printable into wrapper, and the tests compare them exactly or remove one key at a time to see
 * which are required.
 */
#include "model/customers/discount_code_printable.h"

#include <gtest/gtest.h>

#include "../orders/order_fixtures.h"
#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

namespace json = km::json;
using km::DiscountCodePrintable;
using km::DiscountCodePrintableWithMappings;
using km::test::readAs;
using km::test::textOf;

namespace {

// The short text is first put into the writer's full form, because a written code also holds its
// defaulted keys and the exact comparisons below would fail without them.
const std::string kCode = km::test::asWritten<km::DiscountCode>(
    R"({"_id":"dc1","code":"ABCD2345","type":"cashChange","entity":"5","createdAt":"2024-03-05T19:00:00.000Z"})");

// Built from kCode, and itself used by kWithMappings. Such strings are initialised in the order
// they stand in the file, so this order has to be kept.
const std::string kPrintableText = R"({"discountCode":)" + kCode + R"(,"order":)" +
                                   km::test::orderFixture(km::test::rowFixture()) +
                                   R"(,"getsNumberFromPrinter":true,"globals":{"ctx":{"copie":2}},)"
                                   R"("printedAt":"2024-03-05T19:30:00.000Z","ignorePrintingErrors":true})";

const std::string kWithMappings =
    R"({"discountCodePrintable":)" + kPrintableText +
    R"(,"mappings":[{"mappings":[{"fromPrinter":"Cassa","toPrinter":"Bar"}]}]})";

// Returns the sample without one top-level key. Boost.JSON's erase may move the last key into the
// gap, so the result suits reading tests but not comparisons of key order.
std::string printableWithout(const std::string& key) {
    boost::json::value v = json::parse(kPrintableText);
    v.as_object().erase(key);
    return json::serialize(v);
}

}  // namespace

KM_RECORD_PROPERTY(km::DiscountCodePrintable, kPrintableText.c_str());
KM_RECORD_PROPERTY(km::DiscountCodePrintableWithMappings, kWithMappings.c_str());

TEST(DiscountCodePrintable, RichRecordsRoundTripExactly) {
    EXPECT_EQ(km::test::roundTrip<DiscountCodePrintable>(kPrintableText), kPrintableText);
    EXPECT_EQ(km::test::roundTrip<DiscountCodePrintableWithMappings>(kWithMappings), kWithMappings);
    const DiscountCodePrintable p = readAs<DiscountCodePrintable>(kPrintableText);
    EXPECT_EQ(p.order.id, "order-1");
    EXPECT_EQ(p.discountCode.code, "ABCD2345");
    // printedAt may be missing and then holds no value, unlike the keys tested for being required
    // further down.
    const DiscountCodePrintable unprinted = readAs<DiscountCodePrintable>(printableWithout("printedAt"));
    EXPECT_FALSE(unprinted.printedAt);
    // A wrapper read without mappings writes the key back as null rather than leaving it out.
    EXPECT_EQ(textOf(readAs<DiscountCodePrintableWithMappings>(R"({"discountCodePrintable":)" +
                                                               kPrintableText + "}")),
              R"({"discountCodePrintable":)" + kPrintableText + R"(,"mappings":null})");
}

// Flags are required as well: a missing getsNumberFromPrinter or ignorePrintingErrors is an error
// and does not quietly become false.
TEST(DiscountCodePrintable, MissingKeysFail) {
    const std::string cases[][2] = {
        {printableWithout("getsNumberFromPrinter"), "getsNumberFromPrinter: required key missing"},
        {printableWithout("ignorePrintingErrors"), "ignorePrintingErrors: required key missing"},
        {printableWithout("globals"), "globals: required key missing"},
        {printableWithout("order"), "order: required key missing"},
        {printableWithout("discountCode"), "discountCode: required key missing"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(km::test::readErrorOf<DiscountCodePrintable>(text), message);
    km::test::expectReadErrors<DiscountCodePrintableWithMappings>({
        {"{}", "discountCodePrintable: required key missing"},
        {R"({"discountCodePrintable":{}})", "discountCodePrintable.discountCode: required key missing"},
    });
    // The outer list may be absent, but an entry in it must have its own "mappings" key, hence the
    // repeated name in the path.
    EXPECT_EQ(km::test::readErrorOf<DiscountCodePrintableWithMappings>(
                  R"({"discountCodePrintable":)" + kPrintableText + R"(,"mappings":[{}]})"),
              "mappings[0].mappings: required key missing");
}
