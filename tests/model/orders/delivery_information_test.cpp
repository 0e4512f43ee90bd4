/*
 * Checks how delivery information and its nested records are read from JSON, written back, given
 * defaults and copied. One full text, assembled from smaller fixtures for the address, rider and
 * fidelity card, drives the round trip and copy tests. Tests about single keys use readWith, which
 * adds the keys under test to the three required ones. Generated ids and current times cannot be
 * predicted, so the tests check their length, difference or range instead.
 */
#include "model/orders/delivery_information.h"

#include <gtest/gtest.h>

#include "../customers/customer_fixtures.h"
#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "foundation/json_error.h"
#include "model/customers/customer.h"

namespace json = km::json;
using km::DeliveryInformation;
using km::DeliveryStatusChange;
using km::test::textOf;

using km::test::readAs;

namespace {

// This must stay above kDelivery, which is joined from it at start-up: strings in one source file
// are initialised in the order of their definitions.
const std::string kRider =
    R"({"_id":"r1","active":false,"fcmId":"f","firstName":"Luca","lastName":"Verdi","phone":"333",)"
    R"("areas":[],"loadCapacity":{"small":4},)"
    R"("state":{"position":{"latitude":45.5,"longitude":9.0},"loadCapacity":{"medium":2}},)"
    R"("pin":"1234","computeLoadCapacityByItemSize":true})";

const std::string kDelivery =
    R"({"id":"del1","source":"web","externalId":"ext1","type":"delivery","status":"ACCEPTED",)"
    R"("statusChanges":[{"status":"ACCEPTED","date":"2024-03-05T18:00:00.000Z","operatorName":"Mario"}],)"
    R"("customerRequestedDeliveryTime":"2024-03-05T19:30:00.000Z",)"
    R"("productionRequestedTime":"2024-03-05T19:00:00.000Z","deliveryTime":"2024-03-05T19:35:00.000Z",)"
    R"("printRequestedAnticipation":15,"customerId":"c2","address":)" +
    km::test::kAddressFixture +
    R"(,"notes":"citofonare","load":2,"paid":true,"payment":{"when":"before","how":"card"},)"
    R"("firstOrderNumber":"A12","scheduleNow":true,"rider":)" +
    kRider + R"(,"fidelityCard":)" + km::test::kFidelityCardFixture +
    R"(,"printed":true,"billed":true,"used":true,"total":"42.5","deliveryCost":"3","discount":"-2.5"})";

// These are the keys without which the reader fails. The enclosing braces are left to the users,
// so that more keys can follow.
const char* const kRequired =
    R"("source":"web","type":"takeaway","customerRequestedDeliveryTime":"2024-03-05T19:30:00.000Z")";

// The comma is added only when there are keys, since a trailing comma would not be valid JSON. The
// keys passed must not repeat a required one, or the object would hold it twice.
DeliveryInformation readWith(const std::string& keys) {
    return readAs<DeliveryInformation>("{" + std::string(kRequired) + (keys.empty() ? "" : ",") + keys + "}");
}

}  // namespace

TEST(DeliveryInformation, RoundTripKeepsWriterOrder) {
    EXPECT_EQ(textOf(readAs<DeliveryInformation>(kDelivery)), kDelivery);
}

TEST(DeliveryInformation, OnlyTheRequiredKeysTakeDefaults) {
    DeliveryInformation d = readWith("");
    EXPECT_EQ(d.id.size(), 36u);
    // Each read without an id generates a new one, so d.id has to be spliced into the expected
    // text below.
    EXPECT_NE(readWith("").id, d.id);
    EXPECT_EQ(textOf(d),
              R"({"id":")" + d.id +
                  R"(","source":"web","externalId":null,"type":"takeaway","status":null,)"
                  R"("statusChanges":[],"customerRequestedDeliveryTime":"2024-03-05T19:30:00.000Z",)"
                  R"("productionRequestedTime":null,"deliveryTime":null,"printRequestedAnticipation":null,)"
                  R"("customerId":null,"address":null,"notes":null,"load":1,"paid":false,"payment":null,)"
                  R"("firstOrderNumber":null,"scheduleNow":false,"rider":null,"fidelityCard":null,)"
                  R"("printed":false,"billed":false,"used":false,"total":null,"deliveryCost":null,)"
                  R"("discount":null})");
    // A null list reads as an empty one, and a null id is accepted instead of failing.
    EXPECT_EQ(readWith(R"("id":null,"statusChanges":null)").statusChanges.size(), 0u);

    // create() takes just the three required values and must fill the rest as the reader does,
    // including a load of 1 rather than 0.
    DeliveryInformation made =
        DeliveryInformation::create("web", "takeaway", d.customerRequestedDeliveryTime);
    EXPECT_EQ(made.id.size(), 36u);
    EXPECT_EQ(made.load, 1);
}

