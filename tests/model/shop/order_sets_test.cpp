/*
 * Covers the two order sets built on the common table-order keys: totem orders, with a status and
 * payments, and take-away or delivery orders. The latter write several values that are computed
 * from the delivery of their first order instead of being stored. The helpers assemble JSON from
 * shared fixtures, working outward from the delivery to the order that holds it and the set around
 * that. The tests then check the exact round trip, the defaults, the computed values and the error
 * paths.
 */
#include <gtest/gtest.h>

#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "model/shop/take_away_delivery_orders.h"
#include "model/shop/totem_orders.h"
#include "table_orders_fixtures.h"

using km::TakeAwayDeliveryOrders;
using km::TotemOrders;
using km::test::readAs;
using km::test::roundTrip;
using km::test::textOf;

namespace {

// These texts are built at program start in the order of their definitions, so kPayments must stay
// above kTotem and kTakeAway, which append it.
const std::string kPayments = "[" + km::test::asWritten<km::OrderRow>(km::test::rowFixture()) + "]";

const std::string kTotem =
    "{" + km::test::tableOrdersKeys("totem:3", km::test::tableOrderFixture(), R"("room-1")") +
    R"(,"status":"paid","payments":)" + kPayments + "}";

// A delivery billed and printed, whose address has one phone contact, with two status changes.
std::string deliveryText(const std::string& extra = "") {
    // The extra text lands inside the object after the address, so it has to begin with a comma.
    // The two status changes have different values, which lets a test tell which of them is used.
    return km::test::asWritten<km::DeliveryInformation>(
        R"({"id":"del1","source":"web","externalId":"ext:42","type":"delivery",)"
        R"("customerRequestedDeliveryTime":"2024-03-05T19:30:00.000Z","printed":true,"billed":true,)"
        R"("statusChanges":[{"status":"ACCEPTED","date":"2024-03-05T19:00:00.000Z","operatorName":"Anna"},)"
        R"({"status":"SHIPPED","date":"2024-03-05T19:20:00.000Z","operatorName":"Marco"}],"address":)" +
        km::test::kAddressFixture + extra + "}");
}

// An order whose location carries only the delivery.
std::string deliveryOrder(const std::string& delivery) {
    return km::test::asWritten<km::Order>(
        km::test::minimalOrder(R"(,"location":{"deliveryInformations":)" + delivery + "}"));
}

// The values after the orders must agree with the delivery inside them: SHIPPED is its last status
// change, printed and billed are true, and 0212345 is the phone number. Changing the delivery
// fixture means changing these as well, since the round trip expects the computed values.
const std::string kTakeAway =
    "{" + km::test::tableOrdersKeys("ext:42", deliveryOrder(deliveryText()), "null") +
    R"(,"deliveryStatus":"SHIPPED","customerRequestedDeliveryTime":"2024-03-05T19:30:00.000Z","printed":true,)"
    R"("billedAndNumber":"true/0212345","toBeProcessedByConnector":true,"payments":)" +
    kPayments + R"(,"externalPaymentAcceptorId":"acc-1","externalPaymentAcceptorAccepted":true})";

// The orders are spliced in as the inside of a list, so several of them are passed as one text
// joined by commas.
TakeAwayDeliveryOrders takeAwayWith(const std::string& orders) {
    return readAs<TakeAwayDeliveryOrders>("{" + km::test::tableOrdersKeys("ext:42", orders, "null") + "}");
}

}  // namespace

TEST(OrderSets, RichRecordsRoundTripAsText) {
    EXPECT_EQ(roundTrip<TotemOrders>(kTotem), kTotem);
    EXPECT_EQ(roundTrip<TakeAwayDeliveryOrders>(kTakeAway), kTakeAway);
    EXPECT_EQ(readAs<TotemOrders>(kTotem).storeName(), "totemOrders");
    EXPECT_EQ(readAs<TakeAwayDeliveryOrders>(kTakeAway).storeName(), "takeAwayDeliveryOrders");
}

TEST(OrderSets, TotemDefaults) {
    const auto totem = readAs<TotemOrders>("{" + km::test::minimalTableOrdersKeys("totem:1") + "}");
    EXPECT_EQ(totem.status, "open");
    EXPECT_TRUE(totem.payments.empty());
    const std::string written = textOf(totem);
    // The closing brace in the searched text pins these as the last keys of the record, not merely
    // as present somewhere.
    EXPECT_NE(written.find(R"("roomId":null,"status":"open","payments":[]})"), std::string::npos) << written;

    const auto made = TotemOrders::create("totem:2");
    EXPECT_EQ(made.status, "open");
    EXPECT_EQ(made.version, 1);
    // The status is the third argument, so the orders before it have to be given explicitly, here
    // as an empty list.
    EXPECT_EQ(TotemOrders::create("totem:2", {}, "closed").status, "closed");
}

TEST(OrderSets, TakeAwayWithoutOrdersDerivesNothingAndIgnoresWhatWasWritten) {
    // The number for deliveryStatus and the "x" for the date would be malformed if they were read.
    // The read succeeds because these keys are skipped, and the true values for printed and billed
    // do not survive either.
    const auto t = readAs<TakeAwayDeliveryOrders>(
        "{" +
        km::test::minimalTableOrdersKeys(
            "ext:1",
            R"(,"printed":true,"deliveryStatus":7,"billedAndNumber":"true/1","customerRequestedDeliveryTime":"x")") +
        "}");
    const std::string written = textOf(t);
    // Without a delivery the billed flag counts as false and the number as null, which gives the
    // text "false/null".
    EXPECT_NE(
        written.find(
            R"("roomId":null,"deliveryStatus":null,"customerRequestedDeliveryTime":null,)"
            R"("printed":false,"billedAndNumber":"false/null","toBeProcessedByConnector":false,)"
            R"("payments":[],"externalPaymentAcceptorId":null,"externalPaymentAcceptorAccepted":false})"),
        std::string::npos)
        << written;
}

