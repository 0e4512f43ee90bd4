/*
 * Checks the online menu settings and their smaller records by comparing whole JSON texts. The
 * large texts are assembled from the small ones, so one sample serves both the test of its own
 * record and the test of the full menu. The tests then go through the defaults, the rebuilding of
 * the flags, the lenient and strict number rules, and the key paths in error messages. Since the
 * expected texts are compared character by character, a new key or a changed order in the written
 * menu means updating them.
 */
#include "model/config/qel_menu.h"

#include <gtest/gtest.h>

#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_test_helpers.h"

#include "foundation/json.h"
#include "foundation/money.h"

namespace json = km::json;
using km::QelMenu;
using km::test::readAs;
using km::test::roundTrip;

namespace {

// The seven day lists with no hours in them. The default menu uses this text for all three of its
// opening times, so a week is written with empty lists, not as null.
constexpr const char* kEmptyWeek = R"({"LU":[],"MA":[],"ME":[],"GI":[],"VE":[],"SA":[],"DO":[]})";
// Amounts are texts, given here in the form the writer produces. A value such as "200.50" would
// come back as "200.5" and fail the round trip.
constexpr const char* kRichGeneral =
    R"({"online":false,"hideIngredients":false,"prodMaxVar":3,"minOrderable":"10","maxOrderable":"200.5",)"
    R"("imageType":"L","viewType":"grid","highResImages":true,"fidelityCardThreshold":"50"})";
// The languages stand in the order in which they are written, which is not alphabetical.
constexpr const char* kRichDestination =
    R"({"IT":["Tavolo","Banco"],"DE":["Tisch"],"FR":["Table"],"ES":["Mesa"],"EN":["Table","Counter"]})";
constexpr const char* kRichQrText = R"({"size":18,"font":"Arial","textX":5,"textY":250,"textMask":1})";
// This sample, the coordinates and the menu are built by joining strings when the program starts.
// Objects in one source file are initialized in the order of their definitions, so each text has
// to stay below the ones it includes; moved above them, it would read a string that is not yet
// constructed.
const std::string kRichTemplate =
    std::string(R"({"file":"qr.png","qrX":10,"qrY":20,"qrW":200,"qrH":180,"text":)") + kRichQrText + "}";
// The two sides cover both cases: front has a file and a text record, back has null for both and
// only its numbers filled in.
const std::string kRichCoordinates = R"({"isActive":true,"file":"tessera.png","front":)" + kRichTemplate +
                                     R"(,"back":{"file":null,"qrX":1,"qrY":2,"qrW":3,"qrH":4,"text":null}})";
constexpr const char* kRichAppVersion = R"({"ios":"3.2.1","android":"3.2.0"})";

// Every key of the online menu with a value other than its default.
const std::string kRichMenu =
    std::string(R"({"minRequiredOrderVersion":42,"shortAppLink":"https://app.example.com/s",)") +
    R"("personalPwaUrl":"https://pwa.example.com","privacyPageUrl":"https://example.com/privacy",)" +
    R"("hasPrivateAppCustomerDB":true,"telegramChatID":"-100123","appBundleId":"com.example.menu",)" +
    R"("customDestinations":[)" + kRichDestination + R"(],"general":)" + kRichGeneral +
    R"(,"payment":{"how":{"card":true,"safePayAfter":false,"kiosko":false,"sella":true,"nexi":false,)" +
    R"("cashAllowed":true},"when":"PAGAPRIMA"},"accountSMS":{"username":"trattoria","password":"sms-pw",)" +
    R"("isActive":true},"customQRTemplate":)" + kRichTemplate + R"(,"customQRCoordinates":)" +
    kRichCoordinates +
    R"(,"openingTime":{"LU":[{"dalle":"12:00","alle":"15:00"}],"MA":[],"ME":[],"GI":[],"VE":[],"SA":[],"DO":[]},)" +
    R"("publicOpeningTime":{"LU":[],"MA":[],"ME":[],"GI":[],"VE":[],"SA":[{"dalle":"18:00","alle":"24:00"}],)" +
    R"("DO":[]},"creditCardInformation":{"sellaObject":{"isActive":true,"paymentAccessCode":"pac",)" +
    R"("shopLogin":"GESPAY1"},"nexiObject":null},"fidelityCoupon":{"isActive":true,"nature":"accumulator_percent",)" +
    R"("threshold":10,"value":5,"maxUsage":3,"couponModuleIsActive":true},"appVersion":)" + kRichAppVersion +
    R"(,"deliveryObject":{"deliveryActive":true,"shopOrderActive":false,"servedCities":null,"areas":[],)" +
    R"("servedCitiesRange":5,"googleMatrixDeliveryCostPerDistanceIsActive":false,"askTimeAtBeginOfOrder":true,)" +
    R"("deliveryOpeningTimeIsActive":false,"businessAddresses":null,"businessPhones":null,)" +
    R"("deliveryOpeningTime":)" + kEmptyWeek +
    R"(,"customerPointIsActive":false,"customerPointEntity":"EU","deliveryCostSellDepartment":2,)" +
    R"("showGroupsOnOrderScreen":false},"safePayAfter":{"safePayAfterButton":[{"main":true,)" +
    R"("contenuto":"Paga dopo","lingua":"IT"}],"safePayAfterMsg":[]},"selfOrdering":{"tablesNeedsUnblock":true,)" +
    R"("delayOrder":2,"itsHotel":false,"unblockClassMode":false,"selfOrderingActive":true,"minOrderable":"5",)" +
    R"("maxOrderable":null,"tableUnlockCode":"1234","quantityPerPersonLimit":false},"newWebappSelfOrdering":true,)" +
    R"("showPlusMinusButtons":true,"hideTagIcons":true,"ignoreTakeAwayLoad":true,)" +
    R"("printerMappings":{"mappings":[{"fromPrinter":"Cucina","toPrinter":"Pizzeria"}]},)" +
    R"("dynamicHomePageSettings":{"enabled":true,"horizontalImageUrl":null,"verticalImageUrl":null,)" +
    R"("title":"Benvenuti","description":null,"buttons":[]},"qrExpirationMinutes":15,"alwaysOpenDetail":true,)" +
    R"("showBarCodeAtTheEnd":true,"askCoverOnFirstOrder":true,)" +
    R"("flags":{"dematerialize_bill":"1","always_print_dematerialized_bill":"1"},"mandatoryRoles":["cassiere"]})";

// What a menu made without values writes.
const std::string kDefaultMenu =
    std::string(
        R"({"minRequiredOrderVersion":0,"shortAppLink":"","personalPwaUrl":"","privacyPageUrl":"",)") +
    R"("hasPrivateAppCustomerDB":false,"telegramChatID":null,"appBundleId":"","customDestinations":[],)" +
    R"("general":{"online":true,"hideIngredients":true,"prodMaxVar":0,"minOrderable":"0","maxOrderable":"0",)" +
    R"("imageType":"M","viewType":"","highResImages":false,"fidelityCardThreshold":"0"},"payment":null,)" +
    R"("accountSMS":null,"customQRTemplate":{"file":null,"qrX":0,"qrY":0,"qrW":0,"qrH":0,"text":null},)" +
    R"("customQRCoordinates":{"isActive":false,"file":null,"front":null,"back":null},"openingTime":)" +
    kEmptyWeek + R"(,"publicOpeningTime":)" + kEmptyWeek +
    R"(,"creditCardInformation":{"sellaObject":null,"nexiObject":null},"fidelityCoupon":{"isActive":false,)" +
    R"("nature":"accumulator_fixed","threshold":null,"value":null,"maxUsage":1,"couponModuleIsActive":false},)" +
    R"("appVersion":{"ios":"","android":""},"deliveryObject":{"deliveryActive":false,"shopOrderActive":false,)" +
    R"("servedCities":null,"areas":[],"servedCitiesRange":0,"googleMatrixDeliveryCostPerDistanceIsActive":false,)" +
    R"("askTimeAtBeginOfOrder":false,"deliveryOpeningTimeIsActive":false,"businessAddresses":null,)" +
    R"("businessPhones":null,"deliveryOpeningTime":)" + kEmptyWeek +
    R"(,"customerPointIsActive":false,"customerPointEntity":"EU","deliveryCostSellDepartment":1,)" +
    R"("showGroupsOnOrderScreen":false},"safePayAfter":{"safePayAfterButton":[],"safePayAfterMsg":[]},)" +
    R"("selfOrdering":{"tablesNeedsUnblock":false,"delayOrder":0,"itsHotel":false,"unblockClassMode":false,)" +
    R"("selfOrderingActive":false,"minOrderable":null,"maxOrderable":null,"tableUnlockCode":null,)" +
    R"("quantityPerPersonLimit":false},"newWebappSelfOrdering":false,"showPlusMinusButtons":false,)" +
    R"("hideTagIcons":false,"ignoreTakeAwayLoad":false,"printerMappings":null,"dynamicHomePageSettings":null,)" +
    R"("qrExpirationMinutes":60,"alwaysOpenDetail":false,"showBarCodeAtTheEnd":false,"askCoverOnFirstOrder":false,)" +
    R"("flags":{"dematerialize_bill":"0","always_print_dematerialized_bill":"0"},"mandatoryRoles":null})";

// Reads a menu, writes it again and returns just the flags object, so the flag checks need not
// repeat the whole default menu. The at call throws if the written menu has no flags key.
std::string flagsOf(const char* text) {
    return json::serialize(readAs<QelMenu>(text).toJson().as_object().at("flags"));
}

}  // namespace

TEST(QelMenu, RichMenuRoundTrips) {
    EXPECT_EQ(roundTrip<QelMenu>(kRichMenu), kRichMenu);
}

TEST(QelMenu, EmptyObjectAndNullsGiveEveryDefault) {
    // The expected text shows two kinds of absent record. General, selfOrdering, fidelityCoupon,
    // deliveryObject and others are filled in with their defaults, while payment, accountSMS,
    // printerMappings and dynamicHomePageSettings stay null. Amounts differ in the same way:
    // minOrderable is "0" under general but null under selfOrdering.
    EXPECT_EQ(roundTrip<QelMenu>("{}"), kDefaultMenu);
    // A menu built in code must have the same defaults as one read from an empty object, so a
    // default changed on only one of the two ways shows up here.
    EXPECT_EQ(json::serialize(QelMenu().toJson()), kDefaultMenu);
    // A null nested record takes its default as an absent one does.
    EXPECT_EQ(roundTrip<QelMenu>(
                  R"({"general":null,"selfOrdering":null,"fidelityCoupon":null,"flags":null,)"
                  R"("deliveryObject":null,"customQRTemplate":null,"dynamicHomePageSettings":null})"),
              kDefaultMenu);
}

TEST(QelMenu, FlagsAreRebuiltFromTheTwoBillFlags) {
    // The written flags are not a copy of what was read: unknown_flag is dropped and the bill flag
    // that was not given is added as "0". A flag outside the known two is therefore lost after one
    // read and write.
    EXPECT_EQ(flagsOf(R"({"flags":{"dematerialize_bill":"1","unknown_flag":"1"}})"),
              R"({"dematerialize_bill":"1","always_print_dematerialized_bill":"0"})");
    // An empty flags object gives the same two zeros as an absent or null one.
    EXPECT_EQ(flagsOf(R"({"flags":{}})"),
              R"({"dematerialize_bill":"0","always_print_dematerialized_bill":"0"})");
    // Only the second flag is given, so the two lookups below cover a flag set to "1" and one that
    // was left out, which counts as false.
    const QelMenu menu = readAs<QelMenu>(R"({"flags":{"always_print_dematerialized_bill":"1"}})");
    EXPECT_TRUE(menu.checkBoolFlag("always_print_dematerialized_bill"));
    EXPECT_FALSE(menu.checkBoolFlag("dematerialize_bill"));
    // The fatal form of the check stops the test here if the list is shorter, before the lines
    // below index into it. Those lines also fix the order of the two entries.
    ASSERT_EQ(QelMenu::flagSpec().size(), 2u);
    EXPECT_EQ(QelMenu::flagSpec()[0].group, "Impostazioni relative al conto");
    EXPECT_EQ(QelMenu::flagSpec()[1].label, "Di default stampa lo scontrino dematerializzato");
}

TEST(QelMenu, NumbersAndAmounts) {
    // Minutes are cut, not rounded: 15.9 gives 15.
    EXPECT_EQ(readAs<QelMenu>(R"({"qrExpirationMinutes":15.9})").qrExpirationMinutes, 15);
    // Pairs an input with the amount expected after reading, in the form money2String gives.
    // "1.50" loses its trailing zero and becomes "1.5", while the comma in "1,50" makes the whole
    // text unreadable, so the result is "0" and not 1.5 or 1.
    struct Case {
        const char* text;
        const char* minOrderable;
    };
    // The general amounts never fail: what is no plain decimal reads as zero.
    const Case cases[] = {{R"({"minOrderable":"1,50"})", "0"},
                          {R"({"minOrderable":"1.50"})", "1.5"},
                          {R"({"minOrderable":false})", "0"},
                          {R"({"minOrderable":{"a":1}})", "0"}};
    // The input text is attached to the check, because a failure inside the loop would otherwise
    // not tell which case it came from.
    for (const auto& c : cases)
        EXPECT_EQ(km::money2String(readAs<km::GeneralQelMenuData>(c.text).minOrderable), c.minOrderable)
            << c.text;
}

TEST(QelMenu, SmallRecordsRoundTripAndDefault) {
    EXPECT_EQ(roundTrip<km::GeneralQelMenuData>(kRichGeneral), kRichGeneral);
    EXPECT_EQ(roundTrip<km::CustomDestination>(kRichDestination), kRichDestination);
    // Languages that are not given come back as empty lists, not as null, and keep their place in
    // the order.
    EXPECT_EQ(roundTrip<km::CustomDestination>(R"({"FR":["Table"]})"),
              R"({"IT":[],"DE":[],"FR":["Table"],"ES":[],"EN":[]})");
    EXPECT_EQ(roundTrip<km::QRText>(kRichQrText), kRichQrText);
    // Absent text settings take a size of 24 and an empty font, with zero for the position and the
    // mask.
    EXPECT_EQ(roundTrip<km::QRText>("{}"), R"({"size":24,"font":"","textX":0,"textY":0,"textMask":0})");
    EXPECT_EQ(roundTrip<km::CustomQRTemplate>(kRichTemplate), kRichTemplate);
    EXPECT_EQ(roundTrip<km::CustomQRCoordinates>(kRichCoordinates), kRichCoordinates);
    EXPECT_EQ(roundTrip<km::AppVersion>(kRichAppVersion), kRichAppVersion);
    // A null version reads as an empty text, the same result as for the absent android key.
    EXPECT_EQ(roundTrip<km::AppVersion>(R"({"ios":null})"), R"({"ios":"","android":""})");
}

// The path in a message joins keys with dots and gives list positions in brackets, counted from
// zero: in ["cassiere",3] the 3 is mandatoryRoles[1]. A value that is wrong at the root, such as
// the list in the last case, has no path in front of its message.
TEST(QelMenu, FailuresNameTheirKeyPath) {
    // Some cases look harmless but must fail. A flag has to be the text "1", not the number 1, and
    // telegramChatID has to be a text even though it looks like a number. The printer mappings may
    // be absent as a whole, but once the object is there its mappings key is required. For an
    // unknown action the message lists the accepted values, so adding an action changes that text.
    km::test::expectReadErrors<QelMenu>({
        {R"({"mandatoryRoles":["cassiere",3]})", "mandatoryRoles[1]: expected text, got number"},
        {R"({"flags":{"dematerialize_bill":1}})", "flags.dematerialize_bill: expected text, got number"},
        {R"({"customDestinations":[{"IT":[true]}]})",
         "customDestinations[0].IT[0]: expected text, got boolean"},
        {R"({"general":{"online":"true"}})", "general.online: expected boolean, got text"},
        {R"({"customQRCoordinates":{"front":{"text":{"size":"24"}}}})",
         "customQRCoordinates.front.text.size: expected number, got text"},
        {R"({"printerMappings":[]})", "printerMappings: expected object, got list"},
        {R"({"printerMappings":{}})", "printerMappings.mappings: required key missing"},
        {R"({"accountSMS":{"password":1234}})", "accountSMS.password: expected text, got number"},
        {R"({"dynamicHomePageSettings":{"buttons":[{"action":{"action":"dance"}}]}})",
         R"(dynamicHomePageSettings.buttons[0].action.action: unknown value, expected one of "none", "askQr", )"
         R"("browsePage", "rewriteUriContext")"},
        {R"({"selfOrdering":{"delayOrder":"2"}})", "selfOrdering.delayOrder: expected number, got text"},
        {R"({"qrExpirationMinutes":"60"})", "qrExpirationMinutes: expected number, got text"},
        {R"({"telegramChatID":-100123})", "telegramChatID: expected text, got number"},
        {"[]", "expected object, got list"},
    });
}

// The texts built as std::string are passed as pointers into constants that live as long as the
// program, so the pointers stay valid after this line.
KM_RECORD_PROPERTY(km::QelMenu, kRichMenu.c_str());
KM_RECORD_PROPERTY(km::GeneralQelMenuData, kRichGeneral);
KM_RECORD_PROPERTY(km::CustomDestination, kRichDestination);
KM_RECORD_PROPERTY(km::QRText, kRichQrText);
KM_RECORD_PROPERTY(km::CustomQRTemplate, kRichTemplate.c_str());
KM_RECORD_PROPERTY(km::CustomQRCoordinates, kRichCoordinates.c_str());
KM_RECORD_PROPERTY(km::AppVersion, kRichAppVersion);
