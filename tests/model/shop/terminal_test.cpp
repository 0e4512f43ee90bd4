/*
 * Checks the terminal record and the process-wide current terminal. The first part compares whole
 * texts to pin the JSON form, the rebuilding of the flag map, the department limits, copies and
 * read errors. The second part uses a fixture with its own preferences folder, because setting the
 * current terminal also stores one flag as a preference. The current terminal, the device serial
 * and the preferences are shared state, so that fixture resets them before and after each test.
 */
#include "model/shop/terminal.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <boost/json/object.hpp>

#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/device_serial.h"
#include "foundation/json.h"
#include "foundation/shared_preferences_helper.h"

namespace json = km::json;
using km::Terminal;
using km::TerminalType;

using km::test::readAs;

namespace {

// The flag map of a terminal without stored flags: the hundred flags in list order.
const std::string kDefaultFlags =
    // general
    R"({"f38":"0","alphabetic_sorting_of_tables_in_lists":"0","show_table_filter_widget":"0",)"
    R"("restrict_eye_button":"0","bar_lock":"0","money_calc_in_cents":"0","f27":"0","f28":"0",)"
    R"("show_all_rooms_scrollable":"0","invert_drawers_positions":"0","enable_virtual_tables":"0","f2":"0",)"
    R"("f4":"0","f8":"Dichiarato",)"
    // order
    R"("f42":"0","f9":"0","f11":"0","f12":"0","menu_lock":"0","confirm_exit":"1","show_block_sent_time":"0",)"
    R"("auto_course_go_minutes":"0","confirm_on_send":"0","f30":"0","cant_park_orders":"0",)"
    R"("confirm_on_park":"0","cant_send_orders_without_printing_them":"0",)"
    R"("delay_kitchen_monitor_printing":"0","print_km_update_in_talloon":"0",)"
    R"("restrict_barcode_lookup_to_menu":"1","f3":"1",)"
    // bill
    R"("confirm_exit_bill":"1","highlight_split_products":"0","cashback_on_bills":"0",)"
    R"("bills_printed_here_cannot_be_cashed_back":"1","open_drawer_on_preview_bill":"0",)"
    R"("open_drawer_on_doc_comm":"0","open_drawer_on_fattura":"0","zero_price_bill_warning":"0",)"
    R"("no_cover_supplied_warning":"0","f22":"0","f23":"0","dematerialize_bill":"0","f6":"0","f13":"0",)"
    R"("always_print_dematerialized_bill":"0","hide_confirm_on_change_from_device":"0",)"
    R"("print_preview_on_fiscal_bill":"0","doc_comm_hotel_mode":"0","lookup_descriptions":"0","f1":"0",)"
    R"("f40":"ask",)"
    R"("disable_bis":"0",)"
    // closure
    R"("ask_for_fiscal_closure":"0","skip_fiscal_closure_despite_choice":"0","f29":"0",)"
    R"("disable_jwt_refresh":"0","x_report_on_close_by_cost_center_id":"0",)"
    R"("intermediate_report_by_cost_center_id":"0","check_last_fiscal_operation_date":"0","f41":"0",)"
    R"("print_nt_on_dt":"1","print_ppdt_on_dt":"1","print_up_on_dt":"1","print_dpt_on_dt":"1",)"
    R"("print_tpt_on_dt":"1","print_tbsd_on_dt":"0","print_tr_on_dt":"0","print_cm_on_dt":"0","f20":"0",)"
    // the short runs
    R"("waiter_grid_layout":"0","waiter_paging":"0","voice_order_and_search":"0",)"
    R"("payment_choice_is_mandatory":"0","enable_items_not_available_handling":"0",)"
    R"("enable_cacca":"0","cacca_area_code":"1","cacca_default_persons":"1","cacca_default_duration":"1",)"
    R"("f7":"0","f15":"0","f10":"0","f14":"0","f16":"0","f17":"0","f18":"1","f19":"0","f21":"0","f43":"0",)"
    R"("f24":"0","f25":"0","f26":"0","f34":"0","f31":"0","f35":"0","f36":"0","f37":"0","f39":"0","f32":"0",)"
    R"("f33":"0"})";

// The default flag map with some values replaced; keys it does not hold come at the end.
std::string flagsWith(std::initializer_list<std::pair<const char*, const char*>> changes) {
    // Assigning to a key that exists keeps its place in a Boost.JSON object, so the expected text
    // stays in list order. With {"f38","1"} only the first value changes, whereas "ekk" is
    // appended behind "f33".
    boost::json::value flags = json::parse(kDefaultFlags);
    for (const auto& [key, value] : changes) flags.as_object()[key] = value;
    return json::serialize(flags);
}

// Built at start-up by calling flagsWith, which reads kDefaultFlags, so this constant has to stay
// below that one. Besides changed defaults it holds "ekk", which is not among the hundred listed
// flags, and sellDepartmentLimits, which is written only when present.
const std::string kRichTerminal =
    R"({"sn":"A1B2C3","type":"KitchenMonitor","description":"Monitor cucina","menuIDS":["m1","m2"],)"
    R"("cashId":3,"isServer":true,"canDoOnlyFiscalClosure":true,"needsLoginWithPin":true,)"
    R"("loginWithoutPinIfPinIsEmpty":true,)"
    R"("displaySpec":{"type":"vfd","device":"COM3","baudRate":"19200","mediaUrl":"http://10.0.0.3/media"},)"
    R"("whoCallsMeEnabled":true,"whoCallsMeTerminalTarget":"T2","whoCallsMeBoundPBXExtension":"204",)"
    R"("drawerPrinter":"Cassa","weightScaleDevice":"bilancia","autoLogoutTimeout":90,)"
    R"("counterFunctionsMapping":{"F1":"sconto","F2":"storno"},)"
    R"("kitchenMonitor":{"virtualPrinterName":"KM1,KM2","emergencyPrinterName":"Cucina",)"
    R"("workFlow":"chinese","startStopEnabled":true,"startStopTimerEnabled":true},)"
    R"("deliveredEnabled":true,)"
    R"("printerMappings":{"mappings":[{"fromPrinter":"Cucina","toPrinter":"Bar"}]},)"
    R"("barModePrinterMappings":{"mappings":[{"fromPrinter":"Bar","toPrinter":"Cassa"}]},)"
    R"("forcedPayments":["cash"],"template":false,)"
    R"("totemMode":{"askTableNumber":true,"payAtCash":false,"payHere":true,"showDailyClosure":false,)"
    R"("printerNames":["T1"],"inactivityTimeout":45},)"
    R"("forcedRoomIDS":["r1"],"restrictedOperatorIDS":["o1","o2"],"flags":)" +
    flagsWith({{"f38", "1"},
               {"f8", "Alfabetico"},
               {"confirm_exit", "0"},
               {"f15", "1"},
               {"f24", "1"},
               {"cacca_area_code", "7"},
               {"ekk", "k1"}}) +
    R"(,"statTags":["sala"],"welcomeURL":"https://example.it/benvenuto","pin":"9753","stockWarehouse":"W1",)"
    R"("allowedWorkingStatusPrinters":["KM1"],"sellDepartmentLimits":{"3":"12.5","7":"4"}})";

std::string write(const Terminal& t) {
    return json::serialize(t.toJson());
}
// Takes the flags from the written record, so the tests compare their order as well as their
// values.
std::string flagsOf(const Terminal& t) {
    return json::serialize(t.toJson().as_object().at("flags"));
}

}  // namespace

