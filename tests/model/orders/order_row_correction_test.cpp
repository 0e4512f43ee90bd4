/*
 * Checks how a correction of an order row is made, stored and applied again. Creation takes a row,
 * a type name and arguments, keeps the row as the original, and derives from it a changed row, if
 * the type has one, and the integer and decimal deltas. Reading a stored correction computes the
 * deltas anew, so the stored ones don't count. Reapplying builds a fresh correction on another
 * row. The tests share one fixture row, and the expected numbers below follow from its quantity of
 * 3 and computed price of 7.5.
 */
#include "model/orders/order_row_correction.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "order_fixtures.h"
#include "support/decimal_text.h"
#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

namespace json = km::json;
using km::Decimal;
using km::OrderRow;
using km::OrderRowCorrection;
using km::test::readAs;
using km::test::textOf;

namespace {

using km::test::dec;

// Used both as the row to correct and, embedded in the stored texts, as the original row, so it
// must already be in written form for the exact comparisons.
const std::string kRowOrderRowCorrection = km::test::rowFixture();

// The stored form of a correction of the fixture row, changed row and all.
std::string correctionText(const std::string& type, const std::string& entities,
                           const std::string& changedRow) {
    // Both row and entities are inserted as raw JSON: "null" for the changed row means there is
    // none, and the entities must come without a comma at either end.
    return R"({"uuid":"c-1","creationTime":"2024-03-05T19:20:00.000Z","originalRow":)" +
           kRowOrderRowCorrection + R"(,"changedRow":)" + changedRow + R"(,"type":")" + type + R"(",)" +
           entities + "}";
}

// An argument stored as null counts as absent, so types that need one fail on this text with
// "required key missing".
constexpr const char* kNoEntities =
    R"("changedChildType":null,"changedChildId":null,"decimalEntity":null,"integerEntity":null,"reason":null,)"
    R"("deltaDecimalEntity":null,"deltaIntegerEntity":null,"stringEntity":null,"objectEntity":null)";

// The stored deltas have to agree with what reading computes, or the round trip would differ: the
// new quantity 5 less the original 3 gives the integer delta 2. The changed row is deliberately
// short, with four keys, to show that it is filled up on reading.
const std::string kChangeQty = correctionText(
    "ChangeQty",
    R"("changedChildType":"ChangeQty","changedChildId":"row-1a","decimalEntity":"1.5","integerEntity":5,)"
    R"("reason":"errore","deltaDecimalEntity":"0","deltaIntegerEntity":2,"stringEntity":"s",)"
    R"("objectEntity":{"a":[1,2]})",
    R"({"id":"row-1","block":2,"level":0,"quantity":5})");

}  // namespace

KM_RECORD_PROPERTY(km::OrderRowCorrection, kChangeQty.c_str());

TEST(OrderRowCorrection, StoredCorrectionRoundTripsWithItsRows) {
    const OrderRowCorrection c = readAs<OrderRowCorrection>(kChangeQty);
    const std::string written = textOf(c);
    // The stored changed row is read as a row, with the defaults of a row.
    std::string expected = kChangeQty;
    const std::string changed = textOf(*c.changedRow);
    const std::string stored = R"({"id":"row-1","block":2,"level":0,"quantity":5})";
    // The changed row is the only span allowed to differ from the stored text; every other byte
    // must come back as it was.
    expected.replace(expected.find(stored), stored.size(), changed);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(c.uuid, "c-1");
    EXPECT_EQ(c.changedRow->quantity, 5);
    EXPECT_EQ(c.originalRow.quantity, 3);
    // Once the row defaults are filled in, another read and write must change nothing.
    EXPECT_EQ(km::test::roundTrip<OrderRowCorrection>(written), written);
}

TEST(OrderRowCorrection, ReadingRecomputesDeltasFromTheOriginalRow) {
    std::string text = kChangeQty;
    // 22 is the length of the searched text, quotes, colon and digit included. If the search text
    // changes, this count must change with it, or the replacement leaves broken JSON.
    text.replace(text.find(R"("deltaIntegerEntity":2)"), 22, R"("deltaIntegerEntity":-40)");
    EXPECT_EQ(readAs<OrderRowCorrection>(text).deltaIntegerEntity, 2);  // 5 − 3

    // Reading doesn't rebuild a missing changed row from the type: null stays none here, although
    // creating a correction with the stop type yields a changed row.
    const OrderRowCorrection withoutChanged =
        readAs<OrderRowCorrection>(correctionText("StopWorkingOnRow", kNoEntities, "null"));
    EXPECT_FALSE(withoutChanged.changedRow);
    // A type outside the known ones changes nothing but the computed total.
    const OrderRowCorrection unknown =
        OrderRowCorrection::create(readAs<OrderRow>(kRowOrderRowCorrection), "Rename");
    EXPECT_EQ(unknown.changedRow->quantity, 3);
    EXPECT_FALSE(unknown.changedRow->computedRowTotal);
}

