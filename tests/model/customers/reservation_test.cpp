/*
 * Checks the JSON form of a reservation and of the smaller records around it: durations, table
 * regions, service settings, cancellation rules and free slots. Each record has a filled-in
 * literal that must survive reading and writing unchanged, and the same literal is handed to the
 * property macro at the end. Other tests read sparse or wrong input to fix which keys have
 * defaults, which are required, and what path the error message names. The records differ in
 * strictness: a reservation needs only createdAt, while the slot records insist on their keys.
 */
#include "model/customers/reservation.h"

#include <gtest/gtest.h>

#include "support/record_property.h"
#include "support/record_test_helpers.h"

#include "foundation/json.h"
#include "model/customers/reservation_client_cancellation.h"
#include "model/customers/reservation_duration.h"
#include "model/customers/reservation_service.h"
#include "model/customers/reservation_slots_for_date.h"
#include "model/customers/table_region.h"

namespace json = km::json;
using km::Reservation;
using km::ReservationDuration;
using km::ReservationService;
using km::ReservationSlotsForDate;
using km::ReservationTablesForSlot;
using km::TableRegion;
using km::test::readAs;
using km::test::readErrorOf;
using km::test::roundTrip;

namespace {

// Flags are true and the state is "pending" because the defaults are false and "confirmed", so a
// dropped key shows up. createdAt carries six fractional digits to prove that microseconds
// survive, while the other times have the three digits the writer gives to whole seconds. cost is
// a number held as text, and extraQuestions mixes a text answer with a boolean one.
constexpr const char* kRichReservation =
    R"({"_id":"r1","externalId":"ext-9","customerId":"c1","reservationConfigId":"rc1",)"
    R"("reservationDuration":{"id":"d1","description":"Cena","durationInMinutes":90,)"
    R"("defaultInUnattendedReservations":true},"notes":"Vicino alla finestra","createdBy":"web",)"
    R"("paymentId":"pay-1","paymentToken":"tok-1","paymentStatus":"paid","shopLogin":"shop1",)"
    R"("customerFirstName":"Anna","customerLastName":"Neri","customerPhone":"+39333","customerEmail":"a@b.it",)"
    R"("reservationState":"pending","startString":"20:00","endString":"21:30","tableIds":["t1","t2"],)"
    R"("reservationConfigIds":["rc1"],"productsId":["p1"],"synced":"2024-05-01T10:00:00.000Z",)"
    R"("start":"2024-05-10T18:00:00.000Z","end":"2024-05-10T19:30:00.000Z","cost":"25.5","places":4,)"
    R"("kidPlaces":1,"paid":true,"internal":true,"acceptedBeachRules":true,"acceptedPrivacyRules":true,)"
    R"("acceptedMarketingData":true,"acceptedNoRefundRules":true,"billPrinted":true,"generalPrivacyConsent":true,)"
    R"("marketingPrivacyConsent":true,"profilingPrivacyConsent":true,"memorandumSent":true,)"
    R"("memorandumSentDate":"2024-05-09T09:00:00.000Z","extraQuestions":{"allergie":"noci","seggiolone":true},)"
    R"("tableRegionId":"reg1","createdAt":"2024-04-30T12:00:00.123456Z","deletedAt":"2024-05-11T00:00:00.000Z",)"
    R"("updatedAt":"2024-05-02T08:00:00.000Z","version":3})";

// The id must be spelled out, since a missing one is generated and the round trip could not match.
// 45 minutes differs from the default of 30.
constexpr const char* kRichDuration =
    R"({"id":"d1","description":"Pranzo","durationInMinutes":45,"defaultInUnattendedReservations":true})";
// Two languages with different main flags, so that a swapped order or a lost flag changes the
// text.
constexpr const char* kRichRegion =
    R"({"id":"reg1","descriptions":[{"main":true,"contenuto":"Terrazza","lingua":"IT"},)"
    R"({"main":false,"contenuto":"Terrace","lingua":"EN"}]})";
// The region's empty descriptions list has to be written back as [], not as null.
constexpr const char* kRichService =
    R"({"disableReservationService":true,"startOfReservationPeriod":"2024-06-01T00:00:00.000Z",)"
    R"("endOfReservationPeriod":"2024-09-30T00:00:00.000Z","disableTableRegionsSelection":true,)"
    R"("tableRegions":[{"id":"reg1","descriptions":[]}]})";
constexpr const char* kRichCancellation = R"({"allowForConfirmed":true,"deadlineMinutes":120})";
constexpr const char* kRichTablesForSlot =
    R"({"slot":1230,"tables":[{"id":"t1","description":"Tavolo 1","places":4,"reservationConfigId":"rc1",)"
    R"("tableRegionId":"reg1"}],"totalPlaces":4,"tableRegions":[{"id":"reg1","descriptions":[]}]})";
// The inner slot is empty but complete, because its four keys are required even when there is
// nothing to list.
constexpr const char* kRichSlotsForDate =
    R"({"date":"2024-05-10T00:00:00.000Z","slots":[{"slot":1230,"tables":[],"totalPlaces":0,"tableRegions":[]}]})";

}  // namespace

