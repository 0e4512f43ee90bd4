/*
 * Pins the JSON form of the order reply from three sides: a full reply must come back byte for
 * byte, a minimal one must take its defaults, and a malformed one must fail with the key path of
 * the bad value. The sample texts are built at namespace scope, and the full reply is concatenated
 * from the two constants above it, so their order of definition matters. The tests only read these
 * constants. Small replies go through a helper that adds the one top-level key a reply can't do
 * without.
 */
#include "model/orders/order_information.h"

#include <gtest/gtest.h>

#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "../shop/table_orders_fixtures.h"
#include "order_fixtures.h"

using km::OrderInformation;
using km::OverflowedProducts;
using km::test::readAs;
using km::test::roundTrip;
using km::test::textOf;

namespace {

// Embedded in kReply, which is compared byte for byte after a round trip, so this text must
// already be in the form the writer produces, key order included.
const std::string kPrintableOrderInformation = km::test::asWritten<km::DiscountCodePrintableWithMappings>(
    R"({"discountCodePrintable":{"discountCode":{"_id":"dc1","code":"ABCD2345","type":"cashChange","entity":"5",)"
    R"("createdAt":"2024-03-05T19:00:00.000Z"},"order":)" +
    km::test::minimalOrder() +
    R"(,"getsNumberFromPrinter":true,"globals":{"ctx":{"copie":2}},"ignorePrintingErrors":true},)"
    R"("mappings":[{"mappings":[{"fromPrinter":"Cassa","toPrinter":"Bar"}]}]})");

// The helper yields bare keys, hence the braces added here. The room argument is raw JSON and
// carries its own quotes; without them the reply would not parse.
const std::string kTableOrdersOrderInformation =
    "{" + km::test::tableOrdersKeys("t6", km::test::tableOrderFixture(), R"("room-1")") + "}";

// Keys stand in the order they are written and without spaces, since the round trip compares text.
// The flags are true and the optional keys filled, so a key lost in reading shows up as a default.
// A negative product count and a null inside the free-form information must survive too.
const std::string kReply = R"({"tableOrders":)" + kTableOrdersOrderInformation + R"(,"lastBillLocation":)" +
                           km::test::asWritten<km::OrderLocation>(km::test::locationFixture()) +
                           R"(,"subOrderTag":"B","sendResult":{"result":false,"error":"Quota esaurita",)"
                           R"("data":{"residue":0}},"error":"Chiusura giornaliera mancante","isFatal":true,)"
                           R"("requireDailyClosureFirst":true,"information":{"note":[1,null],"coperti":4},)"
                           R"("discountCodePrintables":[)" +
                           kPrintableOrderInformation +
                           R"(],"dematerializedBillRetrievalUrl":"https://example.invalid/b/1",)"
                           R"("overflowedProducts":{"products":{"Tiramisù":2,"Birra":-1}},)"
                           R"("billChangeResult":{"type":"ticketChangePresent","entity":"4.5","points":12},)"
                           R"("directlyPrintQR":true,"billId":"bill-1"})";

// Absent optional keys are written as null rather than dropped, and absent flags as false.
constexpr const char* kOnlyInformation =
    R"({"tableOrders":null,"lastBillLocation":null,"subOrderTag":null,"sendResult":null,"error":null,)"
    R"("isFatal":false,"requireDailyClosureFirst":false,"information":{},"discountCodePrintables":null,)"
    R"("dematerializedBillRetrievalUrl":null,"overflowedProducts":null,"billChangeResult":null,)"
    R"("directlyPrintQR":false,"billId":null})";

// The keys must be a non-empty fragment without a trailing comma, because the comma before
// information is fixed: "isFatal":true becomes {"isFatal":true,"information":{}}.
std::string replyWith(const std::string& keys) {
    return "{" + keys + R"(,"information":{}})";
}

}  // namespace

TEST(OrderInformation, RichReplyRoundTripsAsText) {
    EXPECT_EQ(roundTrip<OrderInformation>(kReply), kReply);
    const auto reply = readAs<OrderInformation>(kReply);
    ASSERT_TRUE(reply.tableOrders);
    EXPECT_EQ(km::tableOrdersOf(*reply.tableOrders).roomId(), "room-1");
}