TEST(OrderRowCorrection, EveryTypeOnTheFixtureRow) {
    const OrderRow row =
        readAs<OrderRow>(kRowOrderRowCorrection);  // quantity 3, computed price 7.5, finished 1, started
    // The arguments travel in a correction of which only the entity fields are set. Designated
    // initializers must follow the order in which the fields are declared.
    struct Case {
        std::string_view type;
        OrderRowCorrection arguments;
        std::function<void(const OrderRowCorrection&)> check;
    };
    // A removal leaves no changed row and takes back the whole quantity: 0 − 3 = −3.
    const auto removed = [](const OrderRowCorrection& c) {
        EXPECT_FALSE(c.changedRow);
        EXPECT_EQ(c.deltaIntegerEntity, -3);
    };
    // The returned check outlives this call, so it captures the text pointer by value; a reference
    // to the parameter would dangle. A change of status must leave the finished quantity at 1.
    const auto status = [](const char* s) {
        return [s](const OrderRowCorrection& c) {
            EXPECT_EQ(c.changedRow->kmWorkingStatus.workingStatus(), s);
            EXPECT_EQ(c.changedRow->kmWorkingStatus.finishedQuantity, 1);
        };
    };
    const Case cases[] = {
        {OrderRowCorrection::kRemove, {}, removed},
        {OrderRowCorrection::kClearRow, {}, removed},
        {OrderRowCorrection::kCoverFix, {}, removed},
        {OrderRowCorrection::kChangeQty,
         {.integerEntity = 5},
         [](const OrderRowCorrection& c) {
             EXPECT_EQ(c.changedRow->quantity, 5);
             EXPECT_EQ(c.deltaIntegerEntity, 2);
         }},
        {OrderRowCorrection::kImposePrice,
         {.decimalEntity = dec("4.50")},
         [](const OrderRowCorrection& c) {
             // Decimals compare by value, so 4.50 equals 4.5. The decimal delta covers the whole
             // row, not one piece: 3 × 4.5 = 13.5 against 3 × 7.5 = 22.5.
             EXPECT_EQ(c.changedRow->imposedPrice, dec("4.5"));
             EXPECT_EQ(c.deltaDecimalEntity, dec("-9"));  // 13.5 − 22.5
         }},
        {OrderRowCorrection::kPartialPay,
         {.integerEntity = 0},
         [](const OrderRowCorrection& c) {
             // Zero is a valid argument, unlike a missing one, which throws. It gives neither a
             // changed row nor a delta, so it differs from a removal with its delta of −3. With 2,
             // in the next case, the changed row has quantity 2.
             EXPECT_FALSE(c.changedRow);
             EXPECT_FALSE(c.deltaIntegerEntity);
         }},
        {OrderRowCorrection::kPartialPay,
         {.integerEntity = 2},
         [](const OrderRowCorrection& c) { EXPECT_EQ(c.changedRow->quantity, 2); }},
        {OrderRowCorrection::kChangeWeight,
         {.decimalEntity = dec("0.5"), .stringEntity = "Hg"},
         [](const OrderRowCorrection& c) {
             // The scale is taken from stringEntity only along with a weight: in the next case
             // "Hg" comes without a decimalEntity and the scale reads "Kg".
             EXPECT_EQ(c.changedRow->weight, (km::OrderRowWeight{.weight = dec("0.5"), .scale = "Hg"}));
         }},
        {OrderRowCorrection::kChangeWeight,
         {.stringEntity = "Hg"},
         [](const OrderRowCorrection& c) { EXPECT_EQ(c.changedRow->weight->scale, "Kg"); }},
        {OrderRowCorrection::kAccumulateMagneticTotal,
         {.decimalEntity = dec("2.5")},
         [](const OrderRowCorrection& c) {
             EXPECT_EQ(c.changedRow->magneticItemContext->billedTotal, dec("7.5"));
         }},
        {OrderRowCorrection::kPartialEvasion,
         {.integerEntity = 2},
         [](const OrderRowCorrection& c) {
             // The argument is the new finished count, not an increase: from 1 it goes to 2, not
             // 3. With 2 of 3 finished the row still counts as started.
             EXPECT_EQ(c.changedRow->kmWorkingStatus.finishedQuantity, 2);
             EXPECT_EQ(c.changedRow->kmWorkingStatus.workingStatus(), "started");
         }},
        {OrderRowCorrection::kStartWorkingOnRow, {}, status("started")},
        {OrderRowCorrection::kStopWorkingOnRow, {}, status("stopped")},
        {OrderRowCorrection::kNotWorkingOnRow, {}, status("pending")},
        {OrderRowCorrection::kDelivered, {}, status("delivered")},
        {OrderRowCorrection::kMoveOrderToNewLocation,
         {},
         [](const OrderRowCorrection& c) {
             // A move has no effect on the row itself, hence neither a changed row nor an integer
             // delta.
             EXPECT_FALSE(c.changedRow);
             EXPECT_FALSE(c.deltaIntegerEntity);
         }},
        {OrderRowCorrection::kChangeProductTime,
         {.integerEntity = 15},
         [](const OrderRowCorrection& c) { EXPECT_EQ(c.changedRow->prodTime, 15); }},
        {OrderRowCorrection::kChangeProductTime,
         {},
         [](const OrderRowCorrection& c) { EXPECT_EQ(c.changedRow->prodTime, std::nullopt); }},
        {OrderRowCorrection::kChangeChild,
         {.changedChildType = "Remove", .changedChildId = "row-1a"},
         [](const OrderRowCorrection& c) {
             // A change aimed at a child gives no changed row for the parent and must not be
             // merged.
             EXPECT_FALSE(c.changedRow);
             EXPECT_FALSE(c.canBeMerged());
         }},
        {"changeqty",
         {},
         [](const OrderRowCorrection& c) {
             // The missing integerEntity doesn't throw either, because the misspelt name is not
             // the type that requires it.
             EXPECT_EQ(c.changedRow->quantity, 3);  // type names are compared exactly
         }},
    };
    // Every case starts from this same row, so creation must not alter it. The snapshot is
    // compared with the original row kept in each correction and with the row itself after the
    // loop.
    const std::string before = textOf(row);
    // Taken before the first correction is made, so it is a lower bound for every creation time in
    // the loop.
    const km::DateTime start = km::DateTime::nowUtc();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type));
        const OrderRowCorrection made = OrderRowCorrection::create(row, c.type, c.arguments);
        EXPECT_EQ(made.type, c.type);
        // The text form of a UUID has 32 hex digits and 4 hyphens.
        EXPECT_EQ(made.uuid.size(), 36u);
        EXPECT_GE(made.creationTime, start);
        EXPECT_TRUE(made.creationTime.isUtc());
        EXPECT_EQ(textOf(made.originalRow), before);
        if (made.changedRow) {
            // A total computed for the original row could be stale once quantity or price changes,
            // so no changed row may carry one over.
            EXPECT_FALSE(made.changedRow->computedRowTotal);
            EXPECT_EQ(made.changedRow->id, "row-1");
        }
        c.check(made);
        // The stored form reads back to the same correction.
        EXPECT_EQ(km::test::roundTrip<OrderRowCorrection>(textOf(made)), textOf(made));
    }
    EXPECT_EQ(textOf(row), before);
}

