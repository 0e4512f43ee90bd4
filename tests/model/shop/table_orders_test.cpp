/*
 * Checks how table-orders records and their sub-table contexts are read from JSON and written
 * back. The fixtures give texts in the writer's own form, so a round trip is compared as plain
 * text, which pins key order and number and date format along with the values. Edits of a minimal
 * record then cover defaults, the derived room id and the messages of failed reads.
 */
#include "model/shop/table_orders.h"

#include <gtest/gtest.h>

#include <boost/json/object.hpp>

#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "table_orders_fixtures.h"

using km::SubTableContext;
using km::TableOrders;
using km::test::readAs;
using km::test::roundTrip;
using km::test::textOf;

namespace {

// The room id is passed as JSON text, quotes included, because the helper appends it unchanged. It
// has to name the room of the order's location, since the writer derives the value from there.
const std::string kTableOrdersText =
    "{" + km::test::tableOrdersKeys("t6", km::test::tableOrderFixture(), R"("room-1")") + "}";
const std::string kContextTableOrders = km::test::subTableContextFixture(km::test::tableOrderFixture());

// `extra` is raw text put behind the last key, so it must start with a comma, as in `,"stale":1`.
std::string minimalTableOrders(const std::string& extra = "") {
    return "{" + km::test::minimalTableOrdersKeys("t6", extra) + "}";
}

// The minimalTableOrders record with one key set to the JSON text `value`.
std::string minimalWith(const char* key, const std::string& value) {
    // Setting the key on the parsed object replaces a value the minimal record already has;
    // appending text would give the same key twice.
    boost::json::object o = km::json::parse(minimalTableOrders()).as_object();
    o[key] = km::json::parse(value);
    return km::json::serialize(o);
}

}  // namespace

// The one order comes from the "default" context, which is also the current one after a read;
// "bis" holds none.
TEST(TableOrders, RichRecordRoundTripsAsText) {
    EXPECT_EQ(roundTrip<SubTableContext>(kContextTableOrders), kContextTableOrders);
    EXPECT_EQ(roundTrip<TableOrders>(kTableOrdersText), kTableOrdersText);
    const auto t = readAs<TableOrders>(kTableOrdersText);
    EXPECT_EQ(t.storeName(), "tableOrders");
    EXPECT_EQ(t.orders().size(), 1u);
    EXPECT_EQ(t.roomId(), "room-1");
    EXPECT_EQ(t.currentSubTableContext, "default");
}

// An empty contextMap is read as it is, and the writer adds an empty "default" context to the
// text.
TEST(TableOrders, MinimalRecordGainsTheDefaultContextWhenWritten) {
    TableOrders t = readAs<TableOrders>(minimalTableOrders());
    const std::string written =
        R"({"contextMap":{"default":)" + km::test::kEmptyDefaultContext +
        R"(},"id":"t6","lastOrderId":null,"getsNumberFromPrinter":false,)"
        R"("globals":{"ctx":{}},"createdAt":"2024-03-05T18:55:00.000Z","updatedAt":null,)"
        R"("deletedAt":null,"printedAt":null,"version":null,"stale":false,"reservation":null,)"
        R"("joinedToTableId":null,"advanceCredit":null,"roomId":null})";
    EXPECT_EQ(textOf(t), written);
    // With no context stored, the orders are an empty list and there is no location to take a room
    // id from.
    EXPECT_TRUE(t.orders().empty());
    EXPECT_FALSE(t.roomId());
    // Working on the record stores the context, after the contexts it had.
    t = readAs<TableOrders>(minimalWith("contextMap", R"({"bis":)" + km::test::kEmptyDefaultContext + "}"));
    // Only "bis" is stored here, so this call has to add "default" to the map. The second call
    // below must find that same entry, otherwise the edit to actualBlock would be lost.
    t.context().actualBlock = 2;
    ASSERT_EQ(t.contextMap.size(), 2u);
    EXPECT_EQ(t.contextMap.begin()->first, "bis");
    EXPECT_EQ(t.context().actualBlock, 2);
}

TEST(TableOrders, NewRecordStartsAtVersionOne) {
    const TableOrders t = TableOrders::create("t9");
    EXPECT_EQ(t.version, 1);
    // The date texts carry three decimals, so a creation time finer than a millisecond would not
    // survive being written and read.
    EXPECT_EQ(t.createdAt.microsecondsSinceEpoch() % 1000, 0);
    const auto written = t.toJson().as_object();
    EXPECT_EQ(km::json::serialize(written.at("version")), "1");
    EXPECT_EQ(km::json::serialize(written.at("globals")), R"({"ctx":{}})");
    EXPECT_EQ(written.at("id").as_string(), "t9");
}