TEST(OrderInformation, OnlyInformationTakesTheDefaults) {
    EXPECT_EQ(roundTrip<OrderInformation>(R"({"information":{}})"), kOnlyInformation);
    // A null list and an empty list are different values: null gives no list, [] gives a list that
    // is present and empty.
    EXPECT_FALSE(
        readAs<OrderInformation>(replyWith(R"("discountCodePrintables":null)")).discountCodePrintables);
    const auto empty =
        readAs<OrderInformation>(replyWith(R"("discountCodePrintables":[])")).discountCodePrintables;
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// The start of the id picks the alternative: "ext:" gives index 1, "totem:" index 2, any other
// text index 0. An object that can't be read as its kind leaves the set empty and the reply still
// reads, whereas a list in its place fails the whole reply, as the malformed cases below show.
TEST(OrderInformation, TheIdTellsTheKindOfTableOrders) {
    auto set = [](const std::string& id) { return "{" + km::test::minimalTableOrdersKeys(id) + "}"; };
    const std::string noId =
        R"({"contextMap":{},"getsNumberFromPrinter":false,"globals":{"ctx":{}},"createdAt":"2024-03-05T18:55:00.000Z"})";
    struct Case {
        std::string tableOrders;
        int kind;  // index in TableOrdersSet; -1 for none
    };
    const Case cases[] = {
        {set("ext:42"), 1},
        {set("totem:3"), 2},
        {set("t6"), 0},
        {set("EXT:42"), 0},  // the prefixes are case-sensitive
        // Without an id the plain table orders fail their own read: the set is none.
        {noId, -1},
        {R"({"id":7})", -1},  // an id that is not text
        {R"({"contextMap":{"default":[]},"id":"ext:1","getsNumberFromPrinter":false,"globals":{"ctx":{}},)"
         R"("createdAt":"2024-03-05T18:55:00.000Z"})",
         -1},                         // a bad nested record
        {R"({"id":"totem:1"})", -1},  // required keys missing
    };
    for (const auto& c : cases) {
        const auto reply = readAs<OrderInformation>(replyWith(R"("tableOrders":)" + c.tableOrders));
        EXPECT_EQ(reply.tableOrders ? int(reply.tableOrders->index()) : -1, c.kind) << c.tableOrders;
    }
    // The searched text runs on into the reply's next key, so status and payments must be the last
    // two keys written for a totem set.
    const auto totem = readAs<OrderInformation>(replyWith(R"("tableOrders":)" + set("totem:3")));
    EXPECT_NE(textOf(totem).find(R"("status":"open","payments":[]},"lastBillLocation")"), std::string::npos);
}

TEST(OrderInformation, MalformedRepliesFailByKeyPath) {
    // Cuts from the comma before information up to the comma before discountCodePrintables, which
    // leaves valid JSON with just that key gone. Each find takes the first match, so fixtures
    // placed earlier in the reply must not contain these keys after a comma.
    const std::string withoutInformation = kReply.substr(0, kReply.find(R"(,"information")")) +
                                           kReply.substr(kReply.find(R"(,"discountCodePrintables")"));
    // Paths join keys with dots and give list positions in brackets: an empty object as first
    // printable fails at discountCodePrintables[0].discountCodePrintable. Null for a required key
    // counts as missing, not as a wrong type.
    const std::string cases[][2] = {
        {withoutInformation, "information: required key missing"},
        {R"({"information":null})", "information: required key missing"},
        {R"({"information":[]})", "information: expected object, got list"},
        {replyWith(R"("tableOrders":[])"), "tableOrders: expected object, got list"},
        {replyWith(R"("lastBillLocation":"sala")"), "lastBillLocation: expected object, got text"},
        {replyWith(R"("subOrderTag":1)"), "subOrderTag: expected text, got number"},
        {replyWith(R"("isFatal":"true")"), "isFatal: expected boolean, got text"},
        {replyWith(R"("billChangeResult":{"type":"change"})"),
         R"(billChangeResult.type: unknown value, expected one of "none", "changePresent", "ticketChangePresent", )"
         R"("ticketFillerPresent", "customerPointTresholdReached")"},
        {replyWith(R"("discountCodePrintables":[{}])"),
         "discountCodePrintables[0].discountCodePrintable: required key missing"},
        {replyWith(R"("overflowedProducts":{})"), "overflowedProducts.products: required key missing"},
        {replyWith(R"("overflowedProducts":{"products":{"Birra":1.5}})"),
         "overflowedProducts.products.Birra: expected integer, got number"},
        {replyWith(R"("sendResult":{"result":"ok"})"), "sendResult.result: expected boolean, got text"},
    };
    // The first case is nearly the whole rich reply, so the failure output is cut to 80
    // characters.
    for (const auto& [text, message] : cases)
        EXPECT_EQ(km::test::readErrorOf<OrderInformation>(text), message) << text.substr(0, 80);
}

KM_RECORD_PROPERTY(km::OrderInformation, kReply.c_str());
KM_RECORD_PROPERTY(km::OverflowedProducts, R"({"products":{"Tiramisù":2,"Birra":-1}})");