TEST(OrderRowCorrection, MissingArgumentsFail) {
    const OrderRow row = readAs<OrderRow>(kRowOrderRowCorrection);
    // When a correction is made in code, a missing argument is an exception about the argument;
    // when one is read, the same gap is a read error naming the key, as the list below expects.
    for (auto type : {OrderRowCorrection::kChangeQty, OrderRowCorrection::kPartialPay,
                      OrderRowCorrection::kPartialEvasion, OrderRowCorrection::kImposePrice})
        EXPECT_THROW(OrderRowCorrection::create(row, type), std::invalid_argument) << type;
    // The c_str pointers come from temporary strings that live until the end of this statement, so
    // the list must be used within this one call. Several texts lack more than one required key
    // and still expect a single message, which pins the order of reading: faults in the original
    // row, the type or integerEntity are reported ahead of a missing uuid.
    km::test::expectReadErrors<OrderRowCorrection>({
        {correctionText("ChangeQty", kNoEntities, "null").c_str(), "integerEntity: required key missing"},
        {correctionText("PartialEvasion", kNoEntities, "null").c_str(),
         "integerEntity: required key missing"},
        {correctionText("ImposePrice", kNoEntities, "null").c_str(), "decimalEntity: required key missing"},
        {R"({"type":"Remove","uuid":"u","creationTime":"2024-03-05T19:20:00Z"})",
         "originalRow: required key missing"},
        {R"({"originalRow":[],"type":"Remove"})", "originalRow: expected object, got list"},
        {R"({"originalRow":{"block":1,"level":0}})", "originalRow.quantity: required key missing"},
        {R"({"originalRow":{"block":1,"level":0,"quantity":1},"type":3})", "type: expected text, got number"},
        {R"({"originalRow":{"block":1,"level":0,"quantity":1},"type":"Remove","creationTime":"2024-03-05"})",
         "uuid: required key missing"},
        {R"({"originalRow":{"block":1,"level":0,"quantity":1},"type":"Remove","uuid":"u"})",
         "creationTime: required key missing"},
        {R"({"originalRow":{"block":1,"level":0,"quantity":1},"type":"Remove","uuid":"u","creationTime":"ieri"})",
         "creationTime: expected ISO-8601 date"},
        {R"({"originalRow":{"block":1,"level":0,"quantity":1},"type":"Remove","uuid":"u",)"
         R"("creationTime":"2024-03-05","changedRow":5})",
         "changedRow: expected object, got number"},
        {R"({"originalRow":{"block":1,"level":0,"quantity":1},"type":"ChangeQty","integerEntity":"5"})",
         "integerEntity: expected number, got text"},
        // A number beyond a double is refused where it stands, in a free value too.
        {R"({"originalRow":{"block":1,"level":0,"quantity":1},"type":"Remove","uuid":"u",)"
         R"("creationTime":"2024-03-05","objectEntity":{"a":[1,-1e400]}})",
         "objectEntity.a[1]: expected finite number"},
    });
}

