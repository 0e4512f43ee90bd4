/*
 * Exercises how a menu validity rule is read from JSON, written back, built in code and copied.
 * JSON text goes through readAs and then either its fields are compared or write turns the rule
 * into text again, while malformed content goes through readErrorOf and must give an exact
 * message. The type letter decides the shape of content: times for O, a list of days for G, dates
 * for P, a text or null for A, and nothing for other letters. The time parser behind type O is
 * tested on its own as well.
 */
#include "model/catalogue/menu_validity_rule.h"

#include <gtest/gtest.h>

#include "support/record_property.h"

#include "support/json_test_helpers.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "foundation/json_error.h"

namespace json = km::json;
using km::MenuTime;
using km::MenuValidityContent;
using km::MenuValidityRule;

using km::test::readAs;
using km::test::readErrorOf;

namespace {

// Comparing serialized text rather than fields makes key order, null values and left-out keys part
// of each expectation.
std::string write(const MenuValidityRule& r) {
    return json::serialize(r.toJson());
}

}  // namespace

TEST(MenuValidityRule, RoundTripOfEveryType) {
    // The samples carry no spaces because they are compared character by character. In the O
    // sample timeStartFormatted is "12:30" although the time is 12:30:00, so a text given in the
    // JSON must win over one derived from the time.
    const char* rules[] = {
        R"({"index":1,"type":"S"})",
        R"({"index":2,"type":"M"})",
        R"({"index":3,"type":"O","content":{"timeStart":"12:30:00","timeStop":"15:00:00",)"
        R"("timeStartFormatted":"12:30","timeStopFormatted":"15:00:00"}})",
        R"({"index":4,"type":"G","content":["dom","lun","mer"]})",
        R"({"index":5,"type":"P","content":{"dateStart":"2024-03-01T00:00:00.000Z","dateStop":null}})",
        R"({"index":6,"type":"A","content":"P001"})",
        R"({"index":7,"type":"A","content":null})",
    };
    for (const char* text : rules) EXPECT_EQ(write(readAs<MenuValidityRule>(text)), text);

    // Array positions count from zero, so rules[3] is the rule with index 4 and rules[4] the one
    // with index 5. Inserting a sample above them shifts both lookups.
    MenuValidityRule g = readAs<MenuValidityRule>(rules[3]);
    EXPECT_EQ(g.content.days, (std::vector<std::string>{"dom", "lun", "mer"}));
    MenuValidityRule p = readAs<MenuValidityRule>(rules[4]);
    EXPECT_EQ(p.content.dateStart, km::DateTime::utc(2024, 3, 1));
}

TEST(MenuValidityRule, IndexAndType) {
    struct Case {
        const char* text;
        std::int64_t index;
        const char* type;
    };
    // An index that is absent, null, not numeric or fractional falls back to 1 instead of failing
    // the read, while the text "3" is converted to 3. An absent type becomes the four-letter text
    // "null", not an empty string.
    const Case cases[] = {
        {R"({"type":"S"})", 1, "S"},
        {R"({"index":null,"type":"S"})", 1, "S"},
        {R"({"index":"3","type":"S"})", 3, "S"},
        {R"({"index":"x","type":"S"})", 1, "S"},
        {R"({"index":4,"type":"S"})", 4, "S"},
        {R"({"index":4.5,"type":"S"})", 1, "S"},
        {R"({"index":2})", 2, "null"},
    };
    for (const auto& c : cases) {
        MenuValidityRule r = readAs<MenuValidityRule>(c.text);
        EXPECT_EQ(r.index, c.index) << c.text;
        EXPECT_EQ(r.type, c.type) << c.text;
    }
}

TEST(MenuValidityRule, TypesWithoutContentWriteIndexAndTypeOnly) {
    // Content of a type that has none is dropped without being checked, whatever its shape: an
    // object under S and a plain text under the unknown letter Z both read without error.
    EXPECT_EQ(write(readAs<MenuValidityRule>(R"({"index":1,"type":"S","content":{"days":["lun"]}})")),
              R"({"index":1,"type":"S"})");
    EXPECT_EQ(write(readAs<MenuValidityRule>(R"({"index":1,"type":"Z","content":"x"})")),
              R"({"index":1,"type":"Z"})");
    EXPECT_EQ(write(readAs<MenuValidityRule>("{}")), R"({"index":1,"type":"null"})");
}

TEST(MenuValidityRule, TimeRangeTakesFormattedTextsFromItsTimes) {
    // Neither formatted text is in the input, so both are derived. "7:5:0:99" loses its fourth
    // part and is padded to "07:05:00".
    MenuValidityRule r =
        readAs<MenuValidityRule>(R"({"type":"O","content":{"timeStart":"12:30:00","timeStop":"7:5:0:99"}})");
    EXPECT_EQ(r.content.timeStart, (MenuTime{12, 30, 0}));
    EXPECT_EQ(r.content.timeStartFormatted, "12:30:00");
    EXPECT_EQ(r.content.timeStop, (MenuTime{7, 5, 0}));
    EXPECT_EQ(r.content.timeStopFormatted, "07:05:00");

    // A time that does not parse is none and gives no formatted text.
    MenuValidityRule bad =
        readAs<MenuValidityRule>(R"({"type":"O","content":{"timeStart":"12:30","timeStop":"ab:00:00"}})");
    // "12:30" has two parts where three are needed, and "ab" is not a number. Both leave the field
    // empty and the read still succeeds.
    EXPECT_FALSE(bad.content.timeStart.has_value());
    EXPECT_FALSE(bad.content.timeStartFormatted.has_value());
    EXPECT_FALSE(bad.content.timeStop.has_value());

    // Type O may lack content altogether, unlike type G, and is then written with its four keys
    // set to null.
    EXPECT_EQ(write(readAs<MenuValidityRule>(R"({"index":1,"type":"O"})")),
              R"({"index":1,"type":"O","content":{"timeStart":null,"timeStop":null,)"
              R"("timeStartFormatted":null,"timeStopFormatted":null}})");
}

