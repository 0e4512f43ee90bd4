/*
 * Checks the whole configuration document: its defaults, its exact text and key order, its
 * failures and the few rules applied while reading. Configuration is one process-wide object, and
 * fromJson() fills it and returns a reference to it. A successful read starts from the defaults,
 * so nothing of the previous document stays; a failed one leaves the object in force as it was.
 * The tests therefore read a document, then look at the singleton or its written text, and reset
 * it around each test.
 */
#include <gtest/gtest.h>

#include "support/configuration_document.h"
#include "support/json_test_helpers.h"
#include "support/read_errors.h"
#include "support/record_property.h"

#include "foundation/json.h"
#include "model/config/configuration.h"

namespace json = km::json;
using km::Configuration;

namespace {

using km::test::keysOf;

// The fixture's helpers are static because they work on the singleton; the resets keep one test's
// document out of the next.
class ConfigurationDocument : public ::testing::Test {
  protected:
    void SetUp() override { Configuration::resetForTests(); }
    void TearDown() override { Configuration::resetForTests(); }

    // The reference is to the singleton itself, so it shows the contents of a later document once
    // one is read.
    static Configuration& read(const std::string& text) { return Configuration::fromJson(json::parse(text)); }
    static std::string written() { return json::serialize(Configuration::instance().toJson()); }
    // Gives the message of the read failure, for checks on its wording.
    static std::string errorOf(const std::string& text) {
        return km::test::jsonErrorOf([&] { read(text); });
    }
    // The text of one key of the configuration in force.
    static std::string key(const char* name) {
        // at() throws for a name that isn't written, so a misspelled key fails the test instead of
        // comparing against nothing.
        return json::serialize(Configuration::instance().toJson().as_object().at(name));
    }
};

// Built on first use and kept for the rest of the program, so the reference, and the c_str() taken
// from it for the property test, stay valid.
const std::string& richDocument() {
    static const std::string text = km::test::configurationDocument();
    return text;
}

// Every key of a document with only "shop", in order; "qelMenu" is checked on its own.
std::string defaultDocumentText() {
    // The addresses come from the functions that supply the defaults, so this text follows them
    // when they change. The image address is derived: the API address with "/storage" appended.
    const std::string apiUrl = Configuration::defaultApiUrl();
    return std::string(R"({"levelDescriptions":{"-1":"Subito","1":"Prima portata","2":"Seconda portata",)") +
           R"("3":"Terza portata","4":"Quarta portata","5":"Quinta portata","6":"Sesta portata",)" +
           R"("7":"Settima portata","8":"Ottava portata","9":"Nona portata","10":"Decima portata"},)" +
           R"("sellDepartments":[],"printers":[],"terminals":[],"costCenters":[],"payments":[],)" +
           R"("orderPaymentsManually":false,"discounts":[],"orderDiscountsManually":false,"productDiscounts":[],)" +
           R"("moneyAcceptors":[],"voidReasons":null,"_id":null,"groupCode":"INVALID","shopCode":"INVALID",)" +
           R"("resellerCode":null,"shop":{"name":null,"description":null,"address":null,"city":null,)" +
           R"("fiscalCode":null,"vatCode":null,"phone":null,"geolocation":null,"extendedAssistance":null},)" +
           R"("priceComputingDecimalPrecision":4,"currencyDecimalPrecision":2,"entityDecimals":4,)" +
           R"("defaultLanguage":"IT","defaultCurrencySymbol":"EUR","isNegativeVariantQuantityAllowed":true,)" +
           R"("isNegativeSublevelPriceAllowed":false,"printPricesOnOrder":false,"printNullItemsOnBill":false,)" +
           R"("showCoverDialogAtOrderStart":false,"inheritContextStatTags":true,)" +
           R"("printShopDefinitionOnNonFiscalBill":false,"clearCountersOnDailyClosure":true,)" +
           R"("enabledLanguages":["IT"],"nonFiscalBillPrompt":null,"askReasonForVoid":false,)" +
           R"("enableCashRoundingWithFillerAndDiscount":false,"enableCashRoundingHandledByFiscalPrinter":false,)" +
           R"("enableItemSortingOnOrder":false,"enableItemSortingOnBill":false,"dateFormat":"d/M/y",)" +
           R"("timeFormat":"HH:mm","apiUrl":")" + apiUrl + R"(","mqttServer":"","mqttToken":null,)" +
           R"("operatorApiUrl":")" + Configuration::defaultOperatorApiUrl() + R"(","imagesApiUrl":")" +
           apiUrl + R"(/storage","cdnBase":")" + Configuration::defaultCdnBase() +
           R"(","logoPrimaryColor":null,"storage":{"backend":"gluster"},"dashboardUrl":")" +
           Configuration::defaultDashboardUrl() +
           R"(","splitBillDescription":"PASTO CONVENZIONATO","printOrderMode":"all","ticketOverflowMode":"deny",)" +
           R"("summaryPrintMode":"single","summaryExcludedPrinters":null,)" +
           R"("summaryPrintItemsInSummaryWhenWithOtherItems":false,"jwt":null,"staleTableThreshold":15,)" +
           R"("tableCompactionMinOrders":10,"tableCompactionMinDays":14,"printBillWaitTimeout":30,)" +
           R"("printConnectionTimeout":5,"fatturaElettronicaConfig":null,"barAllowedPayments":null,)" +
           R"("barAllowedDiscounts":null,"joinedPrinters":null,"syncRetry":3,"logoImg":"","infoImg":"",)" +
           R"("printLogoImg":"","enableLogging":false,"bufferedLogging":false,"loggingServer":null,)" +
           R"("windowsWorkDirectory":"auto","daysToKeepData":30,"featureLevel":0,"softwareVersion":null,)" +
           R"("acceptTakeAwayAndDeliveryOrderAskingAddressAtEnd":false,"orderManagement":null,)" +
           R"("reservationService":null,"qelMenu":"checked apart","apiConnectors":null,"saleTargets":null,)" +
           R"("welcomeTicket":null,"reservationConfigSection":null,"notificationChannels":null,)" +
           R"("weightScaleDevices":null,"doNotConsiderComposedItemInJoinedRulesEvaluation":false,)" +
           R"("doNotNotifyKitchenMonitorsOnBill":false,"favoriteCustomersIds":null,)" +
           R"("fidelityCardConfigSection":null,"discountCodeConfigSection":null,"stockConfigSection":null,)" +
           R"("signageConfig":null,"ticketFillerDescription":"PAREGGIATORE TICKET","ticketFillerSellDepartment":1,)" +
           R"("tableUnlockCodeDuration":60,"tableLockDefaultDuration":10,"robotLockDefaultDuration":10,)" +
           R"("midnightDailyClosureMinutesSinceMidnight":null,"dynamicBarcodesPatterns":null,)" +
           R"("scratchCardConfig":null,"dailyTotalPrintingAutomations":null,"enableKitchenMonitorMappings":false,)" +
           R"("printerMappingsScenarios":null,"tableColorIsPermanent":false,"tableWarningMinutes":30,)" +
           R"("tableCriticalMinutes":60,"tableStatePaletteName":"Corvane","liveTableStatusEnabled":false,)" +
           R"("liveRoomTotalsEnabled":false,"workingStatusEnabled":false,"resetProductAvailabilityEveryDay":false,)" +
           R"("pviIsFromGroup":false,"handleVATFreeWithDifferentBill":false,"tipsEnabled":false,)" +
           R"("tipSellDepartmentId":1,"tipPresets":[],"robotConfigurations":null,"delayNonFiscalBillSync":false,)" +
           R"("disableOrderBlocks":false,"keepLastOrderMenu":false,"adminProtected":false,"enableTableRanks":false,)" +
           R"("disableIncrementalSync":false,"disableSyncDownloadPendingGuard":false,)" +
           R"("doNotPrintOnlyExemptBill":false,"forceExemptBillsAsFiscal":false,"disableTableOverflowCheck":false,)" +
           R"("groupingTags":null,"asteriskPBXConfig":null,"setupNotes":null,"dbServer":null,)" +
           R"("statisticExportStatSpecs":null,"withdrawalReasons":null,"depositReasons":null,)" +
           R"("requireFondoCassa":false,"logsToRetain":null,"maskingSellDepartmentId":null,)" +
           R"("useDirectSellScreenForBar":false,"fallbackLanguage":"IT","syncMode":"auto"})";
}

}  // namespace

