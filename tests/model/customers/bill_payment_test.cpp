#include "model/customers/bill_payment.h"

#include <gtest/gtest.h>

#include "../orders/order_fixtures.h"
#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

namespace json = km::json;
using km::BillPayment;
using km::POSReceiptLine;
using km::test::readAs;
using km::test::textOf;

namespace {

const std::string kBillPayment = km::test::billPaymentFixture();

constexpr const char* kEmptyTail =
    R"("payment":null,"discount":null,"currency":null,"description":null,"stan":null,"value":null,)"
    R"("imposedValue":null,"isCouponNeeded":false,"isFillerNeeded":false,"hasToBeCut":false,)"
    R"("fillerEntity":null,"couponEntity":null,"isRelatedToFidelityCard":false,"isRelatedToDiscountCode":false,)"
    R"("isHiddenInPrintedBill":false,"externalReference":null,"discountCode":null,"scratchCard":null,)"
    R"("cashRoundings":null,"receiptLines":null,"dueDate":null})";

}  // namespace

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
    EXPECT_NE(readAs<BillPayment>(R"({"id":null})").id, b.id);
    EXPECT_EQ(textOf(b), R"({"id":")" + b.id + R"(",)" + kEmptyTail);
    EXPECT_EQ(BillPayment::create().id.size(), 36u);
    EXPECT_EQ(textOf(readAs<km::CashRoundingValue>("{}")),
              R"({"filler":null,"discount":null,"roundedValue":null,"valueBeforeRounding":null})");
    const POSReceiptLine line = readAs<POSReceiptLine>(R"({"text":"x","width":40.9})");
    EXPECT_EQ(line.width, 40);
    EXPECT_EQ(
        textOf(line),
        R"({"text":"x","width":40,"doubleHeight":false,"doubleWidth":false,"bold":false,"compressed":false})");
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
    BillPayment copy = source.copy();
    EXPECT_EQ(textOf(copy), kBillPayment);
    copy.receiptLines->at(0).text = "altro";
    copy.payment->name = "Carta";
    copy.cashRoundings->filler.reset();
    EXPECT_EQ(textOf(source), kBillPayment);
}
