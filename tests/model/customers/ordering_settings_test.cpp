/*
 * Checks the JSON form of the records for deliveries, card payment gateways, the SMS account, the
 * pay-later texts, the weight scale and the welcome ticket. For the most part roundTrip reads a
 * text and writes it again: a full text must come back unchanged, and an empty object must come
 * back with its defaults filled in. Wrong input is compared by the error message and its key path.
 * The full texts are constants because the record property at the end of the code uses them again.
 */
#include <gtest/gtest.h>

#include "support/record_property.h"
#include "support/record_test_helpers.h"

#include "foundation/json.h"
#include "model/customers/account_sms.h"
#include "model/customers/credit_card_information.h"
#include "model/customers/delivery_object.h"
#include "model/customers/safe_pay_after.h"
#include "model/customers/weight_scale_device.h"
#include "model/customers/welcome_ticket.h"

namespace json = km::json;
using km::CityObject;
using km::DeliveryObject;
using km::test::readAs;
using km::test::readErrorOf;
using km::test::roundTrip;

namespace {

// The coordinates need their fraction: 45.0 is what the writer gives and what the reader accepts,
// while a bare 45 is refused in the read failure test. Weekdays without opening hours still
// appear, each with an empty list.
constexpr const char* kRichDelivery =
    R"({"deliveryActive":true,"shopOrderActive":true,"servedCities":[{"name":"Milano","code":"F205",)"
    R"("province":"Milano","provinceInitials":"MI","region":"Lombardia","cap":["20121","20122"]}],)"
    R"("areas":[{"id":"a1","active":false,"name":"Centro","vertices":[{"latitude":45.0,"longitude":9.25}]}],)"
    R"("servedCitiesRange":12,"googleMatrixDeliveryCostPerDistanceIsActive":true,"askTimeAtBeginOfOrder":true,)"
    R"("deliveryOpeningTimeIsActive":true,"businessAddresses":[{"isActive":true,"customerCode":"C1",)"
    R"("name":"Sede","address":"Via Roma 1","province":"MI","city":"Milano","birthDate":"1980-01-01T00:00:00.000Z",)"
    R"("gender":"F","pronoun":"lei"}],"businessPhones":{"firstPhone":"021234","secondPhone":"335678"},)"
    R"("deliveryOpeningTime":{"LU":[{"dalle":"19:00","alle":"23:00"}],"MA":[],"ME":[],"GI":[],"VE":[],"SA":[],)"
    R"("DO":[]},"customerPointIsActive":true,"customerPointEntity":"PT","deliveryCostSellDepartment":3,)"
    R"("showGroupsOnOrderScreen":true})";
// Postal codes are held as text, which is what keeps the leading zeros of "00118".
constexpr const char* kRichCity =
    R"({"name":"Roma","code":"H501","province":"Roma","provinceInitials":"RM","region":"Lazio",)"
    R"("cap":["00118","00199"]})";
// The birth date has its full form, with milliseconds and the UTC mark, because the written text
// must match it exactly.
constexpr const char* kRichAddress =
    R"({"isActive":true,"customerCode":"C1","name":"Sede","address":"Via Roma 1","province":"MI","city":"Milano",)"
    R"("birthDate":"1980-01-01T00:00:00.000Z","gender":"F","pronoun":"lei"})";
constexpr const char* kRichGateways =
    R"({"sellaObject":{"isActive":true,"paymentAccessCode":"pac","shopLogin":"GESPAY1"},)"
    R"("nexiObject":{"isActive":true,"macPassword":"mac","alias":"ALIAS1"}})";
constexpr const char* kRichPayAfter =
    R"({"safePayAfterButton":[{"main":true,"contenuto":"Paga dopo","lingua":"IT"}],)"
    R"("safePayAfterMsg":[{"main":false,"contenuto":"Pay later","lingua":"EN"}]})";
constexpr const char* kRichScale =
    R"({"id":"s1","type":"dibal","description":"Bilancia banco","address":"192.168.1.50:3001",)"
    R"("protocol":"tcp","genericItemId":"item-9"})";
constexpr const char* kRichTicket =
    R"({"active":true,"text":"Benvenuti!","printer":"CASSA","excludeOnBar":true})";

}  // namespace