TEST_F(ConfigurationDocument, DocumentWithOnlyTheShopTakesEveryDefault) {
    Configuration& c = read(R"({"shop":{}})");
    // Reading fills the existing object; it doesn't put another in its place.
    EXPECT_EQ(&c, &Configuration::instance());
    boost::json::value out = c.toJson();
    // The menu is compared with a default-built one, then replaced by the marker that the expected
    // text holds. Assigning to an existing key keeps its position, so the order of the keys is
    // still checked.
    EXPECT_EQ(json::serialize(out.as_object().at("qelMenu")), json::serialize(km::QelMenu().toJson()));
    out.as_object()["qelMenu"] = "checked apart";
    EXPECT_EQ(json::serialize(out), defaultDocumentText());

    // The eleven course names, level -1 first, in a map of this configuration's own.
    ASSERT_EQ(c.levelDescriptions.size(), 11u);
    EXPECT_EQ(c.levelDescriptions.begin()->first, -1);
    // Changing a course name here must not reach the shared defaults, or later configurations
    // would start with "Antipasti" at level 1.
    c.levelDescriptions.set(1, "Antipasti");
    EXPECT_EQ(*Configuration::defaultLevelDescriptions().get(1), "Prima portata");
    // A document without departments gives an empty list, not the four that a fresh configuration
    // starts with.
    EXPECT_TRUE(c.sellDepartments.empty());
}

