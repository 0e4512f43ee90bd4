/*
 * Pins how the reservation settings are read from JSON and written back. One literal with a value
 * under every top-level key serves the text round trip, the comparison of records and the property
 * macro at the end, while a table of guest messages backs the check on defaults. Reads go through
 * readAs or fromJson and writes through toJson. Round trips and defaults are compared as
 * serialized text, so key order and number format count as much as the values.
 */
#include "model/customers/reservation_config_section.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/record_property.h"
#include "support/record_test_helpers.h"

#include "foundation/json.h"

namespace json = km::json;
using km::DialogflowConfig;
using km::ReservationConfigSection;

using km::test::readAs;

namespace {

// The top-level values all differ from the defaults: slotDuration is 20 instead of 15,
// futureReservationDays 30 instead of 7. A key the reader dropped would come back with its default
// and break the round trip. The adjacent raw literals join into one string, so every piece but the
// last ends in its own comma, and no spaces may be added between keys because the text is compared
// character by character.
constexpr const char* kRichReservationConfigSection =
    R"({"serviceEnabled":true,"autoConfirmThreshold":6,"multiDayConfig":true,"kidPlacesEnabled":true,)"
    R"("blockedDays":["2024-12-25T00:00:00.000Z","2025-01-01T00:00:00.000Z"],)"
    R"("reservationDurations":[{"id":"d1","description":"Cena","durationInMinutes":90,)"
    R"("defaultInUnattendedReservations":true}],"phoneNumber":"+39021234","isOperatorTransfertActive":true,)"
    R"("operatorPhoneNumber":"+39025678","slotDuration":20,"startOffset":10,"endOffset":5,)"
    R"("deltaSinceNowToStart":60,"maxPlacesReservable":12,"futureReservationDays":30,)"
    R"("notificationMessageOk":"Ok {date}","notificationMessageOkShort":"Ok","notificationMessageKo":"Ko {date}",)"
    R"("notificationMessageKoShort":"Ko","logo":"https://example.com/logo.png",)"
    R"("dialogflowConfig":{"enabled":true,"projectId":"prj","locationId":"europe-west1","agentId":"ag1"},)"
    R"("tableNotificationOffset":15,"shopDescription":"Trattoria","primaryColor":"#aa3300","useExactColor":true,)"
    R"("extraQuestions":[{"key":"allergie","value":"nessuna","type":"string","shortDescription":"Allergie",)"
    R"("longDescription":"Allergie o intolleranze","options":null,"required":false}],)"
    R"("reservationMemorandumMessage":"Promemoria","reservationMemorandumMessageShort":"Prom.",)"
    R"("reservationSatisfiedThanksMessage":"Grazie","reservationSatisfiedThanksMessageShort":"Gr.",)"
    R"("reservationNotSatisfiedMessage":"Peccato","reservationNotSatisfiedMessageShort":"Pecc.",)"
    R"("reservationLinkMessage":"Link {link}","reservationAcquiredMessage":"Ricevuta",)"
    R"("reservationAcquiredMessageShort":"Ric.","reservationMemorandumDaysOffset":1,)"
    R"("reservationMemorandumHoursOffset":3,"reservationSatisfiedThanksDaysOffset":2,)"
    R"("reservationNotSatisfiedDaysOffset":4,"clientCancellation":{"allowForConfirmed":true,"deadlineMinutes":60},)"
    R"("shop":{"name":"Da Mario","description":null,"address":"Via Roma 1","city":"Milano","fiscalCode":null,)"
    R"("vatCode":"01234567890","phone":null,"geolocation":{"latitude":45.46,"longitude":9.19},)"
    R"("extendedAssistance":null},"slots":[{"date":"2024-05-10T00:00:00.000Z","slots":[]}]})";

// The default texts, exactly as guests receive them.
const std::pair<const char*, const char*> kDefaultMessages[] = {
    {"notificationMessageOk",
     "La sua prenotazione per {places} persone del {date} per le {time} è stata confermata dal gestore. La "
     "aspettiamo !"},
    {"notificationMessageOkShort",
     "La sua prenotazione del {date} per le {time} è stata confermata dal gestore. La aspettiamo !"},
    {"notificationMessageKo",
     "La sua prenotazione per {places} del {date} per le {time} è stata annullata dal gestore. Ci scusiamo "
     "per il "
     "disagio."},
    {"notificationMessageKoShort",
     "La sua prenotazione del {date} per le {time} è stata annullata dal gestore. Ci scusiamo per il "
     "disagio."},
    {"reservationMemorandumMessage",
     "Gentile cliente, le ricordiamo la sua prenotazione per {places} persone del {date} per le {time}. La "
     "aspettiamo !"},
    {"reservationMemorandumMessageShort",
     "Gentile cliente, le ricordiamo la sua prenotazione del {date} per le {time}. La aspettiamo !"},
    {"reservationSatisfiedThanksMessage",
     "Grazie per la sua prenotazione per {places} persone del {date} per le {time}. Speriamo che si sia "
     "trovato "
     "bene qui da noi !"},
    {"reservationSatisfiedThanksMessageShort",
     "Grazie per la sua prenotazione del {date} per le {time}. Speriamo che si sia trovato bene qui da noi "
     "!"},
    {"reservationNotSatisfiedMessage",
     "Ci dispiace che non sia potuto venire il {date} alle {time}. Speriamo di rivederla in futuro !."},
    {"reservationNotSatisfiedMessageShort",
     "Ci dispiace che non sia potuto venire il {date} alle {time}. Speriamo di rivederla in futuro !."},
    {"reservationLinkMessage",
     "Grazie per averci contattato. Per prenotare presso {shopName} segua questo link: {link}"},
    {"reservationAcquiredMessage",
     "Abbiamo ricevuto la tua prenotazione ! Riceverai a breve un messaggio di conferma o cancellazione "
     "della "
     "prenotazione da parte del locale."},
    {"reservationAcquiredMessageShort",
     "Prenotazione ricevuta ! Riceverai un messaggio di conferma o cancellazione della prenotazione da parte "
     "del "
     "locale."},
};

}  // namespace

