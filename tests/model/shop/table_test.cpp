/*
 * Checks the table record: its exact JSON text, its defaults, what a copy shares with its source,
 * and the messages of failed reads. One rich text in the writer's form serves the round trip, the
 * copy test and the property check at the end. The copy test edits the copy and then looks at the
 * source, so it pins down which parts are shared and which are separate.
 */
#include "model/shop/table.h"

#include <gtest/gtest.h>

#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"

namespace json = km::json;
using km::DateTime;
using km::Table;

using km::test::readAs;

namespace {

// Keys stand in the writer's order, and the nested reservation spells out its null keys, because
// the text is compared character by character. Some pieces of the reservation break in the middle
// of a key, such as "paymentStatu" and "s"; the compiler joins them, so a change must keep both
// halves together.
constexpr const char* kRichTable =
    R"({"_id":"t1","businessRoomId":"room-1","places":6,"pixmap":"tondo.png","explicitSelectionCode":"A6",)"
    R"("requireRegisteredUser":true,"cantBeDeleted":false,"itsHotelRoom":true,"isTakeAway":false,)"
    R"("exClsCheck":true,"overrideSblocco":"123","stampantiOverride":["Cucina","Bar"],"jwt":"eyJ.tavolo",)"
    R"("descrizione":"Tavolo 6","ccrvn":"T6","hidden":true,"tableType":"round","position":{"x":40,"y":80},)"
    R"("paymentOverride":{"how":{"card":true,"safePayAfter":false,"kiosko":false,"sella":true,"nexi":false,)"
    R"("cashAllowed":true},"when":"PAGAPRIMA"},"size":{"w":2.5,"h":1.0},)"
    R"("createdAt":"2024-04-01T10:00:00.000Z","updatedAt":"2024-04-02T11:30:00.250Z",)"
    R"("deletedAt":"2024-04-03T12:00:00.000Z","joinedTableID":"t2","reservationConfigs":["rc1","rc2"],)"
    R"("reservations":[)"
    R"({"_id":"r1","externalId":null,"customerId":null,"reservationConfigId":null,"reservationDuration)"
    R"(":null,"notes":"compleanno","createdBy":null,"paymentId":null,"paymentToken":null,"paymentStatu)"
    R"(s":null,"shopLogin":null,"customerFirstName":null,"customerLastName":null,"customerPhone":null,)"
    R"("customerEmail":null,"reservationState":"confirmed","startString":null,"endString":null,"tableI)"
    R"(ds":[],"reservationConfigIds":null,"productsId":[],"synced":null,"start":null,"end":null,"cost")"
    R"(:null,"places":4,"kidPlaces":0,"paid":false,"internal":false,"acceptedBeachRules":false,"accept)"
    R"(edPrivacyRules":false,"acceptedMarketingData":false,"acceptedNoRefundRules":false,"billPrinted")"
    R"(:false,"generalPrivacyConsent":false,"marketingPrivacyConsent":false,"profilingPrivacyConsent":)"
    R"(false,"memorandumSent":false,"memorandumSentDate":null,"extraQuestions":null,"tableRegionId":nu)"
    R"(ll,"createdAt":"2024-04-01T10:00:00.000Z","deletedAt":null,"updatedAt":null,"version":null})"
    R"(],"doNotStoreOrders":true,)"
    R"("menuIDS":["pranzo"],"qelMenuIDS":["qr"],"tableRegionId":"dehors",)"
    R"("printerMappings":{"mappings":[{"fromPrinter":"Bar","toPrinter":"Cucina"}]},"version":5,)"
    R"("reservable":true,"needsUnlock":true,"lockType":"pin","browseableMenuFallbackOnMissingLock":true,)"
    R"("statTags":["esterno"],"allowedOperators":["o1"],"counterFunctionsMapping":{"F1":"conto"}})";

// Gives the compact text of the record, the form in which the fixtures are written.
std::string write(const Table& t) {
    return json::serialize(t.toJson());
}

}  // namespace

// The copy must write the same text as its source, so a field forgotten in copy() shows up here as
// a difference.
TEST(Table, RichRecordRoundTripsExactly) {
    EXPECT_EQ(write(readAs<Table>(kRichTable)), kRichTable);
    EXPECT_EQ(write(readAs<Table>(kRichTable).copy()), kRichTable);
    EXPECT_EQ(readAs<Table>(kRichTable).storeKey(), "tables/t1");
}

