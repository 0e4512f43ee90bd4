/*
 * Tests how the properties of a catalogue entry are read from JSON and written back, along with
 * the small records beside them: doses, mandatory ingredients, package barcodes, variant groups
 * and suggested products. Strictness differs from field to field, so many tests are tables of
 * input texts with the value or the error message each must give. Reading also fills gaps, for
 * example with default doses chosen from the entry's kind or with a newly made barcode identifier.
 * roundTrip sends a text through fromJson and toJson of a record type, and the exact comparison of
 * its result fixes key order and number format too.
 */
#include "model/catalogue/item_properties.h"

#include <gtest/gtest.h>

#include "support/record_property.h"

#include "support/json_test_helpers.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "foundation/json_error.h"
#include "model/catalogue/package_barcode.h"
#include "model/catalogue/suggested_product_object.h"
#include "model/catalogue/variant_group.h"

namespace json = km::json;
using km::Dose;
using km::DoseKind;
using km::ItemProperties;
using km::MandatoryIngredient;

using km::test::readErrorOf;

using km::test::readAs;

namespace {

// Works for a record type R that has a static fromJson and a toJson. The result equals the input
// only if the input is already in the writer's order and form.
template <class R>
std::string roundTrip(const char* text) {
    return json::serialize(R::fromJson(json::parse(text)).toJson());
}

// Dereferences dosi, so the list must be set. That holds for the records read from JSON in these
// tests, where missing doses are filled in, but not for an ItemProperties built in memory.
std::vector<std::string> doseIds(const ItemProperties& p) {
    std::vector<std::string> ids;
    for (const Dose& d : *p.dosi) ids.push_back(d.id);
    return ids;
}

}  // namespace

TEST(ItemProperties, RoundTripKeepsEveryKeyInOrder) {
    const char* text =
        R"({"isProdotto":false,"isVariante":true,"isIngrediente":false,"vegano":true,"vegetariano":true,)"
        R"("a_peso":true,"surgelato":false,"toglibile":true,"quantificabile":true,"imageType":"png",)"
        R"("iconeAllergeni":["glutine","latte"],)"
        R"("mandatoryIngredients":[{"tag":"t1","description":"Scegli la base","variantsTag":"",)"
        R"("suggestionDescr":"Consigliata","requiredQuantity":"1","maxRequiredQuantity":"","maxVariantsTag":"2"}],)"
        R"("prodMaxVar":3,"isSubjectToAgeRestriction":false,"coperto":false,"dailyMenu":true,"spicy":false,)"
        R"("isVariableDescription":false,"onlyCreditCard":false,"excludedFromItemCounting":false,)"
        R"("highlighted":true,"magnet":true,"futureReservationDays":5,)"
        R"("dosi":[{"id":"d1","label":"Poco","shortLabel":"P","kind":"scale","percent":"12.5","enabled":true,"order":0},)"
        R"({"id":"add","label":"+","shortLabel":null,"kind":"add","percent":null,"enabled":false,"order":1}]})";
    EXPECT_EQ(roundTrip<ItemProperties>(text), text);

    ItemProperties p = readAs<ItemProperties>(text);
    EXPECT_TRUE(p.aPeso);
    EXPECT_TRUE(p.magnet);
    // The JSON holds the text "2", but the field holds a number; writing turns it back into text.
    EXPECT_EQ((*p.mandatoryIngredients)[0].maxVariantsTag, 2);
    // An empty text is read as unset and an unset value is written as an empty text, which is why
    // the round trip still matches.
    EXPECT_FALSE((*p.mandatoryIngredients)[0].variantsTag.has_value());
    EXPECT_EQ((*p.dosi)[0].percent, km::Decimal::parse("12.5"));
}