// Boost.JSON object equality ignores key order, so the comparison is made on the serialized text.
// A key added to the writer has to appear in the literal at the same position, or this fails.
TEST(ReservationConfigSection, RoundTripKeepsWriterOrder) {
    EXPECT_EQ(json::serialize(readAs<ReservationConfigSection>(kRichReservationConfigSection).toJson()),
              kRichReservationConfigSection);
}

// A null key must behave like an absent one: both inputs have to give the same complete output,
// with slotDuration 15 and an empty slots list.
TEST(ReservationConfigSection, EmptyObjectTakesDefaults) {
    for (const char* text : {"{}", R"({"notificationMessageOk":null,"slots":null,"slotDuration":null})"}) {
        const boost::json::object written = readAs<ReservationConfigSection>(text).toJson().as_object();
        // 42 is the 13 messages plus the 29 other keys. The two checks below cover both groups,
        // but where the messages stand among the other keys is left to the round trip test.
        EXPECT_EQ(written.size(), 42u);
        // at() throws when a key is missing, so a lost message ends the test at once. Placeholders
        // such as {date} are compared as plain text and must come through unfilled.
        for (const auto& [key, message] : kDefaultMessages)
            EXPECT_EQ(json::serialize(written.at(key)), json::serialize(boost::json::value(message))) << key;
        // The other keys, in writer order.
        boost::json::object rest;
        // Boost.JSON objects keep insertion order, so copying the keys one by one leaves rest in
        // the writer's order, which the text comparison below then checks.
        for (const auto& kv : written)
            if (std::none_of(std::begin(kDefaultMessages), std::end(kDefaultMessages),
                             [&](const auto& m) { return kv.key() == m.first; }))
                rest[kv.key()] = kv.value();
        // The list defaults are not alike: blockedDays, reservationDurations and extraQuestions
        // stay null, while slots becomes an empty list.
        EXPECT_EQ(
            json::serialize(rest),
            R"({"serviceEnabled":false,"autoConfirmThreshold":0,"multiDayConfig":false,"kidPlacesEnabled":false,)"
            R"("blockedDays":null,"reservationDurations":null,"phoneNumber":null,"isOperatorTransfertActive":false,)"
            R"("operatorPhoneNumber":null,"slotDuration":15,"startOffset":15,"endOffset":15,)"
            R"("deltaSinceNowToStart":30,"maxPlacesReservable":30,"futureReservationDays":7,"logo":null,)"
            R"("dialogflowConfig":null,"tableNotificationOffset":0,"shopDescription":null,"primaryColor":null,)"
            R"("useExactColor":false,"extraQuestions":null,"reservationMemorandumDaysOffset":0,)"
            R"("reservationMemorandumHoursOffset":0,"reservationSatisfiedThanksDaysOffset":0,)"
            R"("reservationNotSatisfiedDaysOffset":0,"clientCancellation":null,"shop":null,"slots":[]})")
            << text;
    }
}

