/*
 * Checks the payment lines of a bill: their JSON form, their deep copy, and the signed amount that
 * apply computes from an order, a base amount, a quantity and an optional override. The JSON tests
 * compare whole texts built from a shared fixture. The apply tests read each line from JSON too,
 * and run it against a small order whose rows carry statistic tags, because a percentage discount
 * can be limited to tagged rows. Amounts that reduce what is left to pay come out negative.
 */
#include "model/customers/bill_payment.h"

#include <gtest/gtest.h>

#include "../orders/order_fixtures.h"
#include "support/decimal_text.h"
#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "model/config/configuration.h"
#include "model/orders/order.h"

namespace json = km::json;
using km::BillPayment;
using km::POSReceiptLine;
using km::test::readAs;
using km::test::textOf;

namespace {

using km::test::dec;

const std::string kBillPayment = km::test::billPaymentFixture();

// Holds what follows the id of an empty line. The id is left out because it is generated on each
// read, so the test puts the actual one in front.
constexpr const char* kEmptyTail =
    R"("payment":null,"discount":null,"currency":null,"description":null,"stan":null,"value":null,)"
    R"("imposedValue":null,"isCouponNeeded":false,"isFillerNeeded":false,"hasToBeCut":false,)"
    R"("fillerEntity":null,"couponEntity":null,"isRelatedToFidelityCard":false,"isRelatedToDiscountCode":false,)"
    R"("isHiddenInPrintedBill":false,"externalReference":null,"discountCode":null,"scratchCard":null,)"
    R"("cashRoundings":null,"receiptLines":null,"dueDate":null})";

}  // namespace

// The pointer stays valid because kBillPayment is a constant that lives as long as the program.
KM_RECORD_PROPERTY(km::BillPayment, kBillPayment.c_str());
KM_RECORD_PROPERTY(
    km::CashRoundingValue,
    R"({"filler":"0.02","discount":"0.03","roundedValue":"1.5","valueBeforeRounding":"1.47"})");
KM_RECORD_PROPERTY(
    km::POSReceiptLine,
    R"({"text":"TOTALE","width":40,"doubleHeight":true,"doubleWidth":true,"bold":true,"compressed":true})");

TEST(BillPayment, RichRecordRoundTripsExactly) {
    EXPECT_EQ(km::test::roundTrip<BillPayment>(kBillPayment), kBillPayment);
    const BillPayment b = readAs<BillPayment>(kBillPayment);
    EXPECT_EQ(b.payment->type, "cash");
    EXPECT_EQ(b.receiptLines->at(0).width, 40);
}

TEST(BillPayment, EmptyObjectIsANewLine) {
    const BillPayment b = readAs<BillPayment>("{}");
    EXPECT_EQ(b.id.size(), 36u);
    // A null id is replaced like a missing one, and each read makes a new one.
    EXPECT_NE(readAs<BillPayment>(R"({"id":null})").id, b.id);
    EXPECT_EQ(textOf(b), R"({"id":")" + b.id + R"(",)" + kEmptyTail);
    EXPECT_EQ(BillPayment::create().id.size(), 36u);
    EXPECT_EQ(textOf(readAs<km::CashRoundingValue>("{}")),
              R"({"filler":null,"discount":null,"roundedValue":null,"valueBeforeRounding":null})");
    // Text and width are the two required keys of a receipt line. The width is cut from 40.9 to
    // 40.
    const POSReceiptLine line = readAs<POSReceiptLine>(R"({"text":"x","width":40.9})");
    EXPECT_EQ(line.width, 40);
    EXPECT_EQ(
        textOf(line),
        R"({"text":"x","width":40,"doubleHeight":false,"doubleWidth":false,"bold":false,"compressed":false})");
    // The comma is read as the decimal point, and the word in couponEntity does not make the read
    // fail.
    EXPECT_EQ(readAs<BillPayment>(R"({"value":"2,5","couponEntity":"due"})").value,
              km::Decimal::parse("2.5"));
}