TEST(ItemProperties, EmptyObjectAndNewRecordWriteTheirDefaults) {
    // The shared text stops right after "dosi": because that is the one key in which the two cases
    // below differ. Of the two unset numbers in it, prodMaxVar is written as an empty text and
    // futureReservationDays as null.
    const char* defaults =
        R"({"isProdotto":false,"isVariante":false,"isIngrediente":false,"vegano":false,"vegetariano":false,)"
        R"("a_peso":false,"surgelato":false,"toglibile":false,"quantificabile":false,"imageType":null,)"
        R"("iconeAllergeni":[],"mandatoryIngredients":[],"prodMaxVar":"","isSubjectToAgeRestriction":false,)"
        R"("coperto":false,"dailyMenu":false,"spicy":false,"isVariableDescription":false,"onlyCreditCard":false,)"
        R"("excludedFromItemCounting":false,"highlighted":false,"magnet":false,"futureReservationDays":null,"dosi":)";
    // Read from an empty object: empty lists and the single default dose "add".
    std::string fromEmpty = defaults;
    fromEmpty.append(
        R"([{"id":"add","label":"+","shortLabel":"+","kind":"add","percent":null,"enabled":true,"order":0}]})");
    EXPECT_EQ(roundTrip<ItemProperties>("{}"), fromEmpty);
    // Built in memory: no lists at all, each written [].
    ItemProperties fresh;
    EXPECT_FALSE(fresh.iconeAllergeni.has_value());
    std::string fromFresh = defaults;
    fromFresh.append("[]}");
    EXPECT_EQ(json::serialize(fresh.toJson()), fromFresh);
}

TEST(ItemProperties, DefaultDosesFollowTheKindOfEntry) {
    struct Case {
        const char* text;
        std::vector<std::string> doses;
    };
    // The doses are chosen in steps. A list with elements is kept as it is, even for an
    // ingredient. With an absent, null, empty or non-list value, an ingredient gets "remove"
    // alone, whatever its other flags say. Otherwise a variant that is also toglibile gets "add"
    // and "remove", and the rest get "add": toglibile without isVariante is not enough for
    // "remove".
    const Case cases[] = {
        {R"({"isIngrediente":true})", {"remove"}},
        {R"({"isIngrediente":true,"dosi":[]})", {"remove"}},
        {R"({"isIngrediente":true,"dosi":"add"})", {"remove"}},
        {R"({"isIngrediente":true,"isVariante":true,"toglibile":true})", {"remove"}},
        {R"({"isVariante":true,"toglibile":true})", {"add", "remove"}},
        {R"({"isVariante":true})", {"add"}},
        {R"({"toglibile":true,"isIngrediente":null})", {"add"}},
        {R"({"isProdotto":true,"dosi":null})", {"add"}},
        {R"({"isIngrediente":true,"dosi":[{"id":"x"},{"id":"add"}]})", {"x", "add"}},
    };
    for (const auto& c : cases) EXPECT_EQ(doseIds(readAs<ItemProperties>(c.text)), c.doses) << c.text;
    // The dose filled in by reading equals the one from the factory in all its fields, not just in
    // its id.
    EXPECT_EQ((*readAs<ItemProperties>(R"({"isIngrediente":true})").dosi)[0], Dose::remove());
}

TEST(ItemProperties, LenientNumbers) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> prodMaxVar;
        std::optional<std::int64_t> futureReservationDays;
    };
    // The two numbers follow different rules. prodMaxVar takes an integer or a text holding one,
    // so "3" and 3 both give 3, while futureReservationDays takes an integer alone and leaves "5"
    // unset. 5.0 is a floating-point value in the parsed JSON and does not count as an integer.
    // Values that do not fit are left unset and do not fail the read.
    const Case cases[] = {
        {R"({"prodMaxVar":"3","futureReservationDays":5})", 3, 5},
        {R"({"prodMaxVar":3,"futureReservationDays":"5"})", 3, std::nullopt},
        {R"({"prodMaxVar":"","futureReservationDays":5.0})", std::nullopt, std::nullopt},
        {R"({"prodMaxVar":"x","futureReservationDays":true})", std::nullopt, std::nullopt},
        {R"({"prodMaxVar":3.5})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ItemProperties p = readAs<ItemProperties>(c.text);
        EXPECT_EQ(p.prodMaxVar, c.prodMaxVar) << c.text;
        EXPECT_EQ(p.futureReservationDays, c.futureReservationDays) << c.text;
    }
    // An empty text stands for an empty list here; a text with content fails, as the next test
    // shows.
    EXPECT_TRUE(readAs<ItemProperties>(R"({"mandatoryIngredients":""})").mandatoryIngredients->empty());
}