TEST(ReservationConfigSection, ReadRules) {
    EXPECT_EQ(readAs<ReservationConfigSection>(R"({"notificationMessageOk":""})").notificationMessageOk,
              "");  // only absence takes the default
    // 20.0 parses as a floating-point JSON number, yet the integer field must accept it.
    EXPECT_EQ(readAs<ReservationConfigSection>(R"({"slotDuration":20.0})").slotDuration, 20);
    // The nested record applies its own default: enabled is false without its key, even when an
    // agent is given.
    EXPECT_EQ(DialogflowConfig::fromJson(json::parse(R"({"agentId":"a"})")).enabled, false);

    const ReservationConfigSection rich = readAs<ReservationConfigSection>(kRichReservationConfigSection);
    // ASSERT ends the test here if the optional is empty, because the next line dereferences it
    // and that would be undefined.
    ASSERT_TRUE(rich.blockedDays.has_value());
    // The trailing Z has to be honoured: the first blocked day is midnight UTC, not midnight in
    // the zone of the machine.
    EXPECT_EQ(rich.blockedDays->at(0), km::DateTime::utc(2024, 12, 25));
    EXPECT_EQ(ReservationConfigSection::fromJson(rich.toJson()),
              rich);  // blocked days readReservationConfigSection back to the same instants
}

TEST(ReservationConfigSection, ReadFailuresByKeyPath) {
    // Each pair holds the input and the exact message expected for it. List positions count from 0
    // in brackets and nested keys follow a dot, so a bad latitude is reported as
    // shop.geolocation.latitude. Text is not converted to a number, nor a number to a date. In the
    // slots case the date-only text is accepted and the missing inner slots key is what fails,
    // whereas a missing outer slots key takes its default.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"slotDuration":"15"})", "slotDuration: expected number, got text"},
        {R"({"blockedDays":["Natale"]})", "blockedDays[0]: expected ISO-8601 date"},
        {R"({"blockedDays":[20241225]})", "blockedDays[0]: expected text, got number"},
        {R"({"reservationDurations":["d1"]})", "reservationDurations[0]: expected object, got text"},
        {R"({"extraQuestions":[{"key":"k"}]})",
         R"(extraQuestions[0].type: a value must be provided, one of "boolean", "string", "int", "double", )"
         R"("dateTime", "timeOfDay", "single", "multiple")"},
        {R"({"dialogflowConfig":{"enabled":"no"}})", "dialogflowConfig.enabled: expected boolean, got text"},
        {R"({"shop":{"geolocation":{"latitude":"45"}}})",
         "shop.geolocation.latitude: expected number, got text"},
        {R"({"clientCancellation":[]})", "clientCancellation: expected object, got list"},
        {R"({"slots":[{"date":"2024-05-10"}]})", "slots[0].slots: required key missing"},
        {R"({"notificationMessageKo":1})", "notificationMessageKo: expected text, got number"},
    };
    km::test::expectReadErrors<ReservationConfigSection>(cases);
}

KM_RECORD_PROPERTY(km::ReservationConfigSection, kRichReservationConfigSection);
// enabled is true here because false is what an absent key would give.
KM_RECORD_PROPERTY(km::DialogflowConfig,
                   R"({"enabled":true,"projectId":"p","locationId":"l","agentId":"a"})");
