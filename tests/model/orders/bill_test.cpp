/*
 * Checks how three bill records pass between JSON text and C++ values, and which input their
 * readers refuse. The tests feed JSON text through shared helpers: roundTrip reads and writes
 * back, readAs stops at the record, and readErrorOf gives the failure message. Written texts are
 * compared character by character, so key order and number form count as much as the values. The
 * fixtures at the top serve the round trips, the copy test and the record properties at the end.
 */
#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "foundation/json_error.h"
#include "model/orders/bill_change_result.h"
#include "model/orders/split_bill.h"

namespace json = km::json;
using km::BillChangeResult;
using km::BillChangeResultType;
using km::SplitBillContext;
using km::SplitBillRowDetail;
using km::test::readAs;
using km::test::readErrorOf;
using km::test::roundTrip;

namespace {

// Amounts stand in the form the writer emits, because the round trips compare text: an entity of
// "0.10" would come back as "0.1" and fail.
const char* const kResult = R"({"type":"ticketChangePresent","entity":"4.5","points":12})";
const char* const kContextBill =
    R"({"billId":"b1","accumulatedCredit":"1.5","dailyCashDelta":"-2","accumulatedDiscount":"0.25",)"
    R"("accumulatedPriceImposedDelta":"3","paidDivisions":1,"divisions":3})";
const char* const kDetail = R"({"originalPrice":"10","printedPrice":"9.5","paidPrice":"4.75"})";

}  // namespace

TEST(Bill, RoundTripsKeepWriterOrder) {
    EXPECT_EQ(roundTrip<BillChangeResult>(kResult), kResult);
    EXPECT_EQ(roundTrip<SplitBillContext>(kContextBill), kContextBill);
    EXPECT_EQ(roundTrip<SplitBillRowDetail>(kDetail), kDetail);
}

TEST(Bill, EmptyObjectsTakeDefaults) {
    EXPECT_EQ(roundTrip<BillChangeResult>("{}"), R"({"type":"none","entity":null,"points":null})");
    EXPECT_EQ(roundTrip<SplitBillRowDetail>("{}"),
              R"({"originalPrice":null,"printedPrice":null,"paidPrice":null})");

    SplitBillContext c = readAs<SplitBillContext>("{}");
    EXPECT_EQ(c.billId.size(), 36u);
    // A null id is treated like a missing one, and this second read must generate an id of its own
    // rather than repeat the first.
    EXPECT_NE(readAs<SplitBillContext>(R"({"billId":null})").billId, c.billId);
    // The id is generated, so the expected text is built around c.billId. Divisions default to 1
    // but paidDivisions to 0: a context read from nothing has one part, and it is unpaid.
    EXPECT_EQ(json::serialize(c.toJson()),
              R"({"billId":")" + c.billId +
                  R"(","accumulatedCredit":"0","dailyCashDelta":"0","accumulatedDiscount":"0",)"
                  R"("accumulatedPriceImposedDelta":"0","paidDivisions":0,"divisions":1})");
    EXPECT_EQ(SplitBillContext::create().billId.size(), 36u);
}

TEST(Bill, ChangeResultTypesTravelByName) {
    // Reader and billChangeResultTypeName must agree on each spelling, so the pairs are checked in
    // both directions.
    const std::pair<const char*, BillChangeResultType> types[] = {
        {"none", BillChangeResultType::none},
        {"changePresent", BillChangeResultType::changePresent},
        {"ticketChangePresent", BillChangeResultType::ticketChangePresent},
        {"ticketFillerPresent", BillChangeResultType::ticketFillerPresent},
        {"customerPointTresholdReached", BillChangeResultType::customerPointTresholdReached},
    };
    for (const auto& [name, type] : types) {
        EXPECT_EQ(readAs<BillChangeResult>(std::string(R"({"type":")") + name + R"("})").type, type) << name;
        EXPECT_EQ(km::billChangeResultTypeName(type), name);
    }
}

TEST(Bill, AmountsAndCounts) {
    struct Case {
        std::string written;
        const char* expected;
    };
    // Each round trip runs while this array is initialised, so a reader that throws ends the test
    // before the loop compares a single row. Counts drop their fraction: 2.9 points become 2, and
    // 4.2 divisions become 4.
    const Case cases[] = {
        // The change result's amount is exact decimal text.
        {roundTrip<BillChangeResult>(R"({"entity":"0.10","points":2.9})"),
         R"({"type":"none","entity":"0.1","points":2})"},
        // The split-bill amounts read as money: a comma is a point, other text is zero or absent.
        {roundTrip<SplitBillContext>(R"({"billId":"b","accumulatedCredit":"1,5","dailyCashDelta":"molto",)"
                                     R"("accumulatedDiscount":2,"paidDivisions":1.9,"divisions":4.2})"),
         R"({"billId":"b","accumulatedCredit":"1.5","dailyCashDelta":"0","accumulatedDiscount":"2",)"
         R"("accumulatedPriceImposedDelta":"0","paidDivisions":1,"divisions":4})"},
        {roundTrip<SplitBillRowDetail>(R"({"originalPrice":"2,5","printedPrice":"x","paidPrice":3})"),
         R"({"originalPrice":"2.5","printedPrice":null,"paidPrice":"3"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(Bill, WrongValuesFailByKeyPath) {
    struct Case {
        std::string message;
        const char* expected;
    };
    // The entity is strict where the split-bill amounts are lenient: "4,5" fails here, while "1,5"
    // as accumulatedCredit reads as 1.5. Counts accept fractions but not numbers in quotes or
    // booleans.
    const Case cases[] = {
        {readErrorOf<BillChangeResult>(R"({"type":"change"})"),
         R"(type: unknown value, expected one of "none", "changePresent", "ticketChangePresent", )"
         R"("ticketFillerPresent", "customerPointTresholdReached")"},
        {readErrorOf<BillChangeResult>(R"({"entity":4.5})"), "entity: expected text, got number"},
        {readErrorOf<BillChangeResult>(R"({"entity":"4,5"})"), "entity: expected decimal number as text"},
        {readErrorOf<BillChangeResult>(R"({"entity":"quattro"})"), "entity: expected decimal number as text"},
        {readErrorOf<BillChangeResult>(R"({"points":"12"})"), "points: expected number, got text"},
        {readErrorOf<SplitBillContext>(R"({"billId":7})"), "billId: expected text, got number"},
        {readErrorOf<SplitBillContext>(R"({"divisions":"2"})"), "divisions: expected number, got text"},
        {readErrorOf<SplitBillContext>(R"({"paidDivisions":false})"),
         "paidDivisions: expected number, got boolean"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message, c.expected);
}

TEST(Bill, RowDetailCopyIsEqual) {
    SplitBillRowDetail d = readAs<SplitBillRowDetail>(kDetail);
    EXPECT_EQ(d.copy(), d);
}

KM_RECORD_PROPERTY(km::BillChangeResult, kResult);
KM_RECORD_PROPERTY(km::SplitBillContext, kContextBill);
KM_RECORD_PROPERTY(km::SplitBillRowDetail, kDetail);