TEST(ItemProperties, WrongTypesFailTheRead) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A wrong type for the dosi value as a whole is replaced by default doses, but once it is a
    // list its elements must be objects. Inside a dose, enabled is strict, although id, kind and
    // order accept nearly anything.
    const Case cases[] = {
        {R"({"vegano":"true"})", "vegano: expected boolean, got text"},
        {R"({"isIngrediente":1})", "isIngrediente: expected boolean, got number"},
        {R"({"imageType":1})", "imageType: expected text, got number"},
        {R"({"iconeAllergeni":["glutine",1]})", "iconeAllergeni[1]: expected text, got number"},
        {R"({"mandatoryIngredients":"x"})", "mandatoryIngredients: expected list, got text"},
        {R"({"mandatoryIngredients":[1]})", "mandatoryIngredients[0]: expected object, got number"},
        {R"({"mandatoryIngredients":[{"variantsTag":3}]})",
         "mandatoryIngredients[0].variantsTag: expected text, got number"},
        {R"({"dosi":[{"id":"a"},"b"]})", "dosi[1]: expected object, got text"},
        {R"({"dosi":[{"enabled":"no"}]})", "dosi[0].enabled: expected boolean, got text"},
    };
    for (const auto& c : cases) EXPECT_EQ(readErrorOf<ItemProperties>(c.text), c.message) << c.text;
}

TEST(Dose, ReadingIsLenient) {
    Dose d =
        Dose::fromJson(json::parse(R"({"id":5,"label":null,"shortLabel":7,"kind":"ADD","percent":"5,5"})"));
    // Numbers given for text fields are turned into their text, and a null label becomes an empty
    // one.
    EXPECT_EQ(d.id, "5");
    EXPECT_EQ(d.label, "");
    EXPECT_EQ(d.shortLabel, "7");
    EXPECT_EQ(d.kind, DoseKind::scale);   // names are case-sensitive
    EXPECT_FALSE(d.percent.has_value());  // "," is not a decimal point here
    // A dose that says nothing about enabled is enabled, so this default is true where the flags
    // of ItemProperties default to false.
    EXPECT_TRUE(d.enabled);
    EXPECT_EQ(d.order, 0);

    struct Case {
        const char* text;
        DoseKind kind;
        std::int64_t order;
    };
    // An unknown, missing or non-text kind falls back to scale. order accepts an integer or a text
    // holding one; "two" and 2.5 fall back to 0.
    const Case cases[] = {
        {R"({"kind":"remove","order":"2"})", DoseKind::remove, 2},
        {R"({"kind":"add","order":3})", DoseKind::add, 3},
        {R"({"kind":2,"order":"two"})", DoseKind::scale, 0},
        {R"({"order":2.5})", DoseKind::scale, 0},
    };
    for (const auto& c : cases) {
        Dose x = Dose::fromJson(json::parse(c.text));
        EXPECT_EQ(x.kind, c.kind) << c.text;
        EXPECT_EQ(x.order, c.order) << c.text;
    }
    // percent may also be a JSON number. The comparison is between decimals, so the trailing zero
    // of 1.50 does not matter.
    EXPECT_EQ(Dose::fromJson(json::parse(R"({"percent":1.50})")).percent, km::Decimal::parse("1.5"));
}