TEST(Reservation, RoundTripKeepsWriterOrder) {
    EXPECT_EQ(roundTrip<Reservation>(kRichReservation), kRichReservation);
    // key() takes its value from the JSON key "_id".
    EXPECT_EQ(readAs<Reservation>(kRichReservation).key(), "r1");
}

// createdAt is the one key a reservation cannot do without, so this is the smallest input that
// reads.
TEST(Reservation, OnlyCreatedAtTakesDefaults) {
    const Reservation r = readAs<Reservation>(R"({"createdAt":"2024-04-30T12:00:00Z"})");
    EXPECT_EQ(r.storeName(), "reservations");
    EXPECT_EQ(r.key(), "");
    // The store key is the store name, a slash and the record key. With no id the key is empty, so
    // the slash ends the text.
    EXPECT_EQ(r.storeKey(), "reservations/");
    // tableIds and productsId default to an empty list, but reservationConfigIds stays null. The
    // time given without a fraction is written with .000.
    EXPECT_EQ(
        json::serialize(r.toJson()),
        R"({"_id":null,"externalId":null,"customerId":null,"reservationConfigId":null,)"
        R"("reservationDuration":null,"notes":null,"createdBy":null,"paymentId":null,"paymentToken":null,)"
        R"("paymentStatus":null,"shopLogin":null,"customerFirstName":null,"customerLastName":null,)"
        R"("customerPhone":null,"customerEmail":null,"reservationState":"confirmed","startString":null,)"
        R"("endString":null,"tableIds":[],"reservationConfigIds":null,"productsId":[],"synced":null,)"
        R"("start":null,"end":null,"cost":null,"places":0,"kidPlaces":0,"paid":false,"internal":false,)"
        R"("acceptedBeachRules":false,"acceptedPrivacyRules":false,"acceptedMarketingData":false,)"
        R"("acceptedNoRefundRules":false,"billPrinted":false,"generalPrivacyConsent":false,)"
        R"("marketingPrivacyConsent":false,"profilingPrivacyConsent":false,"memorandumSent":false,)"
        R"("memorandumSentDate":null,"extraQuestions":null,"tableRegionId":null,)"
        R"("createdAt":"2024-04-30T12:00:00.000Z","deletedAt":null,"updatedAt":null,"version":null})");
    EXPECT_EQ(r.toJson().as_object().size(), 45u);
}