TEST(DeliveryInformation, NumbersAndAmounts) {
    struct Case {
        const char* keys;
        const char* key;
        const char* written;
    };
    // A fractional count is cut toward zero, so -4.5 gives -4 and not -5. Amounts are lenient:
    // "12,50" reads as 12.5, a plain number is accepted, and unreadable text or a boolean becomes
    // null without an error. Amounts are written as JSON text, which is why their expected values
    // carry quotes.
    const Case cases[] = {
        {R"("load":2.7)", "load", "2"},
        {R"("load":null)", "load", "1"},
        {R"("printRequestedAnticipation":-4.5)", "printRequestedAnticipation", "-4"},
        {R"("total":"12,50")", "total", R"("12.5")"},
        {R"("total":12)", "total", R"("12")"},
        {R"("total":"dodici")", "total", "null"},
        {R"("deliveryCost":true)", "deliveryCost", "null"},
        {R"("discount":"-0.50")", "discount", R"("-0.5")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::serialize(readWith(c.keys).toJson().at(c.key)), c.written) << c.keys;
}

TEST(DeliveryInformation, WrongValuesFailByKeyPath) {
    struct Case {
        std::string text;
        const char* message;
    };
    // Each text has one fault, so the message cannot depend on which key is read first. A status
    // change without a date is no fault, so {"status":"X"} fails for its operatorName, while an
    // unreadable date does fail. Paths run through nested records, down to
    // fidelityCard.customer.createdAt.
    const Case cases[] = {
        {R"({"type":"t","customerRequestedDeliveryTime":"2024-03-05"})", "source: required key missing"},
        {R"({"source":"web","customerRequestedDeliveryTime":"2024-03-05"})", "type: required key missing"},
        {R"({"source":"web","type":"t","customerRequestedDeliveryTime":null})",
         "customerRequestedDeliveryTime: required key missing"},
        {R"({"source":"web","type":"t","customerRequestedDeliveryTime":"alle 8"})",
         "customerRequestedDeliveryTime: expected ISO-8601 date"},
        {"{" + std::string(kRequired) + R"(,"deliveryTime":"presto"})",
         "deliveryTime: expected ISO-8601 date"},
        {"{" + std::string(kRequired) + R"(,"notes":5})", "notes: expected text, got number"},
        {"{" + std::string(kRequired) + R"(,"paid":"si"})", "paid: expected boolean, got text"},
        {"{" + std::string(kRequired) + R"(,"load":"2"})", "load: expected number, got text"},
        {"{" + std::string(kRequired) + R"(,"payment":"card"})", "payment: expected object, got text"},
        {"{" + std::string(kRequired) + R"(,"address":[]})", "address: expected object, got list"},
        {"{" + std::string(kRequired) + R"(,"address":{"zipCode":20121}})",
         "address.zipCode: expected text, got number"},
        {"{" + std::string(kRequired) + R"(,"statusChanges":[{"status":"X"}]})",
         "statusChanges[0].operatorName: required key missing"},
        {"{" + std::string(kRequired) + R"(,"statusChanges":[{"operatorName":"M","date":"ieri"}]})",
         "statusChanges[0].date: expected ISO-8601 date"},
        {"{" + std::string(kRequired) + R"(,"rider":{"active":"no"}})",
         "rider.active: expected boolean, got text"},
        {"{" + std::string(kRequired) + R"(,"fidelityCard":{"customer":{}}})",
         "fidelityCard.customer.createdAt: required key missing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(km::test::jsonErrorOf([&] { readAs<DeliveryInformation>(c.text); }), c.message) << c.text;
}

TEST(DeliveryInformation, StatusChangeWithOnlyItsOperator) {
    // Taken before the read so that the defaulted date can be bracketed: it must lie between this
    // moment and the one taken after it.
    const km::DateTime before = km::DateTime::nowLocal();
    DeliveryStatusChange c = DeliveryStatusChange::fromJson(json::parse(R"({"operatorName":"Mario"})"));
    EXPECT_EQ(c.status, "VOIDED");
    // A defaulted date is in local time, whereas the dates in the fixtures are written in UTC.
    EXPECT_FALSE(c.date.isUtc());
    EXPECT_GE(c.date, before);
    EXPECT_LE(c.date, km::DateTime::nowLocal());

    DeliveryStatusChange made = DeliveryStatusChange::create("READY", "Anna");
    EXPECT_FALSE(made.date.isUtc());
    EXPECT_GE(made.date, before);
    // A date that is passed in replaces the current time and is kept as given, UTC included.
    const km::DateTime at = km::DateTime::utc(2024, 3, 5, 18);
    EXPECT_EQ(DeliveryStatusChange::create("READY", "Anna", at).date, at);
    EXPECT_EQ(textOf(km::QELOrderPayment::fromJson(json::parse("{}"))), R"({"when":null,"how":null})");
}

TEST(DeliveryInformation, CopyKeepsTheIdAndStandsAlone) {
    DeliveryInformation source = readAs<DeliveryInformation>(kDelivery);
    DeliveryInformation copy = source.copy();
    EXPECT_EQ(copy.id, "del1");
    // The rider's live state stays behind; the card's customer loses its password hash.
    ASSERT_TRUE(copy.rider);
    EXPECT_FALSE(copy.rider->state.has_value());
    ASSERT_TRUE(copy.fidelityCard && copy.fidelityCard->customer);
    EXPECT_FALSE(copy.fidelityCard->customer->passwordHash.has_value());
    // Putting back the two dropped values must restore the full text, which proves that copy()
    // left out nothing else. This has to happen before the changes below.
    copy.rider->state = source.rider->state;
    copy.fidelityCard->customer->passwordHash = "h2";
    EXPECT_EQ(textOf(copy), kDelivery);

    // A list, a nested address and a nested payment are changed in the copy; the source must still
    // write its original text, so none of them may be shared.
    copy.statusChanges.push_back(DeliveryStatusChange::create("DELIVERED", "Luca"));
    copy.address->firstName = "Bice";
    copy.payment->how = "cash";
    EXPECT_EQ(textOf(source), kDelivery);
}

// The pointer from c_str() stays valid because kDelivery is constant and lives until the program
// ends.
KM_RECORD_PROPERTY(km::DeliveryInformation, kDelivery.c_str());
KM_RECORD_PROPERTY(km::DeliveryStatusChange,
                   R"({"status":"ACCEPTED","date":"2024-03-05T18:00:00.000Z","operatorName":"Mario"})");
KM_RECORD_PROPERTY(km::QELOrderPayment, R"({"when":"before","how":"card"})");