TEST(OrderRowCorrection, NumbersFromOutsideSaturate) {
    OrderRow row = readAs<OrderRow>(kRowOrderRowCorrection);
    // The lowest 64-bit value has no positive counterpart: 0 − min is 2^63, one more than the
    // maximum, and 5 − min is larger still. Both deltas must stop at the maximum instead of
    // overflowing, which is undefined for signed integers.
    row.quantity = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(OrderRowCorrection::create(row, OrderRowCorrection::kRemove).deltaIntegerEntity,
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(OrderRowCorrection::create(row, OrderRowCorrection::kChangeQty, {.integerEntity = 5})
                  .deltaIntegerEntity,
              std::numeric_limits<std::int64_t>::max());
    // The other end: min − 1 lies below the range, so the delta stays at the minimum.
    row.quantity = 1;
    EXPECT_EQ(OrderRowCorrection::create(row, OrderRowCorrection::kChangeQty,
                                         {.integerEntity = std::numeric_limits<std::int64_t>::min()})
                  .deltaIntegerEntity,
              std::numeric_limits<std::int64_t>::min());
    // A fractional quantity argument is cut toward zero, 2.9 to 2, and not rounded to 3.
    EXPECT_EQ(
        readAs<OrderRowCorrection>(R"({"originalRow":{"block":1,"level":0,"quantity":1},"type":"ChangeQty",)"
                                   R"("integerEntity":2.9,"uuid":"u","creationTime":"2024-03-05"})")
            .integerEntity,
        2);
}

TEST(OrderRowCorrection, ReapplyStartsFromTheGivenRow) {
    const OrderRow row = readAs<OrderRow>(kRowOrderRowCorrection);
    // Sets the child fields as well as plain arguments, so that the checks below can tell which of
    // them a reapplied correction keeps.
    OrderRowCorrection first = OrderRowCorrection::create(
        row, OrderRowCorrection::kChangeChild,
        {.changedChildType = "Remove", .changedChildId = "row-1a", .integerEntity = 4, .reason = "r"});
    OrderRow other = row.copy();
    // Differs from the first row's 3, so the check on the original quantity shows which row was
    // used.
    other.quantity = 7;
    const OrderRowCorrection again = first.reapply(other);
    // Reapplying makes a new correction with its own uuid. The integer argument and the reason
    // carry over, while the child type and child id are dropped.
    EXPECT_NE(again.uuid, first.uuid);
    EXPECT_EQ(again.originalRow.quantity, 7);
    EXPECT_EQ(again.integerEntity, 4);
    EXPECT_EQ(again.reason, "r");
    EXPECT_FALSE(again.changedChildId);
    EXPECT_FALSE(again.changedChildType);
}