TEST(DeliveryObject, RoundTripAndDefaults) {
    EXPECT_EQ(roundTrip<DeliveryObject>(kRichDelivery), kRichDelivery);
    // Shared by two checks: a record read from an empty object and one made without any JSON must
    // write the same text.
    const std::string defaults =
        R"({"deliveryActive":false,"shopOrderActive":false,"servedCities":null,"areas":[],"servedCitiesRange":0,)"
        R"("googleMatrixDeliveryCostPerDistanceIsActive":false,"askTimeAtBeginOfOrder":false,)"
        R"("deliveryOpeningTimeIsActive":false,"businessAddresses":null,"businessPhones":null,)"
        R"("deliveryOpeningTime":{"LU":[],"MA":[],"ME":[],"GI":[],"VE":[],"SA":[],"DO":[]},)"
        R"("customerPointIsActive":false,"customerPointEntity":"EU","deliveryCostSellDepartment":1,)"
        R"("showGroupsOnOrderScreen":false})";
    EXPECT_EQ(roundTrip<DeliveryObject>("{}"), defaults);
    EXPECT_EQ(json::serialize(DeliveryObject{}.toJson()), defaults);  // the online menu's default
    // For these keys null counts as absent: the areas become an empty list, the opening times
    // seven empty days, and the entity "EU".
    EXPECT_EQ(
        readAs<DeliveryObject>(R"({"areas":null,"deliveryOpeningTime":null,"customerPointEntity":null})"),
        DeliveryObject{});
}