TEST_F(ConfigurationDocument, FreshConfigurationWritesEveryKeyInOrder) {
    // No document has been read yet, so this is the state right after the reset.
    const boost::json::value out = Configuration::instance().toJson();
    std::vector<std::string> expected;
    // Only the key names are used here; the texts paired with them are ignored.
    for (const auto& [name, text] : km::test::configurationDocumentEntries({})) expected.push_back(name);
    // A fixed count, so that a key lost from both the expected list and the output is still
    // noticed.
    ASSERT_EQ(expected.size(), 140u);
    EXPECT_EQ(keysOf(out), expected);

    // Before the first document: the "Horeca" departments, an empty shop and no online menu.
    EXPECT_EQ(key("qelMenu"), "null");
    EXPECT_EQ(key("storage"), R"({"backend":"gluster"})");
    EXPECT_EQ(key("shop"), json::serialize(km::ShopDefinition{}.toJson()));
    std::vector<std::string> departments;
    // Joins id and description, so one comparison covers the order, the ids and the texts.
    for (const auto& d : Configuration::instance().sellDepartments)
        departments.push_back(std::to_string(d.id) + " " + d.description);
    EXPECT_EQ(departments, (std::vector<std::string>{"1 IVA 10%", "2 IVA 22%", "3 IVA 4%", "4 IVA 5%"}));
    // Every other key writes what a document with only the shop gives.
    Configuration::instance().sellDepartments.clear();
    // Together with the cleared departments this evens out the two differences from a document
    // holding only the shop: no departments and a default menu.
    Configuration::instance().qelMenu.emplace();
    // Taken before the read, which overwrites the same object.
    const std::string fresh = written();
    read(R"({"shop":{}})");
    EXPECT_EQ(fresh, written());
}