TEST(MandatoryIngredient, QuantitiesAreDecimalTexts) {
    auto r =
        MandatoryIngredient::fromJson(json::parse(R"({"requiredQuantity":"2","maxRequiredQuantity":""})"));
    EXPECT_EQ(r.requiredQuantity, 2);
    EXPECT_FALSE(r.maxRequiredQuantity.has_value());

    // Unreadable quantities are reported on stderr while reading. The capture has to start before
    // the read and be collected before the checks, so that it holds just the output of this one
    // call.
    testing::internal::CaptureStderr();
    // The number 2 is refused as well as the text "tre": these quantities are accepted as text, so
    // a bare number is reported and left unset.
    auto bad = MandatoryIngredient::fromJson(json::parse(R"({"requiredQuantity":2,"maxVariantsTag":"tre"})"));
    std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bad.requiredQuantity.has_value());
    EXPECT_FALSE(bad.maxVariantsTag.has_value());
    EXPECT_EQ(reported,
              "Invalid number specified for element: 2\nInvalid number specified for element: tre\n");
    // The unset fields are written in two ways: tag and description as null, the others as empty
    // texts.
    EXPECT_EQ(json::serialize(bad.toJson()),
              R"({"tag":null,"description":null,"variantsTag":"","suggestionDescr":"",)"
              R"("requiredQuantity":"","maxRequiredQuantity":"","maxVariantsTag":""})");
}

TEST(PackageBarcode, DefaultsAndNewIdentifiers) {
    const char* text = R"({"id":"p1","units":6,"barcode":"8001234567890","description":"CONFEZIONE"})";
    EXPECT_EQ(roundTrip<km::PackageBarcode>(text), text);

    // A fractional unit count is cut down to a whole one, so 2.9 gives 2 and not 3; a missing
    // count gives 10.
    auto a = km::PackageBarcode::fromJson(json::parse(R"({"units":2.9})"));
    auto b = km::PackageBarcode::fromJson(json::parse("{}"));
    EXPECT_EQ(a.units, 2);
    EXPECT_EQ(b.units, 10);
    EXPECT_EQ(b.barcode, "");
    EXPECT_EQ(b.description, "STECCA");
    // Neither text has an id, so reading makes one of 36 characters for each. Two reads therefore
    // give different records, even from the same text.
    EXPECT_EQ(a.id.size(), 36u);
    EXPECT_NE(a.id, b.id);
    // A copy keeps the identifier and does not get a new one, so it still stands for the same
    // barcode.
    EXPECT_EQ(a.copy().id, a.id);
    EXPECT_EQ(readErrorOf<km::PackageBarcode>(R"({"units":"3"})"), "units: expected number, got text");

    km::PackageBarcode made("123", "SCATOLA");
    EXPECT_EQ(made.units, 10);
    // The constructor without an id also makes a new one on each call, so two objects built from
    // the same arguments differ in it.
    EXPECT_NE(made.id, km::PackageBarcode("123", "SCATOLA").id);
    EXPECT_EQ(km::PackageBarcode("123", "SCATOLA", "fixed", 4).id, "fixed");
}

TEST(VariantGroup, LenientLimits) {
    const char* text = R"({"tagId":"g1","min":1,"max":3,"memberIds":["a","b"]})";
    EXPECT_EQ(roundTrip<km::VariantGroup>(text), text);
    // The limits fall back differently: an unreadable min becomes 0, an unreadable max becomes
    // unset and is written as null. Member ids are turned into text one by one, so a null element
    // stays in the list as "null" and is not dropped.
    EXPECT_EQ(roundTrip<km::VariantGroup>(R"({"tagId":7,"min":"x","max":"x","memberIds":[1,"b",null]})"),
              R"({"tagId":"7","min":0,"max":null,"memberIds":["1","b","null"]})");
    // Limits given as text are accepted when they hold a number, and they are written back as
    // numbers.
    EXPECT_EQ(roundTrip<km::VariantGroup>(R"({"min":"2","max":"4"})"),
              R"({"tagId":"","min":2,"max":4,"memberIds":[]})");
}