TEST(MenuValidityRule, DateRangeWithUnparsableDate) {
    MenuValidityRule r = readAs<MenuValidityRule>(
        R"({"type":"P","content":{"dateStart":"ieri","dateStop":"2024-03-31T23:59:59"}})");
    // Text that is no date gives an empty field, not an error. The other date has no Z suffix and
    // is therefore taken as local time.
    EXPECT_FALSE(r.content.dateStart.has_value());
    EXPECT_EQ(r.content.dateStop, km::DateTime::local(2024, 3, 31, 23, 59, 59));
    // A rule without dates is written with null dates and reads back from that form.
    const char* noDates = R"({"index":1,"type":"P","content":{"dateStart":null,"dateStop":null}})";
    EXPECT_EQ(write(readAs<MenuValidityRule>(R"({"index":1,"type":"P"})")), noDates);
    EXPECT_EQ(write(readAs<MenuValidityRule>(noDates)), noDates);
}

TEST(MenuValidityRule, BrokenContentShapesFail) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Messages start with the path of the offending key, and a wrong root value has no path. For
    // type P a null date is fine but a missing dateStop key is not, and a number fails where
    // unparsable text would only give an empty date.
    const Case cases[] = {
        {R"({"type":"G"})", "content: required key missing"},
        {R"({"type":"G","content":"lun"})", "content: expected list, got text"},
        {R"({"type":"O","content":["12:00:00"]})", "content: expected object, got list"},
        {R"({"type":"P","content":{"dateStart":"2024-03-01"}})", "content.dateStop: required key missing"},
        {R"({"type":"P","content":{"dateStart":1,"dateStop":"2024-03-01"}})",
         "content.dateStart: expected text, got number"},
        {R"({"type":"P","content":"2024"})", "content: expected object, got text"},
        {R"({"type":"A","content":12})", "content: expected text, got number"},
        {R"("S")", "expected object, got text"},
    };
    for (const auto& c : cases) EXPECT_EQ(readErrorOf<MenuValidityRule>(c.text), c.message) << c.text;
}

TEST(MenuTime, ParseAndText) {
    struct Case {
        const char* text;
        std::optional<MenuTime> time;
        const char* written;
    };
    // Parsing needs three numeric parts and ignores a fourth, but checks no ranges, so 25:61:120
    // is kept and written unchanged. A leading space or an empty last part gives no time.
    const Case cases[] = {
        {"12:30:00", MenuTime{12, 30, 0}, "12:30:00"},
        {"7:5:0", MenuTime{7, 5, 0}, "07:05:00"},
        {"25:61:120", MenuTime{25, 61, 120}, "25:61:120"},
        {"12:30:00:15", MenuTime{12, 30, 0}, "12:30:00"},
        {"12:30", std::nullopt, ""},
        {"12:30:", std::nullopt, ""},
        {"12:x:00", std::nullopt, ""},
        {" 1:00:00", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto t = MenuTime::tryParse(std::string(c.text));
        EXPECT_EQ(t, c.time) << c.text;
        // Rows without a time have nothing to write, so their empty third column is never
        // compared.
        if (t) {
            EXPECT_EQ(t->toString(), c.written) << c.text;
        }
    }
    EXPECT_FALSE(MenuTime::tryParse(std::nullopt).has_value());
    EXPECT_EQ(MenuTime{}.toString(), "00:00:00");
}

TEST(MenuValidityRule, ConstructorsAndCopies) {
    MenuValidityRule empty(2, "S");
    EXPECT_EQ(empty.content, MenuValidityContent());

    // withFormattedTimes fills only texts that are missing: "9.00" stays although the time alone
    // would give "09:00:00".
    MenuValidityContent given =
        MenuValidityContent{.timeStart = MenuTime{9, 0, 0}, .timeStartFormatted = "9.00"}
            .withFormattedTimes();
    EXPECT_EQ(given.timeStartFormatted, "9.00");

    MenuValidityRule rule(1, "O",
                          MenuValidityContent{.timeStart = MenuTime{9, 0, 0}, .timeStop = MenuTime{11, 0, 0}}
                              .withFormattedTimes());
    EXPECT_EQ(rule.content.timeStopFormatted, "11:00:00");
    // The copy must own its content. Changing its hour to 10 and adding a day has to leave the
    // source at 9 with no days.
    MenuValidityRule copy = rule.copy();
    copy.content.timeStart->hours = 10;
    copy.content.days.push_back("lun");
    EXPECT_EQ(rule.content.timeStart->hours, 9);
    EXPECT_TRUE(rule.content.days.empty());
}

KM_RECORD_PROPERTY(km::MenuValidityRule,
                   R"({"index":3,"type":"O","content":{"timeStart":"12:30:00","timeStop":"15:00:00",)"
                   R"("timeStartFormatted":"12:30","timeStopFormatted":"15:00:00"}})");
// The start carries a Z and the stop does not, so this sample mixes a UTC and a local date in one
// range.
KM_RECORD_PROPERTY(
    km::MenuValidityRule,
    R"({"index":5,"type":"P","content":{"dateStart":"2024-03-01T00:00:00.000Z","dateStop":"2024-04-01T10:00:00.000"}})");
KM_RECORD_PROPERTY(km::MenuValidityRule, R"({"index":4,"type":"G","content":["dom","lun","mer"]})");
