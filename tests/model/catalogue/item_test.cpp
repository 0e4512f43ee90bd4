/*
 * Tests the catalogue item as a whole: its JSON form, its derived production loads and slices, the
 * choice of a price entry, its special identifiers, and the tag record that writes the same keys
 * after two of its own. Reading has two stages. A failure in the first group of fields fails the
 * whole read, while one in the later group, which covers prices, extra properties and suggestions,
 * is logged and leaves the item usable without the rest. kRichItem holds a full record in the
 * writer's exact form and serves as both input and expected output. The tests that look at the log
 * use a fixture that sends the shared logger to a temporary directory and resets it afterwards.
 */
#include "model/catalogue/item.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/functions.h"
#include "foundation/json.h"
#include "foundation/logger.h"

namespace json = km::json;
using km::DateTime;
using km::Decimal;
using km::GenericItem;
using km::Item;
using km::ProductTypes;

using km::test::readAs;

namespace {

// Every key in writer order, with values other than the defaults.
#define KM_ITEM_PROPERTIES                                                                                        \
    R"({"isProdotto":true,"isVariante":false,"isIngrediente":false,"vegano":true,"vegetariano":true,)"            \
    R"("a_peso":false,"surgelato":true,"toglibile":false,"quantificabile":true,"imageType":"png",)"               \
    R"("iconeAllergeni":["glutine"],"mandatoryIngredients":[],"prodMaxVar":2,"isSubjectToAgeRestriction":false,)" \
    R"("coperto":false,"dailyMenu":false,"spicy":true,"isVariableDescription":false,"onlyCreditCard":false,)"     \
    R"("excludedFromItemCounting":false,"highlighted":true,"magnet":false,"futureReservationDays":3,)"            \
    R"("dosi":[{"id":"add","label":"+","shortLabel":"+","kind":"add","percent":null,"enabled":true,"order":0}]})"

// A macro and not a constant, because adjacent string literals are joined at compile time: only a
// literal can be placed in the middle of kRichItem this way.
#define KM_COMPOSED_ITEM                                                                                       \
    R"({"id":"ci1","blocks":[{"id":"b1","type":"product","referId":"b1","rules":[],"quantityMinimum":0,)"      \
    R"("quantityLimit":2,"orderBlock":null,"variantLimit":null,"isMandatory":true,)"                           \
    R"("isMandatoryOnWaiterDevices":false,"quantityOverride":null,"printHeading":false,"showMode":"block",)"   \
    R"("perProductLimit":0,"descrizioneEstesa":[],"multiLanguageOrderDescription":[],"billDescription":[],)"   \
    R"("externalDescription":[],"descrizione":[{"main":true,"contenuto":"Pizza","lingua":"IT"}]}],)"           \
    R"("ruleGroups":[],"areAllBlocksRequired":false,"overrideAllBlocksRequiredOnWaiterDevices":false,)"        \
    R"("isAtLeastOneBlockRequired":false,"dontAddUniqueProductBlocks":false,"blocksComputingStrategy":"sum",)" \
    R"("forcePrintersOnSubItems":false,"dontSyncRowsWithExternalStock":false,"dontFixRowsQuantities":false,)"  \
    R"("isDynamicBlock":false,"dynamicBlockDescriptionPrefix":null,"dynamicBlockLimit":null})"

// Used as input and as expected output, so keys must be in writer order and values in written
// form, such as "8.5" for a price and milliseconds in each time. "constraintTags" and
// "contraintTags" must hold the same list, since both are written from one field. A key added to
// the writer has to be added here and to the defaults test below.
constexpr const char* kRichItem =
    R"({"disponibilita":12,"disponibilitaBase":20,"disponibilitaAssoluta":5,"disponibilitaAssolutaBase":8,)"
    R"("notAvailable":true,"reorderThreshold":2,"minimumOrderQuantity":1,)"
    R"("_id":"64b7f0c2a1e4d3b2c1a09f8e","ccrvn":"C-12","active":true,"img":"pizza.png","icon":"pizza",)"
    R"("barCodes":["8001234567890"],)"
    R"("packageBarcodes":[{"id":"pb1","units":6,"barcode":"8001234567891","description":"CONFEZIONE"}],)"
    R"("tags":["t-pizze"],"statTags":["forno"],"varIngr":["v1","i2"],"suggestedProducts":["p9"],)"
    R"("scalaPeso":"kg","stampante":"Cucina,Pizzeria","createdAt":"2024-01-10T09:00:00.000Z",)"
    R"("updatedAt":"2024-01-11T10:00:00.000Z","deletedAt":"2024-01-12T11:00:00.000Z","tipo":"prod",)"
    R"("constraintTags":["c1"],"color":"#FF0000","tableColor":"#00FF00","orderOrdering":3,"billOrdering":4,)"
    R"("priceComputeCode":"pc","printerMappings":{"mappings":[{"fromPrinter":"Cucina","toPrinter":"Forno"}]},)"
    R"("productionCost":"2.35","readOnly":true,"externalCodes":["X1"],"plu":"101","chargeablePoints":"1.5",)"
    R"("composedItem":)" KM_COMPOSED_ITEM R"(,"perCoverOrderability":1,"riderLoadCapacityClass":"large",)"
    R"("flags":{"f11":"1","custom":"x"},"prodLoad":1,"plFrac":"0.5","prodTime":12,)"
    R"("forcedParentPriceListId":"L2","slNum":1,"slDen":2,)"
    R"("varGroups":[{"tagId":"g1","min":1,"max":2,"memberIds":["v1"]}],)"
    R"("descrizioneEstesa":[{"main":true,"contenuto":"Pizza con mozzarella di bufala","lingua":"IT"}],)"
    R"("multiLanguageOrderDescription":[{"main":false,"contenuto":"Margherita bufala","lingua":"EN"}],)"
    R"("billDescription":[],"externalDescription":[],)"
    R"("descrizione":[{"main":true,"contenuto":"Margherita","lingua":"IT"}],)"
    R"("prezzo":[{"valuta":null,"main":true,"when":"prod","livello":null,"tipo":null,"prezzop":"8.5",)"
    R"("prezzom":"0","listino":"L1","sellDepartment":1,"levelLock":null,"childPriceListId":null,)"
    R"("hidden":false,"cascade":false}],)"
    R"("suggestedProductObjects":[{"id":"p9","validityRules":null}],)"
    R"("isFavorite":true,"noProductionCost":false,"manufacturingDays":2,"contraintTags":["c1"],)"
    R"("extraProps":)" KM_ITEM_PROPERTIES "}";

std::string write(const Item& item) {
    return json::serialize(item.toJson());
}
// One key of the item's JSON form.
std::string writtenKey(const Item& item, const char* key) {
    // The JSON value needs a name of its own, because the pointer from if_contains points into it
    // and must stay valid until the return.
    const boost::json::value v = item.toJson();
    const auto* found = v.as_object().if_contains(key);
    // The marker is not valid JSON, so a key that was left out cannot be mistaken for one written
    // as null or as an empty text.
    return found ? json::serialize(*found) : "<absent>";
}

// Gives the tables below an optional value that can stand in the same column as std::nullopt.
std::optional<Decimal> parsedDecimal(const char* text) {
    return Decimal::parse(text);
}

}  // namespace