TEST(DeliveryObject, PostalCodesNeverFail) {
    struct Case {
        const char* text;
        std::vector<std::string> caps;
    };
    // A text is split at its hyphens, pieces of digits are padded with zeros to five places, and a
    // piece that is no number is dropped: "123-01234-abc" gives 00123 and 01234. An object under
    // the key is searched for its own cap, where a number counts too. A number directly under the
    // key, null or a missing key gives an empty list, not an error.
    const Case cases[] = {
        {R"({"cap":"123-01234-abc"})", {"00123", "01234"}},
        {R"({"cap":["20121","20122"]})", {"20121", "20122"}},
        {R"({"cap":{"cap":20121}})", {"20121"}},
        {R"({"cap":20121})", {}},
        {R"({"cap":null})", {}},
        {"{}", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(readAs<CityObject>(c.text).cap, c.caps) << c.text;
    EXPECT_EQ(roundTrip<CityObject>(kRichCity), kRichCity);
    // The codes default to an empty list, the other fields to null.
    EXPECT_EQ(roundTrip<CityObject>("{}"),
              R"({"name":null,"code":null,"province":null,"provinceInitials":null,"region":null,"cap":[]})");
}

TEST(DeliveryObject, BusinessAddressesAndPhones) {
    EXPECT_EQ(roundTrip<km::BusinessAddress>(kRichAddress), kRichAddress);
    // Missing texts of the address itself become empty text, while birth date, gender and pronoun
    // stay null, so a reader of the output can meet both forms.
    EXPECT_EQ(roundTrip<km::BusinessAddress>("{}"),
              R"({"isActive":false,"customerCode":"","name":"","address":"","province":"","city":"",)"
              R"("birthDate":null,"gender":null,"pronoun":null})");
    EXPECT_EQ(roundTrip<km::BusinessPhones>("{}"), R"({"firstPhone":"","secondPhone":""})");
}

TEST(DeliveryObject, ReadFailuresByKeyPath) {
    // The path joins keys with dots and list places with indexes from 0, down to the innermost
    // wrong value: in areas[0].vertices[0].latitude the number 45 is refused because it has no
    // fraction.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"servedCities":["Milano"]})", "servedCities[0]: expected object, got text"},
        {R"({"servedCities":[{"name":1}]})", "servedCities[0].name: expected text, got number"},
        {R"({"areas":[{"vertices":[{"latitude":45}]}]})",
         "areas[0].vertices[0].latitude: expected number with a fraction, got number"},
        {R"({"businessAddresses":[{"birthDate":"ieri"}]})",
         "businessAddresses[0].birthDate: expected ISO-8601 date"},
        {R"({"deliveryOpeningTime":{"LU":[3]}})", "deliveryOpeningTime.LU[0]: expected object, got number"},
        {R"({"deliveryCostSellDepartment":"1"})", "deliveryCostSellDepartment: expected number, got text"},
        {R"({"businessPhones":{"firstPhone":333}})", "businessPhones.firstPhone: expected text, got number"},
    };
    km::test::expectReadErrors<DeliveryObject>(cases);
}

TEST(OnlineMenuParts, DefaultsOfTheRecordsMadeWithoutValues) {
    // A gateway that was not given is written as null, not as an inactive object. Read alone from
    // an empty object, as below, each gateway record does have defaults, with isActive false.
    EXPECT_EQ(json::serialize(km::CreditCardInformation{}.toJson()),
              R"({"sellaObject":null,"nexiObject":null})");
    EXPECT_EQ(roundTrip<km::CreditCardInformation>(kRichGateways), kRichGateways);
    EXPECT_EQ(roundTrip<km::NexiObject>("{}"), R"({"isActive":false,"macPassword":null,"alias":null})");
    EXPECT_EQ(roundTrip<km::SellaObject>("{}"),
              R"({"isActive":false,"paymentAccessCode":null,"shopLogin":null})");
    EXPECT_EQ(roundTrip<km::AccountSMS>("{}"), R"({"username":null,"password":null,"isActive":false})");
    // Both message lists start empty and are written as [], so null does not appear for them.
    EXPECT_EQ(json::serialize(km::SafePayAfter{}.toJson()),
              R"({"safePayAfterButton":[],"safePayAfterMsg":[]})");
    EXPECT_EQ(roundTrip<km::SafePayAfter>(kRichPayAfter), kRichPayAfter);
    // The text "true" is not turned into a boolean, and the error keeps the name of the gateway in
    // front of the field.
    EXPECT_EQ(readErrorOf<km::CreditCardInformation>(R"({"nexiObject":{"isActive":"true"}})"),
              "nexiObject.isActive: expected boolean, got text");
    EXPECT_EQ(readErrorOf<km::SafePayAfter>(R"({"safePayAfterMsg":[{"lingua":1}]})"),
              "safePayAfterMsg[0].lingua: expected text, got number");
}

TEST(WeightScaleDevice, RequiredKeys) {
    EXPECT_EQ(roundTrip<km::WeightScaleDevice>(kRichScale), kRichScale);
    // With only the three required keys given, the optional ones are still written, as null.
    EXPECT_EQ(
        roundTrip<km::WeightScaleDevice>(R"({"id":"s","type":"t","description":"d"})"),
        R"({"id":"s","type":"t","description":"d","address":null,"protocol":null,"genericItemId":null})");
    // Each pass begins with a complete object and removes a single key, so the message can come
    // from that key alone. The object is built inside the loop for this reason; one built outside
    // would lose a further key each time.
    for (const char* key : {"id", "type", "description"}) {
        boost::json::object o{{"id", "s"}, {"type", "t"}, {"description", "d"}};
        o.erase(key);
        EXPECT_EQ(km::test::jsonErrorOf([&] { km::WeightScaleDevice::fromJson(o); }),
                  std::string(key) + ": required key missing");
    }
    // Reading demands an id, but create makes one.
    EXPECT_EQ(km::WeightScaleDevice::create().id.size(), 36u);
}

TEST(WelcomeTicket, DefaultsAndRoundTrip) {
    // Only the text is given, so the other three values in the result are the defaults.
    EXPECT_EQ(roundTrip<km::WelcomeTicket>(R"({"text":"Ciao"})"),
              R"({"active":false,"text":"Ciao","printer":null,"excludeOnBar":false})");
    EXPECT_EQ(roundTrip<km::WelcomeTicket>(kRichTicket), kRichTicket);
    // A number is refused for a boolean here too: 1 does not mean true.
    EXPECT_EQ(readErrorOf<km::WelcomeTicket>(R"({"active":1})"), "active: expected boolean, got number");
}

// The area has no vertices here: a vertex reads non-finite coordinates that it cannot write back until
// the floating-point codec refuses them (done on the main line).
const std::string kRichDeliveryNoVertices = [] {
    std::string s = kRichDelivery;
    // This must match the vertex in kRichDelivery to the letter. If it were not found, erase would
    // throw std::out_of_range while the constants are being set up, before any test runs. As the
    // area has just this one vertex, removing it leaves a valid empty list with no stray comma.
    const std::string vertices = R"({"latitude":45.0,"longitude":9.25})";
    return s.erase(s.find(vertices), vertices.size());
}();
KM_RECORD_PROPERTY(km::DeliveryObject, kRichDeliveryNoVertices.c_str());
KM_RECORD_PROPERTY(km::CityObject, kRichCity);
KM_RECORD_PROPERTY(km::BusinessAddress, kRichAddress);
KM_RECORD_PROPERTY(km::BusinessPhones, R"({"firstPhone":"021234","secondPhone":"335678"})");
KM_RECORD_PROPERTY(km::CreditCardInformation, kRichGateways);
// This sample and the next are the inner objects of kRichGateways, used here as records of their
// own.
KM_RECORD_PROPERTY(km::NexiObject, R"({"isActive":true,"macPassword":"mac","alias":"ALIAS1"})");
KM_RECORD_PROPERTY(km::SellaObject, R"({"isActive":true,"paymentAccessCode":"pac","shopLogin":"GESPAY1"})");
// Every value differs from its default, so one lost between reading and writing would show.
KM_RECORD_PROPERTY(km::AccountSMS, R"({"username":"shop","password":"pw","isActive":true})");
KM_RECORD_PROPERTY(km::SafePayAfter, kRichPayAfter);
KM_RECORD_PROPERTY(km::WeightScaleDevice, kRichScale);
KM_RECORD_PROPERTY(km::WelcomeTicket, kRichTicket);