TEST_F(ConfigurationDocument, RichDocumentRoundTripsExactly) {
    read(richDocument());
    // Compares the whole text, so a key that is dropped, moved or written in another format fails
    // here; the checks below then look at single fields.
    EXPECT_EQ(written(), richDocument());
    const Configuration& c = Configuration::instance();
    EXPECT_EQ(c.shopCode, "SHOP42");
    EXPECT_EQ(c.entityDecimals, 3);
    EXPECT_EQ(c.id, "65f0c2a1e4d3b2c1a09f8e77");
    EXPECT_EQ(c.printers.size(), 4u);
    EXPECT_EQ(c.terminals.size(), 2u);
    EXPECT_EQ(c.payments.size(), 3u);
    // Both optionals must be filled before the next line goes through them.
    ASSERT_TRUE(c.qelMenu && c.qelMenu->dynamicHomePageSettings);
    EXPECT_EQ(c.qelMenu->dynamicHomePageSettings->buttons.size(), 1u);
    EXPECT_EQ(c.favoriteCustomersIds, (std::vector<std::string>{"cust-1", "cust-2"}));
    // The notes are free-form JSON and keep their mixed content, here a list with an integer, a
    // fraction and a text.
    EXPECT_EQ(json::serialize(*c.setupNotes), R"({"note":"installato","passi":[1,2.5,"tre"],"ok":true})");
}

TEST_F(ConfigurationDocument, EachDocumentStartsFromTheDefaults) {
    // Fills many fields first, so that anything left over from this document would show after the
    // second read.
    read(richDocument());
    // The second document lacks what the first carried, or holds it as null.
    read(
        R"({"shop":{"name":"Altro"},"jwt":null,"levelDescriptions":null,"qelMenu":null,"entityDecimals":null})");
    const Configuration& c = Configuration::instance();
    // The key is missing from the second document, so "SHOP42" gives way to the default.
    EXPECT_EQ(c.shopCode, "INVALID");
    EXPECT_FALSE(c.jwt);
    EXPECT_FALSE(c.favoriteCustomersIds);
    EXPECT_TRUE(c.printers.empty());
    EXPECT_TRUE(c.sellDepartments.empty());
    // The first document set 3 and the second holds null: null means the default of 4, not the
    // earlier value.
    EXPECT_EQ(c.entityDecimals, 4);
    EXPECT_EQ(c.levelDescriptions.size(), 11u);
    // A null menu in a document is read as a default menu, whereas a configuration that has read
    // no document has none.
    EXPECT_EQ(key("qelMenu"), json::serialize(km::QelMenu().toJson()));
    EXPECT_EQ(c.shop.name, "Altro");
    EXPECT_EQ(c.storage.backend, "gluster");
}

TEST_F(ConfigurationDocument, AFailingDocumentLeavesTheConfigurationInForce) {
    // The reference is kept to check that a failed read doesn't replace the object either.
    Configuration& before = read(richDocument());
    // Failures early, midway and in the last key of the document.
    for (const char* failing : {R"({"shop":{},"shopCode":"NUOVO","levelDescriptions":{"uno":"Antipasti"}})",
                                R"({"shop":{},"shopCode":"NUOVO","jwt":"nuovo","syncMode":1})",
                                R"({"shopCode":"NUOVO","jwt":"nuovo"})"}) {
        // Each document carries the shop code "NUOVO", so a read that stored its fields one by one
        // before failing would show up in the written text. The last one fails for want of "shop".
        EXPECT_THROW(read(failing), km::JsonError) << failing;
        EXPECT_EQ(&before, &Configuration::instance());
        EXPECT_EQ(written(), richDocument()) << failing;
    }
    // Not an object at all.
    EXPECT_EQ(errorOf("[]"), "expected object, got list");
    // A failure at the top level, which has no key path to report, changes nothing either.
    EXPECT_EQ(written(), richDocument());
}

