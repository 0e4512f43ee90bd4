/*
 * Fixes the rules of a printer record: its required keys and defaults, the rebuilding of its
 * flags, the department mapping with integer keys, the length limits of display texts and the
 * extra printed rows. One sample carries every key and another just the four required ones, to
 * which minimalPrinter adds what a case needs. write() turns the record back into text for exact
 * comparison. Printers built in code must end up with the same flags as printers read from JSON.
 */
#include "model/printing/printer.h"

#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"

namespace json = km::json;
using km::AdditionalRow;
using km::Printer;

using km::test::readAs;

namespace {

// Flags must stand in the order of the flag list, with "ekk" last, because reading rebuilds them
// in that order. The mapping has 3 before -1, so its entries have to keep their order rather than
// be sorted.
constexpr const char* kRichPrinter =
    R"({"name":"Cucina","description":"Stampante cucina","type":"Generic ESC/POS","address":"10.0.0.7:9100",)"
    R"("transport":"socket","indirectLocation":"sala","costCenterId":"cc1","iconCode":"kitchen",)"
    R"("sellDepartmentMapping":{"3":5,"-1":2},"isOrderPrinter":true,)"
    R"("flags":{"copies":"3","dont_poll_status":"1","f5":"0","talloon":"1",)"
    R"("print_talloons_by_aggregated_row_quantity":"1","print_width_58":"1","sort_by_group_on_bill":"1",)"
    R"("sort_by_group_on_order":"1","prefix_group_on_order":"0","aggregate_composed_item_elements":"1",)"
    R"("encoding_utf8":"1","print_copy_of_credit_billed_documento_commerciale":"1",)"
    R"("display_custom_text":"Benvenuti","dado_display_custom_text":"Ciao","ekk":"k1"},)"
    R"("username":"admin","password":"segreta","languages":["IT","EN"],"pairedPrinters":["Bar"],)"
    R"("additionalRows":[{"docModel":2,"when":"footer","rows":["<center>Grazie</center>","Arrivederci"]}]})";

// Not valid JSON by itself: the closing brace is left to minimalPrinter.
constexpr const char* kMinimal = R"({"name":"P","type":"Email","address":"","transport":"email")";

// The four required keys followed by more keys.
std::string minimalPrinter(std::string_view more = "") {
    // Additional keys must bring their own leading comma, as in ,"flags":{}.
    std::string text(kMinimal);
    text.append(more);
    text.push_back('}');
    return text;
}

std::string write(const Printer& p) {
    return json::serialize(p.toJson());
}

}  // namespace

TEST(Printer, RichRecordRoundTripsExactly) {
    EXPECT_EQ(write(readAs<Printer>(kRichPrinter)), kRichPrinter);

    Printer p = readAs<Printer>(kRichPrinter);
    // Type, address and transport are joined with slashes. The type may contain a slash too, as it
    // does here, so the hash cannot be split back into its parts.
    EXPECT_EQ(p.transportHash(), "Generic ESC/POS/10.0.0.7:9100/socket");
    EXPECT_EQ(p.sellDepartmentMapping->size(), 2u);
    EXPECT_EQ(*p.sellDepartmentMapping->get(3), 5);
    EXPECT_EQ(*p.sellDepartmentMapping->get(-1), 2);
    EXPECT_TRUE(p.checkBoolFlag("encoding_utf8"));
    EXPECT_TRUE(p.checkBoolFlag("print_copy_of_credit_billed_documento_commerciale"));
    // One set flag is enough: the first is stored as "0", the second as "1".
    EXPECT_TRUE(p.anyBoolFlag({"prefix_group_on_order", "sort_by_group_on_order"}));
    EXPECT_EQ(write(p.copy()), kRichPrinter);
}