TEST(Item, RichRecordRoundTripsExactly) {
    EXPECT_EQ(write(readAs<Item>(kRichItem)), kRichItem);

    Item item = readAs<Item>(kRichItem);
    // The JSON has one text with commas, the field a list: reading splits "Cucina,Pizzeria" into
    // two names and writing joins them again.
    EXPECT_EQ(item.stampante, (std::vector<std::string>{"Cucina", "Pizzeria"}));
    EXPECT_EQ(item.riderLoadCapacityClass, km::RiderLoadCapacityClass::large);
    // Flags are kept as texts, and "1" counts as set.
    EXPECT_TRUE(item.checkBoolFlag("f11"));
    // The tags stand at the top level of the JSON but are kept inside extraProps.
    EXPECT_EQ(item.extraProps->constraintTags, (std::vector<std::string>{"c1"}));
    EXPECT_EQ(item.key(), "64b7f0c2a1e4d3b2c1a09f8e");
    Item copy = item.copy();
    EXPECT_EQ(copy, item);
    EXPECT_EQ(write(copy), kRichItem);
}

TEST(Item, EmptyObjectAndNewItemWriteTheirDefaults) {
    // A missing createdAt is filled with the current time, so the test can give only a lower bound
    // for it, taken before the read.
    const DateTime before = km::DateTime::nowUtc();
    Item item = readAs<Item>("{}");
    EXPECT_TRUE(item.createdAt.isUtc());
    EXPECT_GE(item.createdAt, before);
    // Unset is not the same as false in memory, but the writer puts out false for it.
    EXPECT_FALSE(item.active.has_value());
    EXPECT_EQ(item.tipo, ProductTypes::Invalid);
    EXPECT_FALSE(item.flags.has_value());
    boost::json::value written = item.toJson();
    // The creation time differs from run to run, so it is replaced by a fixed text. The rest of
    // the output can then be compared as a whole.
    written.as_object()["createdAt"] = "T";
    EXPECT_EQ(
        json::serialize(written),
        R"({"disponibilita":null,"disponibilitaBase":null,"disponibilitaAssoluta":null,)"
        R"("disponibilitaAssolutaBase":null,"notAvailable":false,"reorderThreshold":null,)"
        R"("minimumOrderQuantity":null,"_id":null,"ccrvn":null,"active":false,"img":null,"icon":null,)"
        R"("barCodes":[],"packageBarcodes":[],"tags":[],"statTags":[],"varIngr":[],"suggestedProducts":[],)"
        R"("scalaPeso":null,"stampante":"","createdAt":"T","updatedAt":null,"deletedAt":null,)"
        R"("tipo":"INVALID","constraintTags":[],"color":null,"tableColor":null,"orderOrdering":null,)"
        R"("billOrdering":null,"priceComputeCode":null,"printerMappings":null,"productionCost":null,)"
        R"("readOnly":false,"externalCodes":[],"plu":null,"chargeablePoints":null,"composedItem":null,)"
        R"("perCoverOrderability":null,"riderLoadCapacityClass":"medium","flags":null,"prodLoad":null,)"
        R"("plFrac":null,"prodTime":null,"forcedParentPriceListId":null,"slNum":null,"slDen":null,)"
        R"("varGroups":[],"descrizioneEstesa":[],"multiLanguageOrderDescription":[],"billDescription":[],)"
        R"("externalDescription":[],"descrizione":[],"prezzo":[],"suggestedProductObjects":[],)"
        R"("extraProps":null})");

    // create gives other defaults than reading an empty object: active is true, not unset, and the
    // flags are present with "0", not null.
    Item fresh = Item::create();
    EXPECT_EQ(writtenKey(fresh, "tipo"), R"("INVALID")");
    EXPECT_EQ(writtenKey(fresh, "active"), "true");
    EXPECT_EQ(writtenKey(fresh, "flags"),
              R"({"dont_sort_child":"0","expand_widget_on_ext_desc":"0","allow_price_override":"0","f4":"0",)"
              R"("f5":"0","f6":"0","f7":"0","f8":"0","f9":"0","f11":"0","f12":"0"})");
    // These positions count from 0 and are fixed, so a flag inserted earlier in the list would
    // shift both checks.
    EXPECT_EQ(GenericItem::flagSpec()[9].numericAttribute, 27);
    EXPECT_EQ(GenericItem::flagSpec()[10].conditionKey, "f11");
}