TEST(SuggestedProductObject, IdIsRequiredAndRulesAreOptional) {
    // The second rule, of type "S", has no content, and none is added on writing. For type "G"
    // content is required, as the last check of this test shows.
    const char* text =
        R"({"id":"abc","validityRules":[{"index":1,"type":"G","content":["lun"]},{"index":2,"type":"S"}]})";
    EXPECT_EQ(roundTrip<km::SuggestedProductObject>(text), text);
    // Absent rules stay unset and are written as null, not as an empty list.
    EXPECT_EQ(roundTrip<km::SuggestedProductObject>(R"({"id":"abc"})"),
              R"({"id":"abc","validityRules":null})");
    EXPECT_EQ(readErrorOf<km::SuggestedProductObject>(R"({"validityRules":[]})"), "id: required key missing");
    // A null id is treated like a missing one, with the same message.
    EXPECT_EQ(readErrorOf<km::SuggestedProductObject>(R"({"id":null})"), "id: required key missing");
    EXPECT_EQ(readErrorOf<km::SuggestedProductObject>(R"({"id":"a","validityRules":[{"type":"G"}]})"),
              "validityRules[0].content: required key missing");
}

KM_RECORD_PROPERTY(
    km::ItemProperties,
    R"({"isProdotto":false,"isVariante":true,"isIngrediente":false,"vegano":true,"vegetariano":true,)"
    R"("a_peso":true,"surgelato":false,"toglibile":true,"quantificabile":true,"imageType":"png",)"
    R"("iconeAllergeni":["glutine","latte"],)"
    R"("mandatoryIngredients":[{"tag":"t1","description":"Scegli la base","variantsTag":"",)"
    R"("suggestionDescr":"Consigliata","requiredQuantity":"1","maxRequiredQuantity":"","maxVariantsTag":"2"}],)"
    R"("prodMaxVar":3,"isSubjectToAgeRestriction":false,"coperto":false,"dailyMenu":true,"spicy":false,)"
    R"("isVariableDescription":false,"onlyCreditCard":false,"excludedFromItemCounting":false,)"
    R"("highlighted":true,"magnet":true,"futureReservationDays":5,)"
    R"("dosi":[{"id":"d1","label":"Poco","shortLabel":"P","kind":"scale","percent":"12.5","enabled":true,"order":0},)"
    R"({"id":"add","label":"+","shortLabel":null,"kind":"add","percent":null,"enabled":false,"order":1}]})");
// The order is 2 here, so a dose that lost it and fell back to 0 would differ from this sample.
KM_RECORD_PROPERTY(
    km::Dose,
    R"({"id":"d1","label":"Poco","shortLabel":"P","kind":"scale","percent":"12.5","enabled":true,"order":2})");
// Fills the fields that the sample for ItemProperties leaves empty, such as variantsTag and
// maxRequiredQuantity.
KM_RECORD_PROPERTY(
    km::MandatoryIngredient,
    R"({"tag":"t1","description":"Scegli la base","variantsTag":"v","suggestionDescr":"Consigliata",)"
    R"("requiredQuantity":"1","maxRequiredQuantity":"3","maxVariantsTag":"2"})");
// The sample must carry an id: without one each read would make a new identifier, and the written
// text would never be the same twice.
KM_RECORD_PROPERTY(km::PackageBarcode,
                   R"({"id":"p1","units":6,"barcode":"8001234567890","description":"CONFEZIONE"})");
KM_RECORD_PROPERTY(km::VariantGroup, R"({"tagId":"g1","min":1,"max":3,"memberIds":["a","b"]})");
KM_RECORD_PROPERTY(
    km::SuggestedProductObject,
    R"({"id":"abc","validityRules":[{"index":1,"type":"G","content":["lun"]},{"index":2,"type":"S"}]})");