// The copy is compared by its text too, since a field left out of copy() would otherwise go
// unnoticed.
TEST(Terminal, RichRecordRoundTripsExactly) {
    EXPECT_EQ(write(readAs<Terminal>(kRichTerminal)), kRichTerminal);

    const Terminal t = readAs<Terminal>(kRichTerminal);
    EXPECT_EQ(t.type, TerminalType::KitchenMonitor);
    EXPECT_EQ(t.kitchenMonitor->workFlow, km::KitchenWorkFlow::chinese);
    EXPECT_TRUE(t.checkBoolFlag("f15"));
    EXPECT_EQ(t.flags->size(), 101u);  // the hundred and "ekk"
    EXPECT_EQ(write(t.copy()), kRichTerminal);
}

// An empty object is a valid terminal: no key is required. Most gaps are written as null, but the
// cash id becomes 1, the switches become false and the flag map is filled with its defaults.
TEST(Terminal, EmptyObjectTakesTheDefaults) {
    const Terminal t = readAs<Terminal>("{}");
    EXPECT_EQ(
        write(t),
        R"({"sn":null,"type":null,"description":null,"menuIDS":null,"cashId":1,"isServer":false,)"
        R"("canDoOnlyFiscalClosure":false,"needsLoginWithPin":false,"loginWithoutPinIfPinIsEmpty":false,)"
        R"("displaySpec":null,"whoCallsMeEnabled":false,"whoCallsMeTerminalTarget":null,)"
        R"("whoCallsMeBoundPBXExtension":null,"drawerPrinter":null,"weightScaleDevice":null,)"
        R"("autoLogoutTimeout":null,"counterFunctionsMapping":null,"kitchenMonitor":null,)"
        R"("deliveredEnabled":false,"printerMappings":null,"barModePrinterMappings":null,)"
        R"("forcedPayments":null,"template":null,"totemMode":null,"forcedRoomIDS":null,)"
        R"("restrictedOperatorIDS":null,"flags":)" +
            kDefaultFlags +
            R"(,"statTags":null,"welcomeURL":null,"pin":null,"stockWarehouse":null,)"
            R"("allowedWorkingStatusPrinters":null})");
    // The 32 keys do not include sellDepartmentLimits, which is left out when there is no value
    // for it.
    EXPECT_EQ(t.toJson().as_object().size(), 32u);
    EXPECT_EQ(t.flags->size(), 100u);
    // The number of listed flags must agree with the size of a rebuilt map; a flag added to the
    // list also has to be added to kDefaultFlags, in the same place.
    EXPECT_EQ(Terminal::flagSpec().size(), 100u);
    // null is absent; a terminal built in code is the same.
    EXPECT_EQ(write(readAs<Terminal>(R"({"cashId":null,"flags":null,"sellDepartmentLimits":null})")),
              write(t));
    EXPECT_EQ(write(Terminal()), write(t));
}

