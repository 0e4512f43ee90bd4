/*
 * Checks the order location record: its JSON form, its read errors, the independence of its
 * copies, and the two things derived from it, an identity and a class of identifier. The round
 * trip, copy and identity tests start from one shared fixture text in which the virtual id,
 * external id and table id are all filled. Each test reads its own record from that text, so
 * changes made in one can't reach another.
 */
#include "model/orders/order_location.h"

#include <gtest/gtest.h>

#include "order_fixtures.h"
#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

namespace json = km::json;
using km::OrderLocation;
using km::OrderLocationType;
using km::test::readAs;
using km::test::textOf;

namespace {

constexpr const char* kEmptyLocation =
    R"({"room":null,"table":null,"terminal":null,"operator":null,"deliveryInformations":null,)"
    R"("virtualId":null,"suffixDescription":null,"subOrderTag":null})";

// Must be in written form already, because records read from it are written and compared with it
// exactly.
const std::string kLocation = km::test::locationFixture();

}  // namespace

KM_RECORD_PROPERTY(km::OrderLocation, kLocation.c_str());

TEST(OrderLocation, RichRecordRoundTripsExactly) {
    const OrderLocation l = readAs<OrderLocation>(kLocation);
    EXPECT_EQ(textOf(l), kLocation);
    // ASSERT ends the test here if the operator is absent; the next line dereferences it.
    ASSERT_TRUE(l.operator_);
    EXPECT_EQ(l.operator_->pin, "1234");
    EXPECT_EQ(l.terminal->sn, "KM-01");
}

// Missing keys, explicit nulls and a default-constructed record are the same state and give the
// same text.
TEST(OrderLocation, EmptyObjectWritesEveryKeyAsNull) {
    for (const char* text : {"{}", kEmptyLocation})
        EXPECT_EQ(textOf(readAs<OrderLocation>(text)), kEmptyLocation);
    EXPECT_EQ(textOf(OrderLocation{}), kEmptyLocation);
}

// Optional records are still checked once present: a location may lack a table, but a table
// without createdAt fails. An error in the root value has no path in front of its message.
TEST(OrderLocation, WrongValuesFailByKeyPath) {
    km::test::expectReadErrors<OrderLocation>({
        {R"({"deliveryInformations":[]})", "deliveryInformations: expected object, got list"},
        {R"({"room":"sala"})", "room: expected object, got text"},
        {R"({"table":{"_id":"t1"}})", "table.createdAt: required key missing"},
        {R"({"operator":{"createdAt":"2024-01-01"}})", "operator.uuid: required key missing"},
        {R"({"terminal":{"type":"Cassa"}})",
         R"(terminal.type: unknown value, expected one of "POS", "HandHeld", "Reservation", "Totem", "KitchenMonitor", "QELMenuUserDevice")"},
        {R"({"virtualId":6})", "virtualId: expected text, got number"},
        {R"({"subOrderTag":true})", "subOrderTag: expected text, got boolean"},
        {"[]", "expected object, got list"},
    });
}

// Changes reach up to two levels down, into the address of the delivery data. If a nested record
// were shared with the copy instead of duplicated, the source text would change as well.
TEST(OrderLocation, CopyStandsAlone) {
    const OrderLocation source = readAs<OrderLocation>(kLocation);
    OrderLocation copy = source.copy();
    EXPECT_EQ(textOf(copy), kLocation);
    copy.suffixDescription = "altro";
    copy.table->descrizione = "Tavolo 7";
    copy.deliveryInformations->address->firstName = "Luca";
    copy.operator_->pin = "0000";
    EXPECT_EQ(textOf(source), kLocation);
    EXPECT_FALSE(OrderLocation{}.copy().table);
}

// Each reset removes the current winner and exposes the next: "v-6", then "ext:42", then "t6",
// then none. Delivery data without an external id and no delivery data at all both fall through to
// the table.
TEST(OrderLocation, IdentityPrefersVirtualIdThenExternalIdThenTable) {
    OrderLocation l = readAs<OrderLocation>(kLocation);
    EXPECT_EQ(l.identity(), "v-6");
    l.virtualId.reset();
    EXPECT_EQ(l.identity(), "ext:42");
    l.deliveryInformations->externalId.reset();
    EXPECT_EQ(l.identity(), "t6");
    l.deliveryInformations.reset();
    EXPECT_EQ(l.identity(), "t6");
    l.table->id.reset();
    EXPECT_EQ(l.identity(), std::nullopt);
    EXPECT_EQ(OrderLocation{}.identity(), std::nullopt);
}

// Only the very start of the id counts, with exact case and no trimming. A bare "ext:" is enough,
// and "ext:totem:1" is take-away because "totem:" is not at the start. No id and an empty id both
// count as a table.
TEST(OrderLocation, ClassifiesIdentifiersByPrefix) {
    struct Case {
        std::optional<std::string> id;
        OrderLocationType type;
    };
    const Case cases[] = {
        {std::nullopt, OrderLocationType::table},
        {"", OrderLocationType::table},
        {"64b7f0c2a1e4d3b2c1a09f8e", OrderLocationType::table},
        {"EXT:42", OrderLocationType::table},
        {"TOTEM:1", OrderLocationType::table},
        {" ext:42", OrderLocationType::table},
        {"ext:", OrderLocationType::takeAway},
        {"ext:42", OrderLocationType::takeAway},
        {"ext:totem:1", OrderLocationType::takeAway},
        {"totem:", OrderLocationType::totem},
        {"totem:3", OrderLocationType::totem},
    };
    for (const auto& c : cases) EXPECT_EQ(OrderLocation::classify(c.id), c.type) << c.id.value_or("(none)");
    EXPECT_TRUE(OrderLocation::isExternalId("ext:1"));
    EXPECT_FALSE(OrderLocation::isExternalId(std::nullopt));
    EXPECT_TRUE(OrderLocation::isTotemId("totem:1"));
    EXPECT_FALSE(OrderLocation::isTotemId("ext:totem:1"));
}