TEST(Reservation, ReadRules) {
    // A bare date is enough for createdAt. Fractions are cut off, not rounded: 2.9 kid places
    // become 2, where rounding would give 3.
    const auto r =
        readAs<Reservation>(R"({"createdAt":"2024-04-30","places":4.0,"kidPlaces":2.9,"cost":"abc"})");
    EXPECT_EQ(r.places, 4);
    EXPECT_EQ(r.kidPlaces, 2);
    EXPECT_FALSE(r.cost.has_value());  // a cost that is no number reads as none
    // The value read from 4.0 is written as an integer, without a decimal point.
    EXPECT_EQ(json::serialize(r.toJson().at("places")), "4");
    // A decimal comma is accepted here and normalised to a point, unlike the entity of a scratch
    // card, which rejects it.
    EXPECT_EQ(readAs<Reservation>(R"({"createdAt":"2024-04-30","cost":"12,5"})").cost->toString(), "12.5");

    // create() must stamp createdAt in UTC and leave version empty.
    const Reservation made = Reservation::create();
    EXPECT_TRUE(made.createdAt.isUtc());
    EXPECT_FALSE(made.version.has_value());
}

TEST(Reservation, ReadFailuresByKeyPath) {
    // A null createdAt counts as missing. The cases about other fields include a valid createdAt,
    // as otherwise its absence would be an error of its own. A malformed cost is not listed
    // because it reads as none instead of failing.
    const std::pair<const char*, const char*> cases[] = {
        {"{}", "createdAt: required key missing"},
        {R"({"createdAt":null})", "createdAt: required key missing"},
        {R"({"createdAt":"ieri"})", "createdAt: expected ISO-8601 date"},
        {R"({"createdAt":"2024-04-30","start":"domani"})", "start: expected ISO-8601 date"},
        {R"({"createdAt":"2024-04-30","places":"4"})", "places: expected number, got text"},
        {R"({"createdAt":"2024-04-30","tableIds":[1]})", "tableIds[0]: expected text, got number"},
        {R"({"createdAt":"2024-04-30","extraQuestions":[]})", "extraQuestions: expected object, got list"},
        {R"({"createdAt":"2024-04-30","reservationDuration":{"durationInMinutes":"1"}})",
         "reservationDuration.durationInMinutes: expected number, got text"},
        {R"({"createdAt":"2024-04-30","paid":1})", "paid: expected boolean, got number"},
    };
    km::test::expectReadErrors<Reservation>(cases);
}

// An absent id is filled with a new 36-character one on each read, so reading the same text twice
// gives two different ids.
TEST(ReservationDuration, EmptyObjectTakesDefaultsWithAFreshIdEachRead) {
    const auto a = readAs<ReservationDuration>("{}");
    const auto b = readAs<ReservationDuration>("{}");
    EXPECT_EQ(a.id.size(), 36u);
    EXPECT_NE(a.id, b.id);
    // The generated id cannot be known beforehand, so it is spliced into the expected text from
    // the record itself.
    EXPECT_EQ(json::serialize(a.toJson()), R"({"id":")" + a.id +
                                               R"(","description":"","durationInMinutes":30,)"
                                               R"("defaultInUnattendedReservations":false})");
    EXPECT_EQ(roundTrip<ReservationDuration>(kRichDuration), kRichDuration);
    // A null id is replaced just like an absent one.
    EXPECT_EQ(readAs<ReservationDuration>(R"({"id":null})").id.size(), 36u);
}

TEST(TableRegion, DefaultsRoundTripAndCopy) {
    const auto empty = readAs<TableRegion>("{}");
    EXPECT_EQ(empty.id.size(), 36u);
    EXPECT_TRUE(empty.descriptions.empty());
    EXPECT_EQ(roundTrip<TableRegion>(kRichRegion), kRichRegion);

    const TableRegion source = readAs<TableRegion>(kRichRegion);
    // The copy must own its descriptions: renaming the first one in the copy leaves "Terrazza" in
    // the source.
    TableRegion copy = source.copy();
    EXPECT_EQ(copy, source);
    copy.descriptions[0].contenuto = "Giardino";
    EXPECT_EQ(source.descriptions[0].contenuto, "Terrazza");
    EXPECT_EQ(readErrorOf<TableRegion>(R"({"descriptions":[{"main":"si"}]})"),
              "descriptions[0].main: expected boolean, got text");
}