TEST_F(ConfigurationDocument, WrongTypesFailByKeyPathWithoutValues) {
    // Messages give the path and the two types but not the value found: the text "segreto" put
    // under mqttToken appears in none of them. List positions count from 0, and paths go down
    // through nested objects, as in printers[0].type. For "shop", null counts as missing, while a
    // list is a wrong type.
    km::test::expectReadErrors<Configuration>({
        {"{}", "shop: required key missing"},
        {R"({"shop":null})", "shop: required key missing"},
        {R"({"shop":[]})", "shop: expected object, got list"},
        {R"({"shop":{},"priceComputingDecimalPrecision":"4"})",
         "priceComputingDecimalPrecision: expected number, got text"},
        {R"({"shop":{},"levelDescriptions":{"2":"Primi","x":"Secondi"}})",
         "levelDescriptions.x: expected integer key"},
        {R"({"shop":{},"levelDescriptions":{"2":3}})", "levelDescriptions.2: expected text, got number"},
        {R"({"shop":{},"levelDescriptions":["Subito"]})", "levelDescriptions: expected object, got list"},
        {R"({"shop":{},"enabledLanguages":["IT",7]})", "enabledLanguages[1]: expected text, got number"},
        {R"({"shop":{},"printers":{}})", "printers: expected list, got object"},
        {R"({"shop":{},"payments":["cash"]})", "payments[0]: expected object, got text"},
        {R"({"shop":{},"printers":[{"name":"Cucina"}]})", "printers[0].type: required key missing"},
        {R"({"shop":{},"jwt":12345})", "jwt: expected text, got number"},
        {R"({"shop":{},"mqttToken":["segreto"]})", "mqttToken: expected text, got list"},
        {R"({"shop":{},"asteriskPBXConfig":{"password":42}})",
         "asteriskPBXConfig.password: expected text, got number"},
        {R"({"shop":{},"apiConnectors":[{"name":"Zesto","apiKey":false}]})",
         "apiConnectors[0].apiKey: expected text, got boolean"},
        {R"({"shop":{},"qelMenu":{"dynamicHomePageSettings":{"buttons":[{"action":{}}]}}})",
         "qelMenu.dynamicHomePageSettings.buttons[0].action.action: required key missing"},
        {R"({"shop":{},"storage":"gluster"})", "storage: expected object, got text"},
        {R"({"shop":{},"enableLogging":"true"})", "enableLogging: expected boolean, got text"},
    });
}

TEST_F(ConfigurationDocument, IntegersAreCutTowardZero) {
    read(
        R"({"shop":{},"priceComputingDecimalPrecision":3.9,"tableWarningMinutes":-12.7,"logsToRetain":2.5})");
    // Negative numbers show the direction: -12.7 becomes -12, where rounding down would give -13.
    // The optional logsToRetain is cut in the same way.
    EXPECT_EQ(Configuration::instance().priceComputingDecimalPrecision, 3);
    EXPECT_EQ(Configuration::instance().tableWarningMinutes, -12);
    EXPECT_EQ(Configuration::instance().logsToRetain, 2);
}

TEST_F(ConfigurationDocument, CourseNamesAreOnlyTheLevelsGiven) {
    struct Case {
        const char* levels;
        const char* written;
    };
    // The given levels replace the defaults as a whole and stay in document order, so 10 is
    // written before -1. Keys are compared as numbers: "02" names level 2 and is written as "2".
    // An empty object gives no levels at all.
    const Case cases[] = {
        {R"({"2":"Primi"})", R"({"2":"Primi"})"},
        {R"({"10":"Dolci","-1":"Subito"})", R"({"10":"Dolci","-1":"Subito"})"},
        // A later key naming the same level replaces the earlier one in its place.
        {R"({"2":"Primi","3":"Secondi","02":"Paste"})", R"({"2":"Paste","3":"Secondi"})"},
        {"{}", "{}"},
    };
    for (const auto& c : cases) {
        read(std::string(R"({"shop":{},"levelDescriptions":)") + c.levels + "}");
        EXPECT_EQ(key("levelDescriptions"), c.written) << c.levels;
    }
    // Null, unlike an empty object, brings back the default course names.
    EXPECT_EQ(Configuration::levelDescriptionsFromJson(nullptr), Configuration::defaultLevelDescriptions());
}