// The flag map is not taken as stored. It is built anew from the flag list, each flag taking its
// stored value or else its default, so the result has the same order whatever the order of the
// input.
TEST(Terminal, FlagsAreRebuiltWithTheMigrationFromF1ToF38) {
    struct Case {
        const char* stored;
        std::string expected;
    };
    // In the first case "f38" has no stored value and takes the "1" of "f1". In the second a
    // stored "0" for "f38" stands, although "f1" is "1". Values are not checked: "x" for "f3" is
    // kept as it is.
    const Case cases[] = {
        // The old key gives its value to the new one, and stays: the list names it too.
        {R"({"f1":"1"})", flagsWith({{"f38", "1"}, {"f1", "1"}})},
        // A stored new key wins over the old one.
        {R"({"f1":"1","f38":"0"})", flagsWith({{"f1", "1"}})},
        {R"({"f38":"1"})", flagsWith({{"f38", "1"}})},
        // Stored values win over defaults, unknown keys go, "ekk" stays at the end.
        {R"({"confirm_exit":"0","f8":"Creazione","unknown":"1","ekk":"e","f3":"x"})",
         flagsWith({{"f8", "Creazione"}, {"confirm_exit", "0"}, {"f3", "x"}, {"ekk", "e"}})},
        {R"({})", kDefaultFlags},
    };
    for (const auto& c : cases) {
        // First path: the flags arrive as part of a JSON record.
        EXPECT_EQ(flagsOf(readAs<Terminal>(std::string(R"({"flags":)") + c.stored + "}")), c.expected)
            << c.stored;
        // The constructor rebuilds what it is given in the same way.
        km::StringMap stored;
        // Second path: the same pairs are put into a map by hand and given to the constructor.
        // Both paths must give the same text, so a change to the rebuilding has to reach both.
        const boost::json::value parsed = json::parse(c.stored);
        for (const auto& kv : parsed.as_object())
            stored.set(std::string(kv.key()), std::string(kv.value().as_string()));
        EXPECT_EQ(flagsOf(Terminal(stored)), c.expected) << c.stored;
    }
    // No map at all gives the same defaults as an empty one.
    EXPECT_EQ(flagsOf(Terminal(std::nullopt)), kDefaultFlags);
    // Only "1" is on.
    const Terminal t = readAs<Terminal>(R"({"flags":{"f15":"true","f24":"1","f7":" 1"}})");
    // The stored text is compared exactly, without trimming or reading words: "true" and " 1" both
    // count as off.
    EXPECT_FALSE(t.checkBoolFlag("f15"));
    EXPECT_TRUE(t.checkBoolFlag("f24"));
    EXPECT_FALSE(t.checkBoolFlag("f7"));
}