TEST(ReservationService, DefaultsAndRoundTrip) {
    // Here an absent tableRegions stays null and is no error, whereas a slot record refuses both a
    // missing and a null one.
    EXPECT_EQ(
        roundTrip<ReservationService>("{}"),
        R"({"disableReservationService":false,"startOfReservationPeriod":null,"endOfReservationPeriod":null,)"
        R"("disableTableRegionsSelection":false,"tableRegions":null})");
    EXPECT_EQ(roundTrip<ReservationService>(kRichService), kRichService);
    EXPECT_EQ(readErrorOf<ReservationService>(R"({"tableRegions":[3]})"),
              "tableRegions[0]: expected object, got number");
}

TEST(ReservationSlots, RequiredKeysAndRoundTrip) {
    EXPECT_EQ(roundTrip<km::ReservationClientCancellation>("{}"),
              R"({"allowForConfirmed":false,"deadlineMinutes":null})");
    EXPECT_EQ(roundTrip<km::ReservationClientCancellation>(kRichCancellation), kRichCancellation);
    EXPECT_EQ(roundTrip<ReservationTablesForSlot>(kRichTablesForSlot), kRichTablesForSlot);
    EXPECT_EQ(roundTrip<ReservationSlotsForDate>(kRichSlotsForDate), kRichSlotsForDate);
    // 12.7 is cut to 12 and written as an integer. Boost.JSON does not treat the double 12.0 as
    // equal to the integer 12, so the kind of number is checked too.
    EXPECT_EQ(
        readAs<ReservationTablesForSlot>(R"({"slot":12.7,"tables":[],"totalPlaces":8.0,"tableRegions":[]})")
            .toJson()
            .at("slot"),
        boost::json::value(12));

    // Null counts as missing for required keys, so a slot without regions must send an empty list.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"slot":1,"tables":[],"tableRegions":[]})", "totalPlaces: required key missing"},
        {R"({"tables":[],"totalPlaces":1,"tableRegions":[]})", "slot: required key missing"},
        {R"({"slot":1,"tables":[],"totalPlaces":1,"tableRegions":null})",
         "tableRegions: required key missing"},
        {R"({"slot":1,"tables":[7],"totalPlaces":1,"tableRegions":[]})",
         "tables[0]: expected object, got number"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(readErrorOf<ReservationTablesForSlot>(text), message) << text;
    EXPECT_EQ(readErrorOf<ReservationSlotsForDate>(R"({"slots":[]})"), "date: required key missing");
    EXPECT_EQ(readErrorOf<ReservationSlotsForDate>(R"({"date":"2024-05-10"})"),
              "slots: required key missing");
    // The inner slot lacks tables, totalPlaces and tableRegions, and the message names tables.
    // This fixes the order of the checks as well: testing another of these keys first would change
    // the text.
    EXPECT_EQ(readErrorOf<ReservationSlotsForDate>(R"({"date":"2024-05-10","slots":[{"slot":1}]})"),
              "slots[0].tables: required key missing");
}

// The samples spell out the ids of durations and regions, since generated ones would make the
// written text differ from read to read.
KM_RECORD_PROPERTY(km::Reservation, kRichReservation);
KM_RECORD_PROPERTY(km::ReservationDuration, kRichDuration);
KM_RECORD_PROPERTY(km::TableRegion, kRichRegion);
KM_RECORD_PROPERTY(km::ReservationService, kRichService);
KM_RECORD_PROPERTY(km::ReservationClientCancellation, kRichCancellation);
KM_RECORD_PROPERTY(km::ReservationTablesForSlot, kRichTablesForSlot);
KM_RECORD_PROPERTY(km::ReservationSlotsForDate, kRichSlotsForDate);