TEST(BillPayment, WrongValuesFailByKeyPath) {
    km::test::expectReadErrors<BillPayment>({
        {R"({"id":1})", "id: expected text, got number"},
        {R"({"payment":[]})", "payment: expected object, got list"},
        {R"({"isFillerNeeded":"si"})", "isFillerNeeded: expected boolean, got text"},
        {R"({"dueDate":"domani"})", "dueDate: expected ISO-8601 date"},
        {R"({"receiptLines":[{"text":"x"}]})", "receiptLines[0].width: required key missing"},
        {R"({"receiptLines":[{"width":3}]})", "receiptLines[0].text: required key missing"},
        {R"({"receiptLines":{}})", "receiptLines: expected list, got object"},
        {R"({"discountCode":{"type":"regalo"}})",
         R"(discountCode.type: unknown value, expected one of "ticketChange", "campaign", "cashChange", "ticketFiller")"},
        {R"({"scratchCard":{}})", "scratchCard.code: required key missing"},
    });
}

TEST(BillPayment, DiscountLines) {
    struct Case {
        const char* text;
        bool isDiscount;
    };
    // Either sign is enough: a discount record, or a payment of type "discounttopay". The second
    // alone makes the line a discount, yet apply cannot compute it, as the last test shows.
    const Case cases[] = {
        {"{}", false},
        {R"({"payment":{"type":"cash","name":"Contanti"}})", false},
        {R"({"payment":{"type":"discounttopay","name":"Sconto"}})", true},
        {R"({"discount":{"name":"Sconto"}})", true},
    };
    for (const auto& c : cases) EXPECT_EQ(readAs<BillPayment>(c.text).isDiscount(), c.isDiscount) << c.text;
}

TEST(BillPayment, CopyHoldsItsOwnRecords) {
    const BillPayment source = readAs<BillPayment>(kBillPayment);
    // The edits below go through a list element, a nested record and an optional inside another
    // one. If the copy shared any of these with the source, the source's text would change.
    BillPayment copy = source.copy();
    EXPECT_EQ(textOf(copy), kBillPayment);
    copy.receiptLines->at(0).text = "altro";
    copy.payment->name = "Carta";
    copy.cashRoundings->filler.reset();
    EXPECT_EQ(textOf(source), kBillPayment);
}

namespace {

// An order whose item rows total 10 (tag T), 20 (no tags) and 5 (tags T and U, 4 after discounts).
km::Order taggedOrder() {
    km::Order o = readAs<km::Order>(km::test::minimalOrder());
    // Tags and totals are pasted in as raw JSON, so tags may be a list or null and totals may hold
    // one key or two. The id serves both the row and its item.
    const auto itemRow = [](const char* id, const char* tags, const char* totals) {
        return readAs<km::OrderRow>(std::string(R"({"id":")") + id +
                                    R"(","block":1,"level":0,"quantity":1,)" + R"("item":{"_id":")" + id +
                                    R"(","createdAt":"2024-01-01","statTags":)" + tags + "}," + totals + "}");
    };
    o.child.push_back(itemRow("a", R"(["T"])", R"("computedRowTotal":"10")"));
    o.child.push_back(itemRow("b", "null", R"("computedRowTotal":"20")"));
    o.child.push_back(itemRow("c", R"(["U","T"])", R"("computedRowTotal":"5","discountedRowTotal":"4")"));
    return o;
}

}  // namespace