TEST(Terminal, TypesAndNumbers) {
    // Each name is tried in both directions, from JSON text to the type and back to the name. The
    // second text form puts "TerminalType." in front, so the two forms cannot stand in for each
    // other.
    const std::pair<const char*, TerminalType> types[] = {
        {"POS", TerminalType::POS},
        {"HandHeld", TerminalType::HandHeld},
        {"Reservation", TerminalType::Reservation},
        {"Totem", TerminalType::Totem},
        {"KitchenMonitor", TerminalType::KitchenMonitor},
        {"QELMenuUserDevice", TerminalType::QELMenuUserDevice},
    };
    for (const auto& [name, type] : types) {
        EXPECT_EQ(readAs<Terminal>(std::string(R"({"type":")") + name + "\"}").type, type) << name;
        EXPECT_EQ(km::terminalTypeName(type), name);
        EXPECT_EQ(km::terminalTypeText(type), std::string("TerminalType.") + name);
    }
    // Fractions are cut off towards zero, also below it: 2.9 gives 2, and -30.5 gives -30, not
    // -31.
    const Terminal t = readAs<Terminal>(R"({"cashId":2.9,"autoLogoutTimeout":-30.5})");
    EXPECT_EQ(t.cashId, 2);
    EXPECT_EQ(t.autoLogoutTimeout, -30);
}

TEST(Terminal, SellDepartmentLimitsHaveIntegerKeysAndDecimalValues) {
    // Values may come as text or as numbers and are written as text without trailing zeros:
    // "12.50" gives "12.5", the number 4 gives "4" and "1e2" gives "100". Keys are whole numbers,
    // negative ones included, and keep their order of arrival, so "-2" stays behind "7".
    const Terminal t = readAs<Terminal>(R"({"sellDepartmentLimits":{"3":"12.50","7":4,"-2":1.5,"9":"1e2"}})");
    // Stops the test here if no map was read, because the lines below use it without a check.
    ASSERT_TRUE(t.sellDepartmentLimits);
    EXPECT_EQ(t.sellDepartmentLimits->size(), 4u);
    EXPECT_EQ(t.sellDepartmentLimits->get(3)->toString(), "12.5");
    EXPECT_EQ(json::serialize(t.toJson().as_object().at("sellDepartmentLimits")),
              R"({"3":"12.5","7":"4","-2":"1.5","9":"100"})");
    // The key comes last in the writer's order.
    EXPECT_TRUE(write(t).ends_with(R"("sellDepartmentLimits":{"3":"12.5","7":"4","-2":"1.5","9":"100"}})"));

    // Left out only when absent: an empty map is written.
    EXPECT_TRUE(write(readAs<Terminal>(R"({"sellDepartmentLimits":{}})"))
                    .ends_with(R"(,"sellDepartmentLimits":{}})"));

    // The two helpers keep null and an empty map apart: null gives no map, {} gives a map without
    // entries. Turning no map back into JSON gives null; it is the record's writer that leaves the
    // key out.
    EXPECT_FALSE(Terminal::sellDepartmentLimitsFromJson(json::parse("null")).has_value());
    EXPECT_TRUE(Terminal::sellDepartmentLimitsFromJson(json::parse("{}"))->empty());
    EXPECT_EQ(json::serialize(Terminal::sellDepartmentLimitsToJson(std::nullopt)), "null");
    EXPECT_EQ(json::serialize(Terminal::sellDepartmentLimitsToJson(
                  Terminal::sellDepartmentLimitsFromJson(json::parse(R"({"1":"0.50"})")))),
              R"({"1":"0.5"})");
}