TEST_F(ConfigurationDocument, CashPaymentsFollowTheRoundingSetting) {
    // The five payments cover cash without flags, a missing type, a type in other case, a card,
    // and cash that already carries the flag.
    const std::string payments =
        R"("payments":[{"id":"p1","type":"cash","name":"Contanti"},{"id":"p2","name":"Senza tipo"},)"
        R"({"id":"p3","type":"Cash","name":"Maiuscolo","flags":{"round_5_cents":"1"}},)"
        R"({"id":"p4","type":"card","name":"Carta","flags":{"round_5_cents":"1"}},)"
        R"({"id":"p5","type":"cash","name":"Contanti 2","flags":{"round_5_cents":"0"}}])";
    struct Case {
        const char* enabled;
        const char* cash;
    };
    // The flag is "1" when the setting is on and "0" otherwise; a null setting counts as off.
    for (const Case c : {Case{"true", "1"}, Case{"false", "0"}, Case{"null", "0"}}) {
        read(std::string(R"({"shop":{},"enableCashRoundingWithFillerAndDiscount":)") + c.enabled + "," +
             payments + "}");
        std::vector<std::string> flags;
        // The first two payments come without flags, so this dereference relies on the read having
        // added the map and the entry to them. With the setting off, p3 and p4 keep their own "1",
        // while p5 goes from "0" to "1" with it on.
        for (const auto& p : Configuration::instance().payments)
            flags.push_back(p.type + "=" + p.flags->get("round_5_cents")->c_str());
        // Only the payments whose type is exactly "cash" (an absent type reads as "cash") change.
        EXPECT_EQ(flags,
                  (std::vector<std::string>{"cash=" + std::string(c.cash), "cash=" + std::string(c.cash),
                                            "Cash=1", "card=1", "cash=" + std::string(c.cash)}))
            << c.enabled;
    }
}

// An id has to be unique to be found here, unlike in the SellDepartments table, where the later of
// two departments with one id wins.
TEST_F(ConfigurationDocument, SellDepartmentById) {
    read(
        R"({"shop":{},"sellDepartments":[)"
        R"({"id":1,"description":"IVA 10%","isVatFree":false,"vatRate":"10","createdAt":"2024-01-01T00:00:00.000Z"},)"
        R"({"id":2,"description":"IVA 22%","isVatFree":false,"vatRate":"22","createdAt":"2024-01-01T00:00:00.000Z"},)"
        R"({"id":2,"description":"IVA 22% bis","isVatFree":false,"vatRate":"22","createdAt":"2024-01-01T00:00:00.000Z"}]})");
    const Configuration& c = Configuration::instance();
    // Must hold before the result is dereferenced on the next line.
    ASSERT_TRUE(c.sellDepartmentById(1));
    EXPECT_EQ(c.sellDepartmentById(1)->description, "IVA 10%");
    EXPECT_FALSE(c.sellDepartmentById(2));  // two departments share the id
    EXPECT_FALSE(c.sellDepartmentById(3));
}

TEST_F(ConfigurationDocument, FavoriteCustomersCanBeReplacedInPlace) {
    read(richDocument());
    // Fields are assigned directly, and toJson() writes their current values, so the change shows
    // without another read; the other fields stay as they were.
    Configuration::instance().favoriteCustomersIds = std::vector<std::string>{"cust-9"};
    EXPECT_EQ(key("favoriteCustomersIds"), R"(["cust-9"])");
    EXPECT_EQ(Configuration::instance().shopCode, "SHOP42");
}

namespace {

// The configuration read from a document and written back, as a record for the property test; the
// configuration is put back to its defaults afterwards, whether the read succeeded or not.
struct ConfigurationRead {
    // The finished JSON, held apart from the singleton, so it survives the reset.
    boost::json::value written;
    static ConfigurationRead fromJson(const boost::json::value& v) {
        // The destructor runs after the return value has been built, so toJson() still sees the
        // document just read. It also runs when fromJson() throws, as a failing document makes it
        // do.
        struct Reset {
            ~Reset() { Configuration::resetForTests(); }
        } reset;
        return {Configuration::fromJson(v).toJson()};
    }
    // Gives back the stored text tree without consulting the singleton, which is at its defaults
    // again by now.
    boost::json::value toJson() const { return written; }
};

}  // namespace

KM_RECORD_PROPERTY(ConfigurationRead, richDocument().c_str());