TEST(BillPayment, ApplyGivesTheSignedAmountOfTheLine) {
    // The configuration is shared across the process, so it is reset before the order is read, to
    // keep settings from earlier tests out of the amounts.
    km::Configuration::resetForTests();
    const km::Order order = taggedOrder();
    struct Case {
        const char* line;
        const char* base;
        std::int64_t quantity;
        std::optional<const char*> override;
        const char* amount;
    };
    // For a plain payment the sources rank as follows: imposedValue, override, the line's value,
    // the payment's value, then the base. So 8 beats 6, and 6 beats 5. An imposed value is
    // returned with its own sign and without rounding (7, -2.345); the others are negated. The
    // quantity does not multiply: a base of 30 with quantity 4 gives -30.
    const Case cases[] = {
        {"{}", "10", 1, std::nullopt, "0"},
        {R"({"imposedValue":"7","payment":{"type":"cash","name":"Contanti"}})", "30", 3, "2", "7"},
        {R"({"payment":{"type":"cash","name":"Contanti","value":"5"}})", "30", 4, std::nullopt, "-5"},
        {R"({"payment":{"type":"cash","name":"Contanti"}})", "30", 4, std::nullopt, "-30"},
        {R"({"value":"6","payment":{"type":"cash","name":"Contanti","value":"5"}})", "30", 1, std::nullopt,
         "-6"},
        {R"({"value":"6","payment":{"type":"cash","name":"Contanti"}})", "30", 1, "8", "-8"},
        {R"({"discount":{"name":"Sconto","isPercentage":true,"value":"10"}})", "33.33", 1, std::nullopt,
         "-3.33"},
        {R"({"discount":{"name":"Sconto","isPercentage":true,"value":"10"}})", "33.35", 1, std::nullopt,
         "-3.34"},
        {R"({"discount":{"name":"Sconto","isPercentage":true,"value":"10"},"imposedValue":"-2.345"})",
         "33.35", 1, std::nullopt, "-2.345"},
        {R"({"discount":{"name":"Sconto","isPercentage":true,"value":"10","statTags":["T"],"applyToStatTags":true}})",
         "1000", 1, std::nullopt, "-1.4"},
        {R"({"discount":{"name":"Sconto","isPercentage":true,"value":"10","statTags":["T"],"applyToStatTags":false}})",
         "1000", 1, std::nullopt, "-100"},
        {R"({"discount":{"name":"Sconto","isPercentage":true,"value":"10","statTags":[],"applyToStatTags":true}})",
         "1000", 1, std::nullopt, "-100"},
        {R"({"discount":{"name":"Sconto","isPercentage":true,"value":"10"},"value":"50"})", "10", 1,
         std::nullopt, "-5"},
    };
    // Percentage discounts are rounded to cents: 10% of 33.33 gives 3.33, and of 33.35 gives 3.34.
    // With tag T applied, rows a and c count, c by its discounted total: 10 + 4 = 14, so 1.4, and
    // the base of 1000 is ignored. An empty tag list or a false applyToStatTags goes back to the
    // base. A value on the line replaces the base, so 10% of 50 gives 5.
    for (const auto& c : cases) {
        // Both branches need a common type, so the amount is wrapped in an optional before it
        // meets nullopt. No override stays distinct from an override of zero.
        const std::optional<km::Decimal> override =
            c.override ? std::optional(dec(*c.override)) : std::nullopt;
        EXPECT_EQ(readAs<BillPayment>(c.line).apply(order, dec(c.base), c.quantity, override), dec(c.amount))
            << c.line << " on " << c.base;
    }
}

TEST(BillPayment, ApplyFailsWithoutWhatItNeeds) {
    km::Order order = taggedOrder();
    // A discount through its payment type only, without its discount record.
    EXPECT_THROW(readAs<BillPayment>(R"({"payment":{"type":"discounttopay","name":"Sconto"}})")
                     .apply(order, dec("10"), 1, std::nullopt),
                 std::logic_error);
    // Row a carries tag T and has no discounted total to use instead, so the tagged sum cannot be
    // formed. The missing total raises an error and is not counted as zero.
    order.child[0].computedRowTotal.reset();
    EXPECT_THROW(
        readAs<BillPayment>(
            R"({"discount":{"name":"S","isPercentage":true,"value":"10","statTags":["T"],"applyToStatTags":true}})")
            .apply(order, dec("10"), 1, std::nullopt),
        std::logic_error);
}