TEST(Terminal, ReadFailuresNameTheKey) {
    // Type names are matched with their capitals, so "kitchenMonitor" fails like an unknown name,
    // and the message lists the accepted ones. Values are not converted between kinds: 1 is no
    // boolean and "1" is no number. Limits are the exception, taking text or numbers, but not a
    // decimal comma or an empty text. An error in the outermost value has no path in front, as the
    // last case shows.
    km::test::expectReadErrors<km::Terminal>({
        {R"({"type":"Kiosk"})", R"(type: unknown value, expected one of "POS", "HandHeld", "Reservation", )"
                                R"("Totem", "KitchenMonitor", "QELMenuUserDevice")"},
        {R"({"type":"kitchenMonitor"})", R"(type: unknown value, expected one of "POS", "HandHeld", )"
                                         R"("Reservation", "Totem", "KitchenMonitor", "QELMenuUserDevice")"},
        {R"({"description":5})", "description: expected text, got number"},
        {R"({"cashId":"1"})", "cashId: expected number, got text"},
        {R"({"isServer":1})", "isServer: expected boolean, got number"},
        {R"({"template":"false"})", "template: expected boolean, got text"},
        {R"({"menuIDS":["m1",2]})", "menuIDS[1]: expected text, got number"},
        {R"({"counterFunctionsMapping":{"F1":1}})", "counterFunctionsMapping.F1: expected text, got number"},
        {R"({"flags":{"f24":1}})", "flags.f24: expected text, got number"},
        {R"({"flags":[]})", "flags: expected object, got list"},
        {R"({"kitchenMonitor":{"workFlow":"Chinese"}})",
         R"(kitchenMonitor.workFlow: unknown value, expected one of "chinese", "italian")"},
        {R"({"displaySpec":{"type":"vfd"}})", "displaySpec.device: required key missing"},
        {R"({"totemMode":"x"})", "totemMode: expected object, got text"},
        {R"({"printerMappings":{}})", "printerMappings.mappings: required key missing"},
        {R"({"sellDepartmentLimits":{"x":"1"}})", "sellDepartmentLimits.x: expected integer key"},
        {R"({"sellDepartmentLimits":{"3":"12,50"}})", "sellDepartmentLimits.3: expected decimal text"},
        {R"({"sellDepartmentLimits":{"3":true}})", "sellDepartmentLimits.3: expected decimal text"},
        {R"({"sellDepartmentLimits":{"3":""}})", "sellDepartmentLimits.3: expected decimal text"},
        {R"({"sellDepartmentLimits":[]})", "sellDepartmentLimits: expected object, got list"},
        {"[]", "expected object, got list"},
    });
}

// The serial is the key in the store. Without one the key is the text "null", so two terminals
// lacking a serial would share the same key.
TEST(Terminal, StoreIdentityIsTheSerial) {
    EXPECT_EQ(readAs<Terminal>("{}").key(), "null");
    EXPECT_EQ(readAs<Terminal>("{}").storeName(), "terminals");
    EXPECT_EQ(readAs<Terminal>(R"({"sn":"A1B2C3"})").storeKey(), "terminals/A1B2C3");
}

// One part of each kind is changed in the copy: nested objects, lists inside them, plain lists and
// both sorts of map. The source is then compared as a whole text, so a single shared part is
// enough to fail the test.
TEST(Terminal, CopyIsIndependentOfItsSource) {
    const Terminal source = readAs<Terminal>(kRichTerminal);
    Terminal copy = source.copy();
    copy.kitchenMonitor->virtualPrinterName = "KM9";
    copy.totemMode->printerNames->push_back("T9");
    copy.printerMappings->mappings.clear();
    copy.menuIDS->push_back("m9");
    copy.flags->set("f15", "0");
    copy.sellDepartmentLimits->set(3, km::Decimal::fromInt64(1));
    EXPECT_EQ(write(source), kRichTerminal);

    // Copying must also cope with nested parts that are absent and leave them absent, not create
    // empty ones.
    const Terminal bare = readAs<Terminal>(R"({"sn":"X"})").copy();
    EXPECT_FALSE(bare.kitchenMonitor || bare.totemMode || bare.displaySpec || bare.printerMappings);

    // The copy's flags are rebuilt like those of a terminal made from them.
    Terminal changed = readAs<Terminal>("{}");
    // Setting a flag directly on the map goes past the rebuilding, so "unknown" is held for the
    // moment. The copy rebuilds the map, which drops it and keeps the listed "f15".
    changed.flags->set("unknown", "1");
    changed.flags->set("f15", "1");
    EXPECT_EQ(flagsOf(changed.copy()), flagsWith({{"f15", "1"}}));
}

namespace {

// The current terminal, with the preferences in a temporary folder.
class CurrentTerminalTest : public ::testing::Test {
  protected:
    // The preferences are pointed at the temporary folder before a test can call setMe, which
    // writes to them. If the folder could not be made, the assertion ends the set-up and
    // GoogleTest skips the test body.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        km::SharedPreferencesHelper::useStores(dir.filePath("preferences.ini").toStdString(), std::nullopt);
        km::DeviceSerial::clear();
        Terminal::resetForTests();
    }
    // Clears the shared state, so that a later test does not find this one's terminal or serial.
    // It runs before the fixture object is destroyed, hence while the folder still exists.
    void TearDown() override {
        Terminal::resetForTests();
        km::DeviceSerial::clear();
        km::SharedPreferencesHelper::resetForTests();
    }
    // GoogleTest makes a new fixture object for each test, so each has its own folder; the
    // destructor of QTemporaryDir removes it.
    QTemporaryDir dir;
};

}  // namespace

