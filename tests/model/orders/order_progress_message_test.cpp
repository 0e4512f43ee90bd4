/*
 * Covers three small order records: the progress message, whose keys are all required, the
 * magnetic item context, whose keys are all optional and which keeps a running total, and the
 * packed row spec, checked for copying alone. The first two are read from JSON and written back as
 * text, and the sample constants are shared by their tests and by the property checks at the end.
 */
#include "model/orders/order_progress_message.h"

#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "foundation/json_error.h"
#include "model/orders/magnetic_item_context.h"
#include "model/orders/packed_row_spec.h"

using km::MagneticItemContext;
using km::OrderProgressMessage;
using km::test::readAs;
using km::test::textOf;

namespace {

const char* const kMessage = R"({"o":"order-1","b":2,"printers":["Cucina","Pizzeria"]})";
const char* const kContextOrderProgressMessage = R"({"rowId":"row-1","index":3,"billedTotal":"12.5"})";

}  // namespace

TEST(OrderProgressMessage, ReadsAndWritesItsThreeKeys) {
    EXPECT_EQ(textOf(readAs<OrderProgressMessage>(kMessage)), kMessage);
    // A fractional number is accepted for b and loses its fraction: 2.9 becomes 2.
    OrderProgressMessage m = readAs<OrderProgressMessage>(R"({"o":"x","b":2.9,"printers":[]})");
    EXPECT_EQ(m, (OrderProgressMessage{.o = "x", .b = 2, .printers = {}}));
    EXPECT_TRUE(OrderProgressMessage{}.printers.empty());
}

// An empty list satisfies printers, but a missing key or a null does not. A bad list element is
// named by its zero-based position, so the second printer fails as printers[1].
TEST(OrderProgressMessage, EveryKeyIsRequired) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {R"({"o":"x","b":1})", "printers: required key missing"},
        {R"({"o":"x","printers":[]})", "b: required key missing"},
        {R"({"b":1,"printers":[]})", "o: required key missing"},
        {R"({"o":null,"b":1,"printers":[]})", "o: required key missing"},
        {R"({"o":1,"b":1,"printers":[]})", "o: expected text, got number"},
        {R"({"o":"x","b":"1","printers":[]})", "b: expected number, got text"},
        {R"({"o":"x","b":1,"printers":"Cucina"})", "printers: expected list, got text"},
        {R"({"o":"x","b":1,"printers":["Cucina",2]})", "printers[1]: expected text, got number"},
        {R"([])", "expected object, got list"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(km::test::jsonErrorOf([&] { readAs<OrderProgressMessage>(c.text); }), c.message) << c.text;
}

TEST(MagneticItemContext, ReadsWritesAndAccumulates) {
    EXPECT_EQ(textOf(readAs<MagneticItemContext>(kContextOrderProgressMessage)),
              kContextOrderProgressMessage);
    EXPECT_EQ(textOf(readAs<MagneticItemContext>("{}")), R"({"rowId":null,"index":null,"billedTotal":null})");
    // The index is cut from 3.7 to 3, and a decimal comma is accepted on reading but written as a
    // point: "1,25" comes back as "1.25".
    EXPECT_EQ(textOf(readAs<MagneticItemContext>(R"({"index":3.7,"billedTotal":"1,25"})")),
              R"({"rowId":null,"index":3,"billedTotal":"1.25"})");
    // Text that is no number gives an empty total instead of an error, while a rowId of the wrong
    // type still fails the read.
    EXPECT_EQ(readAs<MagneticItemContext>(R"({"billedTotal":"molto"})").billedTotal, std::nullopt);
    EXPECT_EQ(km::test::jsonErrorOf([] { readAs<MagneticItemContext>(R"({"rowId":5})"); }),
              "rowId: expected text, got number");

    MagneticItemContext c;
    // With no total yet, the first amount becomes the total; the next is added to it: 1.5, then
    // 1.5 + 2 = 3.5.
    c.accumulate(km::Decimal::parse("1.5").value());
    EXPECT_EQ(c.billedTotal->toString(), "1.5");
    c.accumulate(km::Decimal(2));
    EXPECT_EQ(textOf(c), R"({"rowId":null,"index":null,"billedTotal":"3.5"})");

    MagneticItemContext copy = c.copy();
    // Only the copy grows by 1; the source must stay at 3.5.
    copy.accumulate(km::Decimal(1));
    EXPECT_EQ(c.billedTotal->toString(), "3.5");
}

TEST(PackedRowSpec, CopyIsEqual) {
    km::PackedRowSpec merged{.id = "row-1", .quantity = 2};
    EXPECT_EQ(merged.copy(), merged);
}

KM_RECORD_PROPERTY(km::OrderProgressMessage, kMessage);
KM_RECORD_PROPERTY(km::MagneticItemContext, kContextOrderProgressMessage);