TEST(Item, LenientTextsAndLists) {
    struct Case {
        const char* text;
        const char* key;
        const char* written;
    };
    // Each field has its own leniency. orderOrdering cuts 2.7 down to 2, but reorderThreshold
    // leaves 12.0 unset because it is not an integer value. disponibilita takes "12" as text but
    // not "12.5". An unreadable date or decimal text becomes null, an unknown tipo becomes
    // Invalid, and a date without milliseconds is written with them.
    const Case cases[] = {
        {R"({"stampante":"Cucina,Bar"})", "stampante", R"("Cucina,Bar")"},
        {R"({"stampante":""})", "stampante", R"("")"},
        {R"({"stampante":7})", "stampante", R"("7")"},
        {R"({"updatedAt":"ieri"})", "updatedAt", "null"},
        {R"({"deletedAt":"2024-05-01T10:00:00Z"})", "deletedAt", R"("2024-05-01T10:00:00.000Z")"},
        {R"({"tipo":"var"})", "tipo", R"("var")"},
        {R"({"tipo":3})", "tipo", R"("INVALID")"},
        {R"({"productionCost":"1,5"})", "productionCost", "null"},
        {R"({"chargeablePoints":"2.50"})", "chargeablePoints", R"("2.5")"},
        {R"({"orderOrdering":2.7})", "orderOrdering", "2"},
        {R"({"readOnly":null})", "readOnly", "false"},
        {R"({"flags":{"x":"y"}})", "flags", R"({"x":"y"})"},  // taken as received
        {R"({"disponibilita":12})", "disponibilita", "12"},
        {R"({"disponibilita":"12"})", "disponibilita", "12"},
        {R"({"disponibilita":"12.5"})", "disponibilita", "null"},
        {R"({"reorderThreshold":12.0})", "reorderThreshold", "null"},
        {R"({"notAvailable":true})", "notAvailable", "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(writtenKey(readAs<Item>(c.text), c.key), c.written) << c.text;
    // Splitting an empty text gives a list with one empty name, not an empty list; joined again,
    // it is still the empty text.
    EXPECT_EQ(readAs<Item>(R"({"stampante":""})").stampante, (std::vector<std::string>{""}));
    // An unreadable creation time still leaves a UTC time in place, unlike updatedAt, which
    // becomes unset.
    EXPECT_EQ(readAs<Item>(R"({"createdAt":"adesso"})").createdAt.isUtc(), true);
}

TEST(Item, ProductionLoadsAndSlices) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> prodLoad;
        std::optional<Decimal> plFrac;
        // The load used for calculation: plFrac if it is set, otherwise prodLoad, and 0 when the
        // extra properties carry noProductionCost.
        std::optional<Decimal> effective;
        // 1 divided by the effective load, rounded to a whole number. A load that is unset, zero
        // or negative gives 1.
        std::int64_t slices;
    };
    // A fractional prodLoad is split in two: the integer is rounded up, so 0.4 gives 1 and -0.5
    // gives 0, and the exact value goes to plFrac. Whole values such as "2.00" leave plFrac unset.
    // A plFrac in the JSON takes precedence, and even an unreadable one stops the split, so "0.5"
    // beside "x" has an effective load of 1. For the slices, 1 / 3 rounds to 0 and 1 / 2 to 1.
    // 1e30 does not fit the integer and is held at its maximum, while 1e-400 is below the range of
    // a double and gives 1, as a load of 0 does.
    const Case cases[] = {
        {R"({"prodLoad":"0.5"})", 1, parsedDecimal("0.5"), parsedDecimal("0.5"), 2},
        {R"({"prodLoad":0.4})", 1, parsedDecimal("0.4"), parsedDecimal("0.4"),
         3},  // 1 / 0.4 = 2.5, away from zero
        {R"({"prodLoad":3})", 3, std::nullopt, parsedDecimal("3"), 0},
        {R"({"prodLoad":"2.00"})", 2, std::nullopt, parsedDecimal("2"), 1},
        {R"({"prodLoad":-0.5})", 0, parsedDecimal("-0.5"), parsedDecimal("-0.5"), 1},
        {R"({"prodLoad":0})", 0, std::nullopt, parsedDecimal("0"), 1},
        {R"({"prodLoad":"abc"})", std::nullopt, std::nullopt, std::nullopt, 1},
        {R"({"prodLoad":7,"plFrac":"0.25"})", 7, parsedDecimal("0.25"), parsedDecimal("0.25"), 4},
        {R"({"prodLoad":"0.5","plFrac":"x"})", 1, std::nullopt, parsedDecimal("1"), 1},
        {R"({"prodLoad":3,"extraProps":{},"noProductionCost":true})", 3, std::nullopt, parsedDecimal("0"), 1},
        {R"({"prodLoad":3,"slDen":0})", 3, std::nullopt, parsedDecimal("3"), 0},
        {R"({"prodLoad":"1e30"})", std::numeric_limits<std::int64_t>::max(), std::nullopt,
         parsedDecimal("9223372036854775807"), 0},
        // A load too small for a double's quotient saturates instead of overflowing.
        {R"({"plFrac":"1e-320"})", std::nullopt, parsedDecimal("1e-320"), parsedDecimal("1e-320"),
         std::numeric_limits<std::int64_t>::max()},
        {R"({"plFrac":"1e-400"})", std::nullopt, parsedDecimal("1e-400"), parsedDecimal("1e-400"), 1},
    };
    for (const auto& c : cases) {
        Item item = readAs<Item>(c.text);
        EXPECT_EQ(item.prodLoad, c.prodLoad) << c.text;
        EXPECT_EQ(item.plFrac, c.plFrac) << c.text;
        EXPECT_EQ(item.effectiveProdLoad(), c.effective) << c.text;
        EXPECT_EQ(item.effectiveSliceDenominator(), c.slices) << c.text;
    }
    Item half = readAs<Item>(R"({"prodLoad":"0.5"})");
    // One key in the input becomes two in the output. Since a given plFrac takes precedence on
    // reading, the exact load of 0.5 is not lost to the rounded 1.
    EXPECT_EQ(writtenKey(half, "prodLoad"), "1");
    EXPECT_EQ(writtenKey(half, "plFrac"), R"("0.5")");
}