// Until a terminal is set, me() builds a new one at each call and gives it the serial known at
// that moment. The two results are different objects with equal text, so a change made through one
// would not be seen in the next.
TEST_F(CurrentTerminalTest, BeforeSetMeEveryReadIsAFreshTerminalWithTheDeviceSerial) {
    EXPECT_FALSE(Terminal::me()->sn.has_value());  // serial not yet known
    // The serial becomes known after the first read, and the later reads must pick it up.
    km::DeviceSerial::setKept("A1B2C3");
    const auto first = Terminal::me();
    const auto second = Terminal::me();
    EXPECT_NE(first, second);
    EXPECT_EQ(first->sn, "A1B2C3");
    EXPECT_EQ(second->sn, "A1B2C3");
    EXPECT_EQ(write(*first), write(*second));
    EXPECT_EQ(flagsOf(*first), kDefaultFlags);
    // Only the serial is filled in; the type stays open, as in a terminal read from an empty
    // object.
    EXPECT_FALSE(first->type.has_value());
}

TEST_F(CurrentTerminalTest, AfterSetMeEveryReadIsThatTerminal) {
    km::DeviceSerial::setKept("A1B2C3");
    // The record's serial differs from the device's on purpose: once a terminal is set, its own
    // serial counts and the device's is no longer put in.
    Terminal mine = readAs<Terminal>(R"({"sn":"Z9Y8X7","type":"KitchenMonitor","deliveredEnabled":true})");
    Terminal::setMe(mine);
    const auto first = Terminal::me();
    // Compares the pointers, not the contents: repeated reads give the same object, unlike before
    // setMe.
    EXPECT_EQ(first, Terminal::me());
    EXPECT_EQ(first->sn, "Z9Y8X7");
    EXPECT_EQ(write(*first), write(mine));
    // A later replacement takes its place.
    Terminal::setMe(readAs<Terminal>(R"({"sn":"Q1"})"));
    EXPECT_EQ(Terminal::me()->sn, "Q1");
    EXPECT_EQ(first->sn, "Z9Y8X7");  // a reader's terminal is never changed under it
}

TEST_F(CurrentTerminalTest, SetMeStoresTheWideTouchFlag) {
    struct Case {
        // An empty optional stands for a terminal whose whole flag map is missing, which is a
        // different case from the flag being "0".
        std::optional<const char*> f24;  // none: no flag map at all
        bool stored;
    };
    // Only the exact text "1" is stored as true. The cases share one preferences file and their
    // order matters: "0" comes right after "1", so it passes only if false is really written over
    // the earlier true.
    const Case cases[] = {{"1", true}, {"0", false}, {"true", false}, {" 1", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        // A terminal built in code already has its flag map, so the flag can be set on it
        // directly; the other branch removes the map.
        Terminal t;
        if (c.f24)
            t.flags->set("f24", *c.f24);
        else
            t.flags.reset();
        // The flag is stored as a side effect of this call; the test does not write the preference
        // itself.
        Terminal::setMe(t);
        km::SharedPreferencesHelper::resetForTests();  // readTerminal back from the file, as after a restart
        EXPECT_EQ(km::SharedPreferencesHelper::getWideTouchSlop(), c.stored) << c.f24.value_or("no flags");
    }
}

TEST_F(CurrentTerminalTest, SetMeDoesNotFailWhenThePreferenceCannotBeStored) {
    // The store's file would lie below a plain file: every write fails.
    QFile blocker(dir.filePath("blocker"));
    // The file must really exist as a plain file, because a path leading through it then cannot be
    // created as a folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Drops the stores chosen in the set-up before the unusable path is put in their place.
    km::SharedPreferencesHelper::resetForTests();
    km::SharedPreferencesHelper::useStores(dir.filePath("blocker/preferences.ini").toStdString(),
                                           std::nullopt);
    // Proves that a write to this path does fail. Without it, the check below that setMe does not
    // throw could pass simply because the write had worked.
    EXPECT_THROW(km::SharedPreferencesHelper::setWideTouchSlop(true), km::PreferencesError);

    Terminal t = readAs<Terminal>(R"({"sn":"W1","flags":{"f24":"1"}})");
    // The flag is "1", so there is a value to store. The failed write must not reach the caller,
    // and the new terminal has to be in place afterwards all the same.
    EXPECT_NO_THROW(Terminal::setMe(t));
    EXPECT_EQ(Terminal::me()->sn, "W1");
}

// The pointer comes from a constant defined above that lives until the program ends, so it stays
// valid however late it is read.
KM_RECORD_PROPERTY(km::Terminal, kRichTerminal.c_str());