// createdAt is the one key a table needs. Missing keys are written as null or false, except
// deletedAt, which is left out: the rich text has 39 keys and this one 38. The date gains its
// milliseconds, "10:00:00Z" becoming "10:00:00.000Z".
TEST(Table, CreatedAtAloneGivesTheDefaults) {
    const Table t = readAs<Table>(R"({"createdAt":"2024-04-01T10:00:00Z"})");
    EXPECT_EQ(
        write(t),
        R"({"_id":null,"businessRoomId":null,"places":null,"pixmap":null,"explicitSelectionCode":null,)"
        R"("requireRegisteredUser":null,"cantBeDeleted":null,"itsHotelRoom":null,"isTakeAway":null,)"
        R"("exClsCheck":null,"overrideSblocco":null,"stampantiOverride":null,"jwt":null,"descrizione":null,)"
        R"("ccrvn":null,"hidden":false,"tableType":null,"position":null,"paymentOverride":null,"size":null,)"
        R"("createdAt":"2024-04-01T10:00:00.000Z","updatedAt":null,"joinedTableID":null,)"
        R"("reservationConfigs":null,"reservations":null,"doNotStoreOrders":false,"menuIDS":null,)"
        R"("qelMenuIDS":null,"tableRegionId":null,"printerMappings":null,"version":null,"reservable":false,)"
        R"("needsUnlock":false,"lockType":null,"browseableMenuFallbackOnMissingLock":false,"statTags":null,)"
        R"("allowedOperators":null,"counterFunctionsMapping":null})");
    EXPECT_EQ(t.toJson().as_object().size(), 38u);
    // A table without an id still has a key, the text "undefined".
    EXPECT_EQ(t.key(), "undefined");
    // Whole-number fields cut the fraction off, so 4.9 places are 4.
    EXPECT_EQ(readAs<Table>(R"({"createdAt":"2024-04-01T10:00:00Z","places":4.9,"version":2.1})").places, 4);

    // The clock is read before the table is made, so `before` cannot be the later of the two. The
    // comparison could fail if create() cut its time to a coarser step than nowUtc() gives.
    const DateTime before = DateTime::nowUtc();
    const Table made = Table::create();
    EXPECT_EQ(made.version, 1);
    EXPECT_TRUE(made.createdAt.isUtc());
    EXPECT_LE(before, made.createdAt);
}

// Both reservation lists are reached through the copy and changed there, and the source must see
// it: one reservation becomes two, and two configs become three. Code that edits these lists on a
// copy therefore edits the original too.
TEST(Table, CopySharesOnlyTheReservationLists) {
    const Table source = readAs<Table>(kRichTable);
    Table copy = source.copy();
    copy.reservations->push_back(
        km::Reservation::fromJson(json::parse(R"({"_id":"r2","createdAt":"2024-04-01"})")));
    copy.reservationConfigs->push_back("rc3");
    EXPECT_EQ(source.reservations->size(), 2u);
    EXPECT_EQ(source.reservationConfigs->size(), 3u);

    // The parts from here on belong to the copy alone. They are used without a check because the
    // rich text sets each of them; a fixture without one of these keys would break the test.
    copy.menuIDS->push_back("cena");
    copy.position->x = 1;
    copy.size->w = 9;
    copy.printerMappings->mappings.clear();
    copy.stampantiOverride->clear();
    copy.counterFunctionsMapping->set("F2", "storno");
    copy.statTags->clear();
    copy.allowedOperators->clear();
    copy.qelMenuIDS->clear();
    // The source is written only after the edits, so a list or object still shared would show the
    // copy's change, for example "cena" among the menus.
    const std::string written = write(source);
    EXPECT_NE(written.find(R"("menuIDS":["pranzo"])"), std::string::npos);
    EXPECT_NE(written.find(R"("position":{"x":40,"y":80})"), std::string::npos);
    EXPECT_NE(written.find(R"("counterFunctionsMapping":{"F1":"conto"})"), std::string::npos);
    EXPECT_NE(written.find(R"("stampantiOverride":["Cucina","Bar"])"), std::string::npos);
    // The payment override's ways of paying are shared too.
    EXPECT_EQ(copy.paymentOverride->how, source.paymentOverride->how);
}

// Cases about other keys carry a valid createdAt, so the failure named is the one meant. A date
// without a time is accepted there. A null createdAt counts as missing, but a null inside a list
// or map has its own message, with the position or key in the path.
TEST(Table, ReadFailuresNameTheKey) {
    km::test::expectReadErrors<km::Table>({
        {"{}", "createdAt: required key missing"},
        {R"({"createdAt":null})", "createdAt: required key missing"},
        {R"({"createdAt":"ieri"})", "createdAt: expected ISO-8601 date"},
        {R"({"createdAt":"2024-04-01","updatedAt":"x"})", "updatedAt: expected ISO-8601 date"},
        {R"({"createdAt":"2024-04-01","hidden":"no"})", "hidden: expected boolean, got text"},
        {R"({"createdAt":"2024-04-01","isTakeAway":0})", "isTakeAway: expected boolean, got number"},
        {R"({"createdAt":"2024-04-01","reservations":[1]})", "reservations[0]: expected object, got number"},
        {R"({"createdAt":"2024-04-01","reservationConfigs":[null]})",
         "reservationConfigs[0]: expected list element, got null"},
        {R"({"createdAt":"2024-04-01","paymentOverride":{"how":[]}})",
         "paymentOverride.how: expected object, got list"},
        {R"({"createdAt":"2024-04-01","counterFunctionsMapping":{"F1":null}})",
         "counterFunctionsMapping.F1: expected map value, got null"},
        {R"({"createdAt":"2024-04-01","places":"4"})", "places: expected number, got text"},
    });
}

// The rich text sets the optional keys too, so the check starts from a record with the nested
// objects and lists filled.
KM_RECORD_PROPERTY(km::Table, kRichTable);