TEST(TableOrders, RoomIdIsDerivedNotRead) {
    // A stored room id is accepted but dropped: the minimal record has no orders, so nothing gives
    // "room-9" back.
    EXPECT_EQ(textOf(readAs<TableOrders>(minimalTableOrders(R"(,"roomId":"room-9")"))).find("room-9"),
              std::string::npos);
    struct Case {
        const char* location;
        const char* roomId;
    };
    // The derivation must get past a null location and a null room, both giving null; a room that
    // has only its id gives that id.
    const Case cases[] = {
        {"null", "null"},
        {R"({"room":null})", "null"},
        {R"({"room":{"_id":"r2"}})", R"("r2")"},
    };
    for (const auto& c : cases) {
        const std::string order = km::test::asWritten<km::Order>(
            km::test::minimalOrder(std::string(R"(,"location":)") + c.location));
        // The order was brought to the writer's form first, so the whole text can match. The
        // expected room id stands in the text, and the round trip fails if the derived one
        // differs.
        const std::string text = "{" + km::test::tableOrdersKeys("t6", order, c.roomId) + "}";
        EXPECT_EQ(roundTrip<TableOrders>(text), text) << c.location;
    }
}

TEST(SubTableContext, SetsAndMapsAreNormalised) {
    // The second 4 is dropped and the first-seen order stays, so [4,4,2] gives [4,2], not [2,4].
    // The key "02" is read as the integer 2 and written as "2".
    const auto c = readAs<SubTableContext>(R"({"orders":[],"states":[4,4,2],"orderProgressTimestamps":)"
                                           R"({"02":"2024-03-05T19:05:00.000Z"}})");
    EXPECT_EQ(c.states, (std::vector<std::int64_t>{4, 2}));
    const auto written = c.toJson().as_object();
    EXPECT_EQ(km::json::serialize(written.at("states")), "[4,2]");
    EXPECT_EQ(km::json::serialize(written.at("orderProgressTimestamps")),
              R"({"2":"2024-03-05T19:05:00.000Z"})");
    EXPECT_EQ(km::json::serialize(written.at("rowsWorkingStatuses")), "{}");
    // A fraction is cut off, not rounded: 2.9 gives 2.
    EXPECT_EQ(readAs<SubTableContext>(R"({"orders":[],"states":[],"actualBlock":2.9})").actualBlock, 2);
}

// Messages begin with the path to the bad value, with list positions in brackets and map keys
// behind a dot. A null for a required key counts as missing, while a null inside contextMap is
// reported as a bad map value.
TEST(TableOrders, MalformedRecordsFailByKeyPath) {
    km::test::expectReadErrors<SubTableContext>({
        {R"({"states":[]})", "orders: required key missing"},
        {R"({"orders":[]})", "states: required key missing"},
        {R"({"orders":[3],"states":[]})", "orders[0]: expected object, got number"},
        {R"({"orders":[{}],"states":[]})", "orders[0]._id: required key missing"},
        {R"({"orders":[],"states":[],"orderProgressTimestamps":{"due":"2024-03-05T19:05:00.000Z"}})",
         "orderProgressTimestamps.due: expected integer key"},
        {R"({"orders":[],"states":[],"orderProgressTimestamps":{"2":"ieri"}})",
         "orderProgressTimestamps.2: expected ISO-8601 date"},
        {R"({"orders":[],"states":[],"rowsWorkingStatuses":{"r1":{}}})",
         "rowsWorkingStatuses.r1: expected list, got object"},
        {R"({"orders":[],"states":[],"splitInProgress":"no"})",
         "splitInProgress: expected boolean, got text"},
    });
    // The required keys except contextMap, so that the cases below can leave it out or put in a
    // broken one.
    const std::string noContext = R"("id":"t6","getsNumberFromPrinter":false,"globals":{"ctx":{}},)"
                                  R"("createdAt":"2024-03-05T18:55:00.000Z")";
    // The room id is checked for its type although its value is not kept, so a number there still
    // fails the read.
    const std::string cases[][2] = {
        {"{" + noContext + "}", "contextMap: required key missing"},
        {R"({"contextMap":{"default":[]},)" + noContext + "}",
         "contextMap.default: expected object, got list"},
        {R"({"contextMap":{"default":null},)" + noContext + "}",
         "contextMap.default: expected map value, got null"},
        {minimalTableOrders(R"(,"roomId":7)"), "roomId: expected text, got number"},
        {minimalWith("id", "7"), "id: expected text, got number"},
        {minimalWith("globals", "{}"), "globals.ctx: required key missing"},
        {minimalWith("createdAt", R"("ieri")"), "createdAt: expected ISO-8601 date"},
        {minimalWith("getsNumberFromPrinter", "null"), "getsNumberFromPrinter: required key missing"},
        {minimalTableOrders(R"(,"reservation":{})"), "reservation.createdAt: required key missing"},
        {minimalTableOrders(R"(,"stale":1)"), "stale: expected boolean, got number"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(km::test::readErrorOf<TableOrders>(text), message) << text;
}

// Both strings are defined above in this file and live until the program ends, so the pointers
// handed over here stay valid.
KM_RECORD_PROPERTY(km::TableOrders, kTableOrdersText.c_str());
KM_RECORD_PROPERTY(km::SubTableContext, kContextTableOrders.c_str());