TEST(OrderSets, DeliveryValuesComeFromTheFirstOrder) {
    const std::string phone = R"({"type":"phone","value":"0212345"})";
    const std::string email = R"({"type":"email","value":"a@example.invalid"})";
    // The delivery is billed in all contact cases, so the part before the slash stays "true" and
    // only the choice of the number varies.
    auto withContacts = [](const std::string& contacts) {
        return R"({"id":"del1","source":"web","type":"delivery","billed":true,)"
               R"("customerRequestedDeliveryTime":"2024-03-05T19:30:00.000Z","address":{"contacts":)" +
               contacts + "}}";
    };
    // Cases that leave out the last member get an empty optional, meaning that no delivery status
    // is expected.
    struct Case {
        const char* name;
        std::string orders;
        const char* billedAndNumber;
        std::optional<std::string> status;
    };
    // A number is used only when there is exactly one phone contact. The email before it is passed
    // over, and two phones give null even when their numbers are equal. Only the first order
    // counts: if it has no location, the complete delivery in the second order is not consulted.
    const Case cases[] = {
        {"one phone contact", deliveryOrder(withContacts("[" + email + "," + phone + "]")), "true/0212345"},
        {"two phone contacts", deliveryOrder(withContacts("[" + phone + "," + phone + "]")), "true/null"},
        {"a phone contact without value", deliveryOrder(withContacts(R"([{"type":"phone"}])")), "true/null"},
        {"no contact list", deliveryOrder(withContacts("null")), "true/null"},
        {"no address",
         deliveryOrder(R"({"source":"web","type":"delivery",)"
                       R"("customerRequestedDeliveryTime":"2024-03-05T19:30:00.000Z"})"),
         "false/null"},
        {"a first order without location",
         km::test::asWritten<km::Order>(km::test::minimalOrder()) + "," + deliveryOrder(deliveryText()),
         "false/null"},
        {"status changes", deliveryOrder(deliveryText()), "true/0212345", "SHIPPED"},
    };
    for (const auto& c : cases) {
        const auto t = takeAwayWith(c.orders);
        EXPECT_EQ(t.billedAndNumber(), c.billedAndNumber) << c.name;
        EXPECT_EQ(t.deliveryStatus(), c.status) << c.name;
        // The requested time is present exactly when the first order has a delivery, so the two
        // accessors have to agree in each case.
        EXPECT_EQ(t.customerRequestedDeliveryTime().has_value(), t.deliveryInformations() != nullptr)
            << c.name;
    }
}

TEST(OrderSets, MalformedSetsFailByKeyPath) {
    // The base holds the keys a valid set needs, so each appended key is the sole cause of its
    // failure. The text without an id is written out separately because the base already contains
    // one.
    const std::string base = km::test::minimalTableOrdersKeys("totem:1");
    const std::string noId = R"("contextMap":{},"getsNumberFromPrinter":false,"globals":{"ctx":{}},)"
                             R"("createdAt":"2024-03-05T18:55:00.000Z")";
    const std::string totemCases[][2] = {
        {"{" + noId + "}", "id: required key missing"},
        {"{" + base + R"(,"status":1})", "status: expected text, got number"},
        {"{" + base + R"(,"payments":{}})", "payments: expected list, got object"},
        {"{" + base + R"(,"payments":[1]})", "payments[0]: expected object, got number"},
        {"{" + base + R"(,"payments":[{"level":0,"quantity":1}]})",
         "payments[0].block: required key missing"},
        {"{" + base + R"(,"roomId":7})", "roomId: expected text, got number"},
    };
    for (const auto& [text, message] : totemCases)
        EXPECT_EQ(km::test::readErrorOf<TotemOrders>(text), message) << text;
    const std::string takeAway = km::test::minimalTableOrdersKeys("ext:1");
    // A null inside the payments list is reported as a missing list element, whereas a number
    // there is reported as not being an object.
    const std::string takeAwayCases[][2] = {
        {"{" + takeAway + R"(,"toBeProcessedByConnector":"1"})",
         "toBeProcessedByConnector: expected boolean, got text"},
        {"{" + takeAway + R"(,"externalPaymentAcceptorAccepted":0})",
         "externalPaymentAcceptorAccepted: expected boolean, got number"},
        {"{" + takeAway + R"(,"externalPaymentAcceptorId":false})",
         "externalPaymentAcceptorId: expected text, got boolean"},
        {"{" + takeAway + R"(,"payments":[null]})", "payments[0]: expected list element, got null"},
    };
    for (const auto& [text, message] : takeAwayCases)
        EXPECT_EQ(km::test::readErrorOf<TakeAwayDeliveryOrders>(text), message) << text;
}

// The c_str() pointers stay valid because both strings are constants with static storage that are
// not modified.
KM_RECORD_PROPERTY(km::TotemOrders, kTotem.c_str());
KM_RECORD_PROPERTY(km::TakeAwayDeliveryOrders, kTakeAway.c_str());