TEST(Printer, FourRequiredKeysGiveTheDefaults) {
    Printer p = readAs<Printer>(minimalPrinter());
    // Absent optional keys are written as null, isOrderPrinter included, which is not the same as
    // false. Only the flags are filled in, with copies at 1 and the other two at 0.
    EXPECT_EQ(
        write(p),
        R"({"name":"P","description":null,"type":"Email","address":"","transport":"email",)"
        R"("indirectLocation":null,"costCenterId":null,"iconCode":null,"sellDepartmentMapping":null,)"
        R"("isOrderPrinter":null,"flags":{"copies":"1","print_width_58":"0","sort_by_group_on_bill":"0"},)"
        R"("username":null,"password":null,"languages":null,"pairedPrinters":null,"additionalRows":null})");
    // A printer built in code gets the same flags, and the hash leaves nothing out.
    Printer built({.name = "Bar", .type = "Epson FP", .address = " x ", .transport = "EPSON_FP"});
    EXPECT_EQ(built.flags, p.flags);
    // Spaces and letter case stay as given, so " x " and "x" lead to different hashes.
    EXPECT_EQ(built.transportHash(), "Epson FP/ x /EPSON_FP");
}

TEST(Printer, FlagsAreRebuiltFromTheFlagList) {
    struct Case {
        const char* flags;
        const char* expected;
    };
    // In the second case a stored "1" beats the default "0" of print_width_58, and a stored "0" is
    // written even for a flag that has no default. The output follows the flag list, so
    // encoding_utf8 moves from first to last.
    const Case cases[] = {
        // Stored values win, the list's order holds, unknown keys go, "ekk" stays.
        {R"({"unknown":"1","ekk":"e","copies":"3"})",
         R"({"copies":"3","print_width_58":"0","sort_by_group_on_bill":"0","ekk":"e"})"},
        // Flags without a default appear only when stored; the list names the neighbours' flags.
        {R"({"encoding_utf8":"1","f5":"1","aggregate_composed_item_elements":"0","print_width_58":"1"})",
         R"({"copies":"1","f5":"1","print_width_58":"1","sort_by_group_on_bill":"0",)"
         R"("aggregate_composed_item_elements":"0","encoding_utf8":"1"})"},
        {R"({})", R"({"copies":"1","print_width_58":"0","sort_by_group_on_bill":"0"})"},
    };
    for (const auto& c : cases) {
        Printer p = readAs<Printer>(minimalPrinter(std::string(R"(,"flags":)").append(c.flags)));
        // The written text is parsed again just to cut out the flags object; serializing it keeps
        // the member order, which is part of the check.
        EXPECT_EQ(json::serialize(json::parse(write(p)).as_object().at("flags")), c.expected) << c.flags;
    }
    // The constructor filters in the same way: the unknown "x" is dropped, "talloon" is kept and
    // the three defaults are added.
    Printer built({.flags = km::StringMap{{"x", "1"}, {"talloon", "1"}}});
    EXPECT_EQ(
        built.flags,
        (km::StringMap{
            {"copies", "1"}, {"talloon", "1"}, {"print_width_58", "0"}, {"sort_by_group_on_bill", "0"}}));
}

TEST(Printer, SellDepartmentMappingHasIntegerKeys) {
    // JSON keys are text, but lookups use integers. The value 5.9 is cut to 5, and the key is
    // written back as text.
    Printer p = readAs<Printer>(minimalPrinter(R"(,"sellDepartmentMapping":{"3":5.9})"));
    EXPECT_EQ(*p.sellDepartmentMapping->get(3), 5);
    EXPECT_NE(write(p).find(R"("sellDepartmentMapping":{"3":5})"), std::string::npos);
    // Null gives no mapping at all, not an empty one.
    EXPECT_FALSE(Printer::sellDepartmentMappingFromJson(json::parse("null")).has_value());
    EXPECT_EQ(Printer::sellDepartmentMappingFromJson(json::parse(R"({"10":1})")),
              (km::SellDepartmentMapping{{10, 1}}));
}