TEST(Item, FirstGroupFailuresFailTheRead) {
    struct Case {
        const char* text;
        const char* message;
    };
    // productionCost and chargeablePoints must be text: a number fails, although an unreadable
    // text would just leave them unset. An unknown riderLoadCapacityClass fails too and lists the
    // accepted names, whereas an unknown tipo turns into Invalid. Paths reach into nested records
    // and into the flags, where the flag's own key is the last part.
    const Case cases[] = {
        {R"({"_id":1})", "_id: expected text, got number"},
        {R"({"active":"true"})", "active: expected boolean, got text"},
        {R"({"barCodes":["a",2]})", "barCodes[1]: expected text, got number"},
        {R"({"packageBarcodes":[3]})", "packageBarcodes[0]: expected object, got number"},
        {R"({"productionCost":1.5})", "productionCost: expected text, got number"},
        {R"({"chargeablePoints":2})", "chargeablePoints: expected text, got number"},
        {R"({"riderLoadCapacityClass":"huge"})",
         R"(riderLoadCapacityClass: unknown value, expected one of "small", "medium", "large")"},
        {R"({"flags":{"f11":1}})", "flags.f11: expected text, got number"},
        {R"({"printerMappings":{}})", "printerMappings.mappings: required key missing"},
        {R"({"composedItem":[]})", "composedItem: expected object, got list"},
        {R"({"varGroups":{}})", "varGroups: expected list, got object"},
        {R"({"notAvailable":"no"})", "notAvailable: expected boolean, got text"},
        // Keys are taken in reading order: "active" before "_id" fails nothing, "_id" comes first.
        {R"({"varIngr":[1],"_id":2})", "_id: expected text, got number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(km::test::jsonErrorOf([&] { readAs<Item>(c.text); }), c.message) << c.text;
}

// Gives each test a logger that writes to its own temporary directory, so the messages of a read
// can be checked. The logger is shared by the process, which is why it is reset on both sides of
// the test.
class ItemSecondGroup : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The reset comes first, since it would otherwise undo the settings source and the open
        // file set up in the next two lines.
        km::Logging::resetForTests();
        km::Logging::logger().setSettingsSource([] { return km::LoggerSettings{}; });
        km::Logging::logger().openFile(dir.path().toStdString(), "test", false);
    }
    // Runs before the members are destroyed, so the logger is reset while the temporary directory
    // still exists.
    void TearDown() override { km::Logging::resetForTests(); }
    std::string logText() {
        // Lines may still be buffered, so they must be flushed before the file is opened for
        // reading.
        km::Logging::logger().flush();
        QFile f(dir.filePath("cv/cv_client.log"));
        // If the file cannot be opened, the marker is returned in place of an empty text, so a
        // failed check can be told from an empty log.
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<absent>";
    }
    // Removes the directory and the log in it when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(ItemSecondGroup, AFailureIsLoggedAndKeepsTheItem) {
    struct Case {
        const char* more;
        const char* error;
        // These three say which fields are set after the read. A field can be set without being in
        // the JSON: prezzo is absent from the later cases and still becomes an empty list.
        bool prices;
        bool properties;
        bool suggestions;
    };
    // The cases follow the reading order: prices, extra properties, suggestions, then the
    // properties at the top level. A failure leaves its own field and those after it unset but
    // keeps what was read before, so the flags change from false to true one column at a time.
    // Each bad value contains 987654, which the log check below looks for.
    const Case cases[] = {
        {R"("prezzo":[{"prezzop":987654}])", "prezzo[0].prezzop: expected text, got number", false, false,
         false},
        {R"("extraProps":{"vegano":"987654"})", "extraProps.vegano: expected boolean, got text", true, false,
         false},
        {R"("extraProps":{},"suggestedProductObjects":[{"id":987654}])",
         "suggestedProductObjects[0].id: expected text, got number", true, true, false},
        {R"("extraProps":{},"isFavorite":"987654")", "isFavorite: expected boolean, got text", true, true,
         true},
    };
    for (const auto& c : cases) {
        // The first part has a valid id and description, which must survive each of the failures
        // added after it.
        const std::string text = std::string(R"({"_id":"i1","descrizione":[{"main":true,"contenuto":"Pane",)"
                                             R"("lingua":"IT"}],)") +
                                 c.more + "}";
        Item item = readAs<Item>(text);
        EXPECT_EQ(item.id, "i1") << c.more;
        EXPECT_EQ(item.descriptions.size(), 1u) << c.more;
        EXPECT_EQ(item.prezzo.has_value(), c.prices) << c.more;
        EXPECT_EQ(item.extraProps.has_value(), c.properties) << c.more;
        EXPECT_EQ(item.suggestedProductObjects.has_value(), c.suggestions) << c.more;
        if (c.properties) {
            // Unset in both cases that get here: in one the read stopped at the suggestions before
            // reaching this key, in the other the key itself was wrong.
            EXPECT_FALSE(item.extraProps->isFavorite.has_value()) << c.more;
        }
    }
    // The log is read once, after all the items, so it must hold the messages of the four cases
    // together.
    const std::string log = logText();
    for (const auto& c : cases)
        EXPECT_NE(log.find(std::string("Json error: ") + c.error), std::string::npos) << c.error;
    EXPECT_NE(log.find("Stack: "), std::string::npos);
    // The messages name the path and the types but must not repeat the received value, which would
    // put item data into the log.
    EXPECT_EQ(log.find("987654"), std::string::npos);

    // Written with the unset fields as empty lists and null.
    Item failed =
        readAs<Item>(R"({"prezzo":[{"prezzop":1}],"extraProps":{},"suggestedProductObjects":[{"id":"s"}]})");
    // The extra properties and the suggestion in this text are valid, but they come after the
    // failing price in reading order and so are lost with it.
    EXPECT_EQ(writtenKey(failed, "prezzo"), "[]");
    EXPECT_EQ(writtenKey(failed, "suggestedProductObjects"), "[]");
    EXPECT_EQ(writtenKey(failed, "extraProps"), "null");
}