TEST(Printer, ReadFailuresNameTheKey) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A null address counts as missing, although the empty text in kMinimal is accepted. Values
    // are not converted between kinds: a flag must be text, so 3 is refused, while a department
    // must be a number, so "2" is refused. The path names the entry inside the mapping or the
    // index in the list.
    const Case cases[] = {
        {R"({"type":"t","address":"a","transport":"x"})", "name: required key missing"},
        {R"({"name":"n","type":"t","address":null,"transport":"x"})", "address: required key missing"},
        {R"({"name":"n","type":1,"address":"a","transport":"x"})", "type: expected text, got number"},
        {R"({"name":"n","type":"t","address":"a","transport":"x","flags":{"copies":3}})",
         "flags.copies: expected text, got number"},
        {R"({"name":"n","type":"t","address":"a","transport":"x","sellDepartmentMapping":{"a":1}})",
         "sellDepartmentMapping.a: expected integer key"},
        {R"({"name":"n","type":"t","address":"a","transport":"x","sellDepartmentMapping":{"1":"2"}})",
         "sellDepartmentMapping.1: expected number, got text"},
        {R"({"name":"n","type":"t","address":"a","transport":"x","isOrderPrinter":"true"})",
         "isOrderPrinter: expected boolean, got text"},
        {R"({"name":"n","type":"t","address":"a","transport":"x","languages":["IT",2]})",
         "languages[1]: expected text, got number"},
        {R"({"name":"n","type":"t","address":"a","transport":"x","additionalRows":[{"rows":[]}]})",
         "additionalRows[0].docModel: required key missing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(km::test::jsonErrorOf([&] { readAs<Printer>(c.text); }), c.message) << c.text;
}

TEST(Printer, DisplayTextsAreCheckedByVisibleLength) {
    struct Case {
        std::optional<std::string> text;
        // Message expected under the limit of 20 characters; no value means the text is accepted.
        std::optional<std::string> generic;
        // The same under the stricter limit of 16, so a text may pass the first check and fail
        // this one.
        std::optional<std::string> dado;
    };
    std::string accented;
    for (int i = 0; i < 20; ++i) accented += "è";  // 40 bytes, 20 characters
    // Lengths 16, 17, 20 and 21 sit on both sides of the two limits. The accented text would fail
    // the limit of 20 if its 40 bytes were counted. No text at all is accepted by both checks.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {std::string(16, 'a'), std::nullopt, std::nullopt},
        {std::string(17, 'a'), std::nullopt, "Massimo 16 caratteri (attualmente 17)"},
        {std::string(20, 'a'), std::nullopt, "Massimo 16 caratteri (attualmente 20)"},
        {std::string(21, 'a'), "Massimo 20 caratteri (attualmente 21)",
         "Massimo 16 caratteri (attualmente 21)"},
        {accented, std::nullopt, "Massimo 16 caratteri (attualmente 20)"},
        // A letter with a combining accent is one character.
        {"e\xCC\x81", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(km::validateDisplayCustomText(c.text), c.generic) << c.text.value_or("none");
        EXPECT_EQ(km::validateDadoDisplayCustomText(c.text), c.dado) << c.text.value_or("none");
    }
}

TEST(AdditionalRow, CentredRowsAndEmptiness) {
    struct Case {
        const char* row;
        bool centered;
        const char* plain;
    };
    // A row is centred only when it has both the opening and the closing tag. With just one of
    // them nothing is stripped, and the tag stays as ordinary text.
    const Case cases[] = {
        {"<center>Grazie</center>", true, "Grazie"},
        {"<center></center>", true, ""},
        {"<center>", false, "<center>"},
        {"Grazie</center>", false, "Grazie</center>"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AdditionalRow::isCentered(c.row), c.centered) << c.row;
        EXPECT_EQ(AdditionalRow::stripFormat(c.row), c.plain) << c.row;
    }
    EXPECT_TRUE(AdditionalRow{}.isEmpty());
    EXPECT_TRUE((AdditionalRow{.rows = {"<center></center>", ""}}).isEmpty());
    // Emptiness is judged after stripping. The lone "<center>" is not stripped, so it counts as
    // content and one such row makes the whole record non-empty.
    EXPECT_TRUE((AdditionalRow{.rows = {"<center></center>", "<center>"}}).isNotEmpty());

    // Only docModel is required. A null "when" falls back to "header", missing rows give an empty
    // list, and 7.9 is cut to 7.
    AdditionalRow r = AdditionalRow::fromJson(json::parse(R"({"docModel":7.9,"when":null})"));
    EXPECT_EQ(json::serialize(r.toJson()), R"({"docModel":7,"when":"header","rows":[]})");
}

KM_RECORD_PROPERTY(km::Printer, kRichPrinter);
KM_RECORD_PROPERTY(km::AdditionalRow,
                   R"({"docModel":2,"when":"footer","rows":["<center>Grazie</center>","x"]})");