TEST(Item, PropertiesAtTheTopLevel) {
    // These keys are stored inside extraProps, so without that object their values have no place
    // to go and are dropped. On writing, "constraintTags" still appears as an empty list, and the
    // four other keys are left out.
    Item without = readAs<Item>(R"({"constraintTags":["c"],"isFavorite":true,"manufacturingDays":3})");
    EXPECT_FALSE(without.extraProps.has_value());
    EXPECT_EQ(writtenKey(without, "constraintTags"), "[]");
    for (const char* key : {"isFavorite", "noProductionCost", "manufacturingDays", "contraintTags"})
        EXPECT_EQ(writtenKey(without, key), "<absent>") << key;

    struct Case {
        const char* text;
        std::optional<std::int64_t> days;
        std::vector<std::string> tags;
    };
    // A number of days given as "3" or 3.5 is left unset without failing the read. "contraintTags"
    // is ignored on reading, so ["x"] has no effect.
    const Case cases[] = {
        {R"({"extraProps":{},"manufacturingDays":3,"constraintTags":["a","b"]})", 3, {"a", "b"}},
        {R"({"extraProps":{},"manufacturingDays":"3"})", std::nullopt, {}},
        {R"({"extraProps":{},"manufacturingDays":3.5,"contraintTags":["x"]})", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        Item item = readAs<Item>(c.text);
        EXPECT_EQ(item.extraProps->manufacturingDays, c.days) << c.text;
        EXPECT_EQ(item.extraProps->constraintTags, c.tags) << c.text;
        // The one list is written under both spellings, so they must agree.
        EXPECT_EQ(writtenKey(item, "contraintTags"), writtenKey(item, "constraintTags")) << c.text;
        // Once extraProps exists the key is written, with false for an unset value.
        EXPECT_EQ(writtenKey(item, "isFavorite"), "false") << c.text;
    }
}

TEST(Item, PriceEntryForAPriceList) {
    const std::string prices =
        R"("prezzo":[{"when":"prod","listino":"A","prezzop":"1"},{"when":"var","listino":"B","prezzop":"2"},)"
        R"({"prezzop":"3"},{"when":"prod","prezzop":"4"}])";
    struct Case {
        const char* tipo;  // the item's kind, or nullptr for none in the JSON
        std::optional<std::string> priceList;
        const char* price;  // nullptr: no entry
    };
    // Entries qualify if they are of the item's kind or of kind Product, and the item's kind is
    // tried first. A "var" item asking for "B" gets its own entry at 2; asking for "A" it falls
    // back to the Product entry at 1. Without a price list any list matches, so the "var" entry
    // wins although a Product one stands before it. Within one kind the first match counts, hence
    // 1 and not 4 for "prod". A "prod" item finds nothing in "B", as that entry is for "var".
    const Case cases[] = {
        {R"("var")", "B", "2"},
        {R"("var")", "A", "1"},
        {R"("var")", std::nullopt, "2"},
        {R"("var")", "C", nullptr},
        {R"("prod")", std::nullopt, "1"},
        {R"("prod")", "B", nullptr},
        // Read without a kind: Invalid, so the entry without "when" comes before the Product ones.
        {nullptr, std::nullopt, "3"},
        {nullptr, "A", "1"},
    };
    for (const auto& c : cases) {
        // The tipo key is added only when the case has one, because an absent key is a case of its
        // own.
        std::string text = "{" + prices;
        if (c.tipo) text += std::string(R"(,"tipo":)") + c.tipo;
        text += "}";
        const Item item = readAs<Item>(text);
        const km::ItemPrice* found = item.getItemPrice(c.priceList);
        // A missing entry is compared as the text "none", so one check covers both outcomes and
        // does not dereference a null pointer.
        EXPECT_EQ(found ? found->prezzop.toString() : "none", c.price ? c.price : "none")
            << text << " " << c.priceList.value_or("none");
    }
    // Built in memory without a kind: Product entries only.
    Item built = Item::create();
    built.prezzo = readAs<Item>("{" + prices + "}").prezzo;
    EXPECT_EQ(built.getItemPrice(std::nullopt)->prezzop.toString(), "1");
    // An item with no prices gives a null pointer, so callers have to check the result before
    // using it.
    EXPECT_EQ(Item::create().getItemPrice(std::nullopt), nullptr);
}

TEST(Item, TipAndVirtualComposedItem) {
    // The tip is recognised by an identifier computed from "TIP", not by that text itself, as the
    // second case shows.
    const std::string tipId = km::Functions::stringToObjectId("TIP");
    struct Case {
        std::optional<std::string> id;
        bool tip;
        bool virtualComposed;
    };
    // The composed item is recognised by its literal identifier, and the comparison is
    // case-sensitive. An item without an id is neither of the two.
    const Case cases[] = {
        {tipId, true, false},
        {"TIP", false, false},
        {"COMPOSEDBLOCKITEM", false, true},
        {"composedblockitem", false, false},
        {std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        Item item;
        item.id = c.id;
        EXPECT_EQ(item.isTip(), c.tip) << c.id.value_or("none");
        EXPECT_EQ(item.isVirtualComposedItem(), c.virtualComposed) << c.id.value_or("none");
    }
    // An item needs an id before it can be asked for its key; without one, key throws and does not
    // return an empty text.
    EXPECT_THROW(Item().key(), std::logic_error);
    EXPECT_EQ(Item().storeName(), "items");
}

TEST(Tag, WritesItsTwoKeysFirst) {
    km::Tag tag = km::Tag::create();
    tag.padre = "t0";
    tag.columnQuantity = 2;
    const std::string written = json::serialize(tag.toJson());
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the text: the tag's own two keys, then the first key that a tag shares with an
    // item and that is unset here.
    EXPECT_EQ(written.rfind(R"({"padre":"t0","columnQuantity":2,"_id":null,)", 0), 0u) << written;
    EXPECT_EQ(tag.storeName(), "tags");
}

// The sample includes createdAt, which matters here: a missing one would be filled with the
// current time, and two reads of the text would differ.
KM_RECORD_PROPERTY(km::Item, kRichItem);
